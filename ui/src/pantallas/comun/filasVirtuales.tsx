// Long tables draw only the rows in their scroll view (and a few around it): a list of 100,000
// CFDIs costs the document a few dozen rows.
import type { RefObject } from 'react'
import { useVirtualizer } from '@tanstack/react-virtual'

/** Rows drawn beyond each edge of the view, so a short scroll shows rows already there. */
const MARGEN = 8

/**
 * The rows of a table of `cuenta` rows, each `alto` pixels high, to draw inside the scrolling box
 * `caja`: `indices` in order, with the heights of the undrawn rows above and below. Every row has
 * that one height (`estiloFila`): measuring rows as they appear would recompute the place of every
 * row of a long list at each new one, far too slow at 100,000.
 */
export function useFilasVirtuales(cuenta: number, caja: RefObject<HTMLElement | null>, alto: number) {
  const v = useVirtualizer({
    count: cuenta,
    getScrollElement: () => caja.current,
    estimateSize: () => alto,
    overscan: MARGEN,
  })
  const elementos = v.getVirtualItems()
  const arriba = elementos.length ? elementos[0].start : 0
  const abajo = elementos.length ? v.getTotalSize() - elementos[elementos.length - 1].end : 0
  return {
    indices: elementos.map((e) => e.index),
    arriba,
    abajo,
    estiloFila: { height: alto },
    /** Brings row `i` into view, scrolling as little as needed. */
    mostrar: (i: number) => v.scrollToIndex(i, { align: 'auto' }),
  }
}

/** The space of the rows not drawn, as one empty row spanning the table. */
export function Relleno({ alto, columnas }: { alto: number; columnas: number }) {
  if (alto <= 0) return null
  return (
    <tr aria-hidden="true" data-relleno="">
      <td colSpan={columnas} style={{ height: alto, padding: 0 }} />
    </tr>
  )
}
