// A table of many amount columns that should read whole without a sideways scroll: its figures
// take the largest size, up to their usual one, at which the widest figure of every column fits
// the frame. The widths come from the figures themselves as laid out, never from a guess of how
// many digits an amount may have. A frame too narrow even at the smallest legible size scrolls
// sideways, and then with the figures at their usual size.
import { useLayoutEffect, type RefObject } from 'react'

/** The custom property the table's figures take their size from. */
export const VARIABLE_LETRA = '--letra-cifras'

/**
 * Sets `VARIABLE_LETRA` on `marco` (the box the table scrolls in) to the largest size between
 * `piso` and `tope` pixels, in steps of `paso`, at which the box does not scroll sideways; to
 * `tope` when none of them fits.
 * It is measured again when the box changes width, when the page's faces finish loading (the
 * figures' widths change with the face) and when `contenido` changes.
 */
export function useLetraQueCabe(
  marco: RefObject<HTMLElement | null>,
  { tope, piso, paso = 0.25 }: { tope: number; piso: number; paso?: number },
  contenido: unknown,
) {
  useLayoutEffect(() => {
    const el = marco.current
    if (!el) return
    let vigente = true
    const ajustar = () => {
      if (!vigente) return
      const poner = (t: number) => el.style.setProperty(VARIABLE_LETRA, `${t}px`)
      const cabe = () => el.scrollWidth <= el.clientWidth
      poner(tope)
      if (cabe()) return
      // Halving between what fits and what does not: a handful of layouts of one short table.
      let bajo = piso
      let alto = tope
      poner(bajo)
      // Too narrow a frame for the table at any legible size: it scrolls, with figures of full size.
      if (!cabe()) return poner(tope)
      while (alto - bajo > paso) {
        const medio = Math.round((bajo + alto) / 2 / paso) * paso
        if (medio <= bajo || medio >= alto) break
        poner(medio)
        if (cabe()) bajo = medio
        else alto = medio
      }
      poner(bajo)
    }
    ajustar()
    const observador = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(ajustar)
    observador?.observe(el)
    const fuentes = typeof document === 'undefined' ? undefined : document.fonts
    fuentes?.addEventListener?.('loadingdone', ajustar)
    void fuentes?.ready?.then(ajustar)
    return () => {
      vigente = false
      observador?.disconnect()
      fuentes?.removeEventListener?.('loadingdone', ajustar)
    }
  }, [marco, tope, piso, paso, contenido])
}
