export const MESES = [
  'Enero',
  'Febrero',
  'Marzo',
  'Abril',
  'Mayo',
  'Junio',
  'Julio',
  'Agosto',
  'Septiembre',
  'Octubre',
  'Noviembre',
  'Diciembre',
] as const

/** Month choices of the screens' lists: value "01".."12", label the month's name. */
export const OPCIONES_MES = MESES.map((nombre, i) => ({ valor: String(i + 1).padStart(2, '0'), nombre }))

// Making a formatter costs far more than using one, and long tables format thousands of cells:
// one formatter per currency, made once.
const formatosMoneda = new Map<string, Intl.NumberFormat | null>()
const formatoNumero = new Intl.NumberFormat('es-MX', { minimumFractionDigits: 2 })
const formatoDia = new Intl.DateTimeFormat('es-MX', { day: '2-digit', month: '2-digit', year: 'numeric' })

// "¤", the sign the locale data gives a code it has no sign for, means nothing to a bookkeeper.
const SIGNO_GENERICO = '¤'

function formatoDeMoneda(codigo: string): Intl.NumberFormat | null {
  let f = formatosMoneda.get(codigo)
  if (f === undefined) {
    try {
      f = new Intl.NumberFormat('es-MX', { style: 'currency', currency: codigo, minimumFractionDigits: 2 })
      // Which codes lack a sign depends on the engine's locale data, so it is asked, not listed: such
      // a code is written out as the code, the way es-MX writes the dollar ("USD 1.00").
      if (f.formatToParts(0).some((p) => p.type === 'currency' && p.value.includes(SIGNO_GENERICO)))
        f = new Intl.NumberFormat('es-MX', { style: 'currency', currency: codigo, currencyDisplay: 'code', minimumFractionDigits: 2 })
    } catch {
      f = null
    }
    formatosMoneda.set(codigo, f)
  }
  return f
}

/**
 * The code an amount is formatted in. None stored is pesos, as the database's default says. "XXX",
 * "no currency", is what a payment CFDI carries with its zero total: that zero reads as a peso zero,
 * as the screens' sums count it. A lower-case or padded code from a loosely written CFDI is still
 * its currency.
 */
function codigoDeMoneda(moneda?: string | null): string {
  const codigo = (moneda ?? '').trim().toUpperCase()
  return codigo === '' || codigo === 'XXX' ? 'MXN' : codigo
}

/**
 * An amount in the es-MX currency form of its currency (pesos when none is given, and for a
 * payment CFDI's "XXX"). The screens format every amount with a currency through here.
 */
export function formatoMoneda(monto: number, moneda?: string | null): string {
  const f = formatoDeMoneda(codigoDeMoneda(moneda))
  // A code the formatter refuses (not three letters) still shows the amount, with the code as it came.
  return f ? f.format(monto) : `${formatoNumero.format(monto)} ${(moneda ?? '').trim()}`
}

/**
 * A date text as dd/mm/yyyy in local time. The text is read the way the web view reads dates: an
 * ISO date and time without zone is local, a bare ISO date is midnight UTC, RFC 2822 carries its
 * own offset. A text that is no date at all is shown as it came.
 */
export function formatoFecha(texto?: string | null): string {
  if (!texto) return ''
  const fecha = new Date(texto)
  if (Number.isNaN(fecha.getTime())) return texto
  return formatoDia.format(fecha)
}
