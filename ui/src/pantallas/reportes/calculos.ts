// The reports screen's sums and workbooks; every figure comes from the rows as received.
import type { CfdiCancelado, ReporteIvaMes } from '../../api/tipos'
import { filasDeColumnas, hojaDeColumnas, libroConHojas, type Columna } from '../../lib/libro'
import { nombreMes } from '../../lib/periodos'
import { sumar } from '../comun/calculos'

export const CAMPOS_IVA = [
  'total_ingresos',
  'total_egresos',
  'iva_trasladado',
  'iva_acreditable',
  'iva_retenido',
  'isr_retenido',
  'ieps_trasladado',
  'ieps_acreditable',
  'iva_neto',
] as const

export type CampoIva = (typeof CAMPOS_IVA)[number]
export type SumasIva = Record<CampoIva, number>

export function sumasIva(filas: readonly ReporteIvaMes[]): SumasIva {
  return Object.fromEntries(CAMPOS_IVA.map((k) => [k, sumar(filas, (f) => f[k])])) as SumasIva
}

/** How a net IVA reads: nothing to pay under a cent, to pay above zero, in favour below. */
export function sentidoNeto(x: number): 'cero' | 'pagar' | 'favor' {
  if (Math.abs(x) < 0.01) return 'cero'
  return x > 0 ? 'pagar' : 'favor'
}

const COLUMNAS_IVA: Columna<ReporteIvaMes>[] = [
  ['Mes', 14, (f) => nombreMes(f.mes)],
  ['Período', 10, (f) => f.mes],
  ['Ingresos (total)', 16, (f) => f.total_ingresos],
  ['Egresos (total)', 16, (f) => f.total_egresos],
  ['IVA Trasladado', 16, (f) => f.iva_trasladado],
  ['IVA Acreditable', 16, (f) => f.iva_acreditable],
  ['IVA Retenido', 14, (f) => f.iva_retenido],
  ['ISR Retenido', 14, (f) => f.isr_retenido],
  ['IEPS Trasladado', 16, (f) => f.ieps_trasladado],
  ['IEPS Acreditable', 16, (f) => f.ieps_acreditable],
  ['IVA Neto a Pagar', 18, (f) => f.iva_neto],
]

export function libroIva(filas: readonly ReporteIvaMes[], anio: string) {
  const s = sumasIva(filas)
  const total: ReporteIvaMes = { mes: '', ...s }
  // The totals row: "TOTAL" under "Mes", empty text under "Período", the sums under the amounts.
  const [fila] = filasDeColumnas([total], COLUMNAS_IVA)
  const [mes, periodo] = COLUMNAS_IVA
  fila[mes[0]] = 'TOTAL'
  fila[periodo[0]] = ''
  return libroConHojas([[`IVA-ISR ${anio}`, hojaDeColumnas(filas, COLUMNAS_IVA, [fila])]])
}

const COLUMNAS_CANCELADAS: Columna<CfdiCancelado>[] = [
  ['UUID', 38, (c) => c.uuid],
  ['Fecha', 12, (c) => c.fecha],
  ['Tipo', 8, (c) => c.tipo],
  ['Serie', 6, (c) => c.serie],
  ['Folio', 8, (c) => c.folio],
  ['RFC Emisor', 14, (c) => c.rfc_emisor],
  ['Emisor', 30, (c) => c.nombre_emisor],
  ['RFC Receptor', 14, (c) => c.rfc_receptor],
  ['Receptor', 30, (c) => c.nombre_receptor],
  ['Subtotal', 12, (c) => c.subtotal],
  ['Total', 12, (c) => c.total],
  ['Moneda', 6, (c) => c.moneda],
  ['Método Pago', 12, (c) => c.metodo_pago],
]

export function libroCanceladas(filas: readonly CfdiCancelado[]) {
  return libroConHojas([['Canceladas', hojaDeColumnas(filas, COLUMNAS_CANCELADAS)]])
}
