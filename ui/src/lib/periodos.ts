// Months and periods as every screen names them: a period is "YYYY-MM", a month "01".."12".
import { MESES } from './formato'

/** The Spanish name of a month number ("1".."12", leading zeros allowed), or null for anything else. */
export function nombreDeMes(mes: string): string | null {
  const n = mes.trim() === '' ? NaN : Number(mes)
  return Number.isInteger(n) && n >= 1 && n <= 12 ? MESES[n - 1] : null
}

/** The month name of a period "YYYY-MM" (or of any text whose part after "-" is 1..12), else the text itself. */
export function nombreMes(periodo: string): string {
  const guion = periodo.indexOf('-')
  return (guion < 0 ? null : nombreDeMes(periodo.slice(guion + 1))) ?? periodo
}

/** "Mayo 2025" for "2025-05"; the month text itself when it names no month; nothing for no period. */
export function tituloPeriodo(periodo: string): string {
  if (!periodo) return ''
  const [anio = '', mes = ''] = periodo.split('-')
  return `${nombreDeMes(mes) ?? mes} ${anio}`
}

/** The local month of a date as "YYYY-MM". */
export function periodoDe(fecha: Date): string {
  return `${fecha.getFullYear()}-${String(fecha.getMonth() + 1).padStart(2, '0')}`
}

/** The month before the local month of `ahora` (January goes to December of the year before). */
export function periodoAnterior(ahora: Date): string {
  return periodoDe(new Date(ahora.getFullYear(), ahora.getMonth() - 1, 1))
}
