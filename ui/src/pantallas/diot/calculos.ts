// The DIOT screen shows, sums and passes on the lines it received; it computes nothing of the return.
import type { DiotLinea } from '../../api/tipos'
import { hojaDeColumnas, type Columna, type Hoja } from '../../lib/libro'
import { sumar } from '../comun/calculos'

export function totalesDiot(lineas: readonly DiotLinea[]) {
  return {
    num_cfdi: sumar(lineas, (l) => l.num_cfdi),
    total_operaciones: sumar(lineas, (l) => l.total_operaciones),
    iva_16: sumar(lineas, (l) => l.iva_16),
    iva_8: sumar(lineas, (l) => l.iva_8),
    iva_0: sumar(lineas, (l) => l.iva_0),
    iva_exento: sumar(lineas, (l) => l.iva_exento),
    iva_retenido: sumar(lineas, (l) => l.iva_retenido),
  }
}

export function buscarLineas(lineas: readonly DiotLinea[], texto: string): DiotLinea[] {
  const q = texto.toLowerCase()
  return q ? lineas.filter((l) => l.rfc_tercero.toLowerCase().includes(q) || l.nombre.toLowerCase().includes(q)) : [...lineas]
}

const COLUMNAS: Columna<DiotLinea>[] = [
  ['Tipo Tercero', 18, (l) => (l.tipo_tercero === '04' ? '04 - Nacional' : '15 - Global/Sin RFC')],
  ['Tipo Operación', 14, (l) => l.tipo_operacion],
  ['RFC', 14, (l) => l.rfc_tercero],
  ['Nombre', 40, (l) => l.nombre],
  ['Núm. CFDIs', 10, (l) => l.num_cfdi],
  ['Total Operaciones', 18, (l) => l.total_operaciones, 'moneda'],
  ['IVA 16%', 12, (l) => l.iva_16, 'moneda'],
  ['IVA 8%', 10, (l) => l.iva_8, 'moneda'],
  ['IVA 0%', 10, (l) => l.iva_0, 'moneda'],
  ['Exento', 12, (l) => l.iva_exento, 'moneda'],
  ['IVA Retenido', 14, (l) => l.iva_retenido, 'moneda'],
]

export function libroDiot(lineas: readonly DiotLinea[], periodo: string): Hoja[] {
  return [hojaDeColumnas(`DIOT ${periodo}`, lineas, COLUMNAS)]
}
