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

function formatoDeMoneda(codigo: string): Intl.NumberFormat | null {
  let f = formatosMoneda.get(codigo)
  if (f === undefined) {
    try {
      f = new Intl.NumberFormat('es-MX', { style: 'currency', currency: codigo, minimumFractionDigits: 2 })
    } catch {
      f = null
    }
    formatosMoneda.set(codigo, f)
  }
  return f
}

/**
 * An amount in the es-MX currency form of its currency (MXN when none is given). "XXX", the code
 * of a payment CFDI, is formatted like any other code and takes the generic sign: "¤0.00".
 */
export function formatoMoneda(monto: number, moneda?: string | null): string {
  const codigo = moneda || 'MXN'
  const f = formatoDeMoneda(codigo)
  // A code the formatter refuses still shows the amount, with the code as it came.
  return f ? f.format(monto) : `${formatoNumero.format(monto)} ${codigo}`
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
