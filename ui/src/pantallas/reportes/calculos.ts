// The reports screen's sums and workbooks; every figure comes from the rows as received.
import type { CfdiCancelado, ReporteIvaMes } from '../../api/tipos'
import { hojaDeColumnas, type Columna, type Hoja } from '../../lib/libro'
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
  ['Ingresos (total)', 16, (f) => f.total_ingresos, 'moneda'],
  ['Egresos (total)', 16, (f) => f.total_egresos, 'moneda'],
  ['IVA Trasladado', 16, (f) => f.iva_trasladado, 'moneda'],
  ['IVA Acreditable', 16, (f) => f.iva_acreditable, 'moneda'],
  ['IVA Retenido', 14, (f) => f.iva_retenido, 'moneda'],
  ['ISR Retenido', 14, (f) => f.isr_retenido, 'moneda'],
  ['IEPS Trasladado', 16, (f) => f.ieps_trasladado, 'moneda'],
  ['IEPS Acreditable', 16, (f) => f.ieps_acreditable, 'moneda'],
  ['IVA Neto a Pagar', 18, (f) => f.iva_neto, 'moneda'],
]

/** One sheet: a row per month as received, then the totals row of the unrounded sums. */
export function libroIva(filas: readonly ReporteIvaMes[], anio: string): Hoja[] {
  const s = sumasIva(filas)
  // The totals row: "TOTAL" under "Mes", empty text under "Período", the sums under the amounts.
  const total = ['TOTAL', '', ...COLUMNAS_IVA.slice(2).map(([, , valor]) => valor({ mes: '', ...s }) ?? null)]
  return [hojaDeColumnas(`IVA-ISR ${anio}`, filas, COLUMNAS_IVA, [total])]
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
  ['Subtotal', 12, (c) => c.subtotal, 'moneda'],
  ['Total', 12, (c) => c.total, 'moneda'],
  ['Moneda', 6, (c) => c.moneda],
  ['Método Pago', 12, (c) => c.metodo_pago],
]

export function libroCanceladas(filas: readonly CfdiCancelado[]): Hoja[] {
  return [hojaDeColumnas('Canceladas', filas, COLUMNAS_CANCELADAS)]
}
