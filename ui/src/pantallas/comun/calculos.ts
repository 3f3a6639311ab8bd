// Small arithmetic and text rules several screens share.
import { MESES } from '../../lib/formato'

/** The sum of one numeric field over rows. */
export function sumar<T>(filas: readonly T[], valor: (f: T) => number): number {
  let s = 0
  for (const f of filas) s += valor(f)
  return s
}

/** x to cents: x × 100 to the nearest whole number, halves upward, divided by 100. */
export function alCentavo(x: number): number {
  return Math.round(x * 100) / 100
}

/** The month name of a period "YYYY-MM" (or of any text whose part after "-" is 1..12), else the text itself. */
export function nombreMes(periodo: string): string {
  const guion = periodo.indexOf('-')
  const parte = guion < 0 ? '' : periodo.slice(guion + 1)
  const n = parte.trim() === '' ? NaN : Number(parte)
  return Number.isInteger(n) && n >= 1 && n <= 12 ? MESES[n - 1] : periodo
}

/** A whole number with the digit grouping of the page's locale (es-MX). */
export function conGrupos(n: number): string {
  return n.toLocaleString('es-MX')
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
