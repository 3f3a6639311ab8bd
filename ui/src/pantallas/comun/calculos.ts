// Small arithmetic and text rules several screens share.
import type { Cfdi } from '../../api/tipos'

/** The sum of one numeric field over rows. */
export function sumar<T>(filas: readonly T[], valor: (f: T) => number): number {
  let s = 0
  for (const f of filas) s += valor(f)
  return s
}

// One formatter, made once: long tables group a count in every row they draw.
const formatoCuenta = new Intl.NumberFormat('es-MX')

/**
 * A count with the digit grouping of the page's locale (es-MX), "29,836": the one form of every
 * count the screens show.
 */
export function conGrupos(n: number): string {
  return formatoCuenta.format(n)
}

/** Serie and folio as the tables show them: "S-F", the folio alone, or "—". */
export function serieFolio(serie: string | null | undefined, folio: string | null | undefined): string {
  if (serie) return `${serie}-${folio ?? ''}`
  return folio || '—'
}

/** Today's date in UTC as YYYY-MM-DD, for proposed file names. */
export function hoyUtc(ahora: Date = new Date()): string {
  return ahora.toISOString().slice(0, 10)
}

/** A dialog that could not be shown counts as one the user closed: nothing was chosen. */
export function sinEleccion(p: Promise<string | null>): Promise<string | null> {
  return p.catch(() => null)
}

/**
 * An amount of a CFDI in pesos, at the document's own exchange rate (an absent or zero rate counts
 * as 1, as the reader stores for pesos): the one conversion every screen's sums go through.
 */
export function aPesos(monto: number, tipoCambio: number | null | undefined): number {
  return monto * (tipoCambio || 1)
}

/** A CFDI's total in pesos, at its own exchange rate. */
export function enPesos(c: Pick<Cfdi, 'total' | 'tipo_cambio'>): number {
  return aPesos(c.total, c.tipo_cambio)
}

/**
 * A CFDI's total as it enters a sum in pesos, by the rule of the tax reports, so that a month reads
 * the same on every screen: in pesos, and negative for a credit note (Egreso), which undoes part of
 * an earlier sale or purchase.
 */
export function totalEnPesos(c: Pick<Cfdi, 'tipo' | 'total' | 'tipo_cambio'>): number {
  return (c.tipo === 'Egreso' ? -1 : 1) * enPesos(c)
}

/**
 * Where a valid CFDI of `rfc` goes in the income and expense cards, as the reports count it:
 * invoices and credit notes issued are income, those received are expenses (a credit note
 * lowering either), payroll counts on either side; anything else counts nowhere.
 */
export function sumarEnTarjetas(
  t: { ingresos: number; gastos: number; nomina: number },
  c: Pick<Cfdi, 'tipo' | 'total' | 'tipo_cambio' | 'rfc_emisor' | 'rfc_receptor'>,
  rfc: string,
): void {
  if (c.tipo === 'Ingreso' || c.tipo === 'Egreso') {
    if (c.rfc_emisor === rfc) t.ingresos += totalEnPesos(c)
    if (c.rfc_receptor === rfc) t.gastos += totalEnPesos(c)
  } else if (c.tipo === 'Nomina') t.nomina += totalEnPesos(c)
}
