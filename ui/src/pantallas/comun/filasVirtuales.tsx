// Long tables draw only the rows in their scroll view (and a few around it): a list of 100,000
// CFDIs costs the document a few dozen rows.
import type { RefObject } from 'react'
import { useVirtualizer } from '@tanstack/react-virtual'

/** Rows drawn beyond each edge of the view, so a short scroll shows rows already there. */
const MARGEN = 8

/**
 * The rows of a table of `cuenta` rows to draw inside the scrolling box `caja`: `indices` in order,
 * with the heights of the undrawn rows above and below. Each drawn row passes `medir` as its ref
 * (with `data-index`) so rows of any height are placed exactly.
 */
export function useFilasVirtuales(cuenta: number, caja: RefObject<HTMLElement | null>, altoEstimado: number) {
  const v = useVirtualizer({
    count: cuenta,
    getScrollElement: () => caja.current,
    estimateSize: () => altoEstimado,
    overscan: MARGEN,
  })
  const elementos = v.getVirtualItems()
  const arriba = elementos.length ? elementos[0].start : 0
  const abajo = elementos.length ? v.getTotalSize() - elementos[elementos.length - 1].end : 0
  return {
    indices: elementos.map((e) => e.index),
    arriba,
    abajo,
    medir: v.measureElement,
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
