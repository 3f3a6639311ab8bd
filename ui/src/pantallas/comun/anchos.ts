// Widths of table columns that must hold their widest text whole, worked out from that text and
// the metrics of the page's two faces rather than tried by eye: a column of dates or amounts is as
// wide as the longest form its figures can take, a column of badges as its longest word.
import { formatoMoneda } from '../../lib/formato'

/** JetBrains Mono gives every character the same advance, 0.6 em: its `ch`. */
export const CH_MONO = 0.6
/**
 * Inter's zero at the badges' weight (500) advances 0.6455 em: its `ch`. Its lower-case letters,
 * m and w aside, are narrower than its digits, so a short word with one m at most fits in as many
 * `ch` as it has letters.
 */
export const CH_INTER_MEDIO = 0.6455

/** A date as `formatoFecha` writes it: every one has this many characters. */
export const FORMA_FECHA = 'dd/mm/aaaa'
/** The largest amount the screens lay out whole. */
export const MAYOR_MONTO = 9_999_999_999.99
/**
 * The longest form of an amount in its own currency: a code written before or after the figure
 * is longer than the peso sign or no sign at all.
 */
export const FORMA_MONTO_CON_MONEDA = formatoMoneda(MAYOR_MONTO, 'USD')

/**
 * The advance of one character of `ch` em at `px` pixels. An engine that places glyphs on whole
 * pixels (WebKitGTK with the desktop's hinting) rounds it; the next whole pixel holds it either way.
 */
const avance = (ch: number, px: number) => Math.ceil(ch * px)

/** Pixels that `texto` takes in the monospace face at `px` pixels, with `espaciado` em of tracking. */
export function anchoMono(texto: string, px: number, espaciado = 0): number {
  return Math.ceil([...texto].length * (avance(CH_MONO, px) + espaciado * px))
}

/** Pixels the longest of `palabras` can take in Inter at weight 500 and `px` pixels. */
export function anchoPalabras(palabras: readonly string[], px: number): number {
  return Math.max(...palabras.map((p) => [...p].length)) * avance(CH_INTER_MEDIO, px)
}
