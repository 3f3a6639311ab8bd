// Long tables draw only the rows in their scroll view (and a few around it): a list of 100,000
// CFDIs costs the document a few dozen rows.
import { useCallback, useMemo, useRef, type CSSProperties, type ReactNode, type RefObject } from 'react'
import { useVirtualizer } from '@tanstack/react-virtual'
import { CabeceraTabla, CLASE_TABLA } from './piezas'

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
    // Until the box is measured, as if it were as tall as the window: the first drawing already
    // holds every row a screen can show.
    initialRect: { width: 0, height: typeof window === 'undefined' ? 0 : window.innerHeight },
  })
  // The virtualizer is one object for the component's life: this function keeps its identity.
  const mostrar = useCallback((i: number) => v.scrollToIndex(i, { align: 'auto' }), [v])
  // One style object for the table's life, so a row drawn before is not drawn again for a new one.
  const estiloFila = useMemo(() => ({ height: alto }), [alto])
  const elementos = v.getVirtualItems()
  const arriba = elementos.length ? elementos[0].start : 0
  const abajo = elementos.length ? v.getTotalSize() - elementos[elementos.length - 1].end : 0
  return {
    indices: elementos.map((e) => e.index),
    arriba,
    abajo,
    estiloFila,
    /** Brings row `i` into view, scrolling as little as needed. */
    mostrar,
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

/** Rows of two lines (a name over its RFC, a badge over its situation): their one height. */
export const ALTO_FILA_DOBLE = 52

/**
 * A table of many rows that scrolls in its own box under a fixed header and draws only the rows in
 * view: `fila(i, estilo)` draws row `i` (a `<tr>` with the `estilo` that fixes its height). `pie`
 * is the table's footer, kept in view at the bottom of the box.
 */
export function TablaLarga({
  prueba,
  cabeceras,
  claseCabecera,
  cuenta,
  alto,
  fila,
  claseCuerpo,
  pie,
}: {
  prueba: string
  cabeceras: readonly string[]
  claseCabecera?(titulo: string): string
  cuenta: number
  alto: number
  fila(i: number, estilo: CSSProperties): ReactNode
  claseCuerpo?: string
  pie?: ReactNode
}) {
  const caja = useRef<HTMLDivElement>(null)
  const vista = useFilasVirtuales(cuenta, caja, alto)
  return (
    <div
      ref={caja}
      tabIndex={0}
      data-prueba={`caja-${prueba}`}
      className="max-h-[70vh] overflow-auto rounded-lg border border-slate-700 outline-none focus-visible:ring-1 focus-visible:ring-blue-500 [&_td]:whitespace-nowrap"
    >
      <table data-prueba={prueba} className={CLASE_TABLA}>
        <CabeceraTabla cabeceras={cabeceras} claseCabecera={claseCabecera} clase="sticky top-0 z-10" />
        <tbody className={claseCuerpo}>
          <Relleno alto={vista.arriba} columnas={cabeceras.length} />
          {vista.indices.map((i) => fila(i, vista.estiloFila))}
          <Relleno alto={vista.abajo} columnas={cabeceras.length} />
        </tbody>
        {pie}
      </table>
    </div>
  )
}
