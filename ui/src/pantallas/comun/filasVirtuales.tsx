// Long tables draw only the rows in their scroll view (and a few around it): a list of 100,000
// CFDIs costs the document a few dozen rows.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode, type RefObject } from 'react'
import { CabeceraTabla, CLASE_TABLA } from './piezas'

/** Rows drawn beyond each edge of the view, so a short scroll shows rows already there. */
const MARGEN = 8

/**
 * The rows of a table of `cuenta` rows, each `alto` pixels high, to draw inside the scrolling box
 * `caja`: `indices` in order, with the heights of the undrawn rows above and below. Every row has
 * that one height (`estiloFila`), so the rows in view follow from the scroll offset by arithmetic:
 * neither a scroll step nor a new row count costs anything in proportion to the list, and the
 * table is drawn again only when a row comes into view or leaves it.
 */
export function useFilasVirtuales(cuenta: number, caja: RefObject<HTMLElement | null>, alto: number) {
  // The rows the view spans, [desde, hasta). Until the box is measured, as if it were as tall as
  // the window: the first drawing already holds every row a screen can show.
  const [vista, setVista] = useState(() => ({ desde: 0, hasta: Math.ceil((typeof window === 'undefined' ? 0 : window.innerHeight) / alto) }))
  useLayoutEffect(() => {
    const el = caja.current
    if (!el) return
    const leer = () => {
      const altoCaja = el.clientHeight || (typeof window === 'undefined' ? 0 : window.innerHeight)
      const desde = Math.floor(el.scrollTop / alto)
      const hasta = Math.ceil((el.scrollTop + altoCaja) / alto)
      setVista((v) => (v.desde === desde && v.hasta === hasta ? v : { desde, hasta }))
    }
    leer()
    el.addEventListener('scroll', leer, { passive: true })
    const observador = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(leer)
    observador?.observe(el)
    return () => {
      el.removeEventListener('scroll', leer)
      observador?.disconnect()
    }
  }, [caja, alto])

  const mostrar = useCallback(
    (i: number) => {
      const el = caja.current
      if (!el) return
      const arriba = i * alto
      if (arriba < el.scrollTop) el.scrollTop = arriba
      else if (arriba + alto > el.scrollTop + el.clientHeight) el.scrollTop = arriba + alto - el.clientHeight
    },
    [caja, alto],
  )
  // One style object for the table's life, so a row drawn before is not drawn again for a new one.
  const estiloFila = useMemo(() => ({ height: alto }), [alto])
  const primera = Math.min(cuenta, Math.max(0, vista.desde - MARGEN))
  const ultima = Math.min(cuenta, vista.hasta + MARGEN)
  const indices = useMemo(() => Array.from({ length: ultima - primera }, (_, k) => primera + k), [primera, ultima])
  return {
    indices,
    arriba: primera * alto,
    abajo: (cuenta - ultima) * alto,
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
