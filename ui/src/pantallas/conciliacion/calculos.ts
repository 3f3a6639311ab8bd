// Counts, sums, ageing and the workbook of the PPD reconciliation, all from the rows as received.
// Each row keeps its amounts in its own currency; every sum is in pesos, each invoice and its
// payments taken at the invoice's exchange rate, as the other screens sum.
import type { ConciliacionPpd, ConciliacionPpdConCambio } from '../../api/tipos'
import { hojaDeColumnas, type Columna, type Hoja } from '../../lib/libro'
import { aPesos, sumar } from '../comun/calculos'

export const ESTADOS = ['Pagado', 'Parcial', 'Pendiente'] as const

export function conteos(filas: readonly ConciliacionPpd[]): Record<(typeof ESTADOS)[number], number> {
  return {
    Pagado: filas.filter((f) => f.estado === 'Pagado').length,
    Parcial: filas.filter((f) => f.estado === 'Parcial').length,
    Pendiente: filas.filter((f) => f.estado === 'Pendiente').length,
  }
}

export function filasMostradas<F extends ConciliacionPpd>(filas: readonly F[], estado: string): F[] {
  return estado ? filas.filter((f) => f.estado === estado) : [...filas]
}

/** What the sums in pesos read of a row. */
type FilaEnPesos = Pick<ConciliacionPpdConCambio, 'total' | 'total_pagado' | 'saldo_insoluto' | 'tipo_cambio'>

/** The invoiced total, what was paid and the open balance of the rows, in pesos. */
export function totalesEnPesos(filas: readonly FilaEnPesos[]): { total: number; pagado: number; saldo: number } {
  return {
    total: sumar(filas, (f) => aPesos(f.total, f.tipo_cambio)),
    pagado: sumar(filas, (f) => aPesos(f.total_pagado, f.tipo_cambio)),
    saldo: sumar(filas, (f) => aPesos(f.saldo_insoluto, f.tipo_cambio)),
  }
}

/** The figure of a state card, in pesos: the open balance for Pendiente, the invoiced total for the others. */
export function montoDeEstado(filas: readonly ConciliacionPpdConCambio[], estado: (typeof ESTADOS)[number]): number {
  const t = totalesEnPesos(filas.filter((f) => f.estado === estado))
  return estado === 'Pendiente' ? t.saldo : t.total
}

export interface Tramo {
  etiqueta: string
  color: 'green' | 'yellow' | 'orange' | 'red'
  cuenta: number
  saldo: number
}

const DIA_MS = 86_400_000

/**
 * Ages the Pendiente invoices by whole days since their date (local time); future dates fall in
 * the first tile. Each tile sums its open balances in pesos.
 */
export function antiguedad(filas: readonly ConciliacionPpdConCambio[], ahora: Date): Tramo[] {
  const tramos: Tramo[] = [
    { etiqueta: '≤ 30 días', color: 'green', cuenta: 0, saldo: 0 },
    { etiqueta: '31–60 días', color: 'yellow', cuenta: 0, saldo: 0 },
    { etiqueta: '61–90 días', color: 'orange', cuenta: 0, saldo: 0 },
    { etiqueta: '> 90 días', color: 'red', cuenta: 0, saldo: 0 },
  ]
  for (const f of filas) {
    if (f.estado !== 'Pendiente') continue
    const dias = Math.floor((ahora.getTime() - new Date(f.fecha).getTime()) / DIA_MS)
    const t = dias <= 30 ? tramos[0] : dias <= 60 ? tramos[1] : dias <= 90 ? tramos[2] : tramos[3]
    t.cuenta++
    t.saldo += aPesos(f.saldo_insoluto, f.tipo_cambio)
  }
  return tramos
}

const COLUMNAS: Columna<ConciliacionPpd>[] = [
  ['UUID', 38, (f) => f.uuid_ppd],
  ['Fecha', 12, (f) => f.fecha],
  ['Serie', 6, (f) => f.serie],
  ['Folio', 8, (f) => f.folio],
  ['RFC Emisor', 14, (f) => f.rfc_emisor],
  ['Emisor', 30, (f) => f.nombre_emisor],
  ['RFC Receptor', 14, (f) => f.rfc_receptor],
  ['Receptor', 30, (f) => f.nombre_receptor],
  ['Total Factura', 14, (f) => f.total, 'moneda'],
  ['Moneda', 6, (f) => f.moneda],
  ['Total Pagado', 14, (f) => f.total_pagado, 'moneda'],
  ['Saldo Insoluto', 14, (f) => f.saldo_insoluto, 'moneda'],
  ['Núm. Pagos', 10, (f) => f.num_pagos],
  ['Último Pago', 12, (f) => f.ultimo_pago],
  ['Estado', 10, (f) => f.estado],
]

export function libroConciliacion(filas: readonly ConciliacionPpd[]): Hoja[] {
  return [hojaDeColumnas('Conciliación PPD', filas, COLUMNAS)]
}
