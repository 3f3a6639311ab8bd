// The invoice table: the whole filtered and sorted list scrolls in its box, and only the rows in
// view are drawn. Scrolling re-draws this table alone, not the screen around it, and of the table
// only the rows that come into view: a row already drawn keeps its drawing.
import { memo, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react'
import { flexRender, getCoreRowModel, useReactTable, type ColumnDef, type OnChangeFn, type SortingState } from '@tanstack/react-table'
import { ArrowDown, ArrowUp } from 'lucide-react'
import type { CfdiFila } from '../../api/listaCfdis'
import { formatoFecha, formatoMoneda } from '../../lib/formato'
import { anchoMono, anchoPalabras, FORMA_FECHA, FORMA_MONTO_CON_MONEDA } from '../comun/anchos'
import { Relleno, useFilasVirtuales } from '../comun/filasVirtuales'
import { NombreRfc } from '../comun/piezas'
import { Insignia } from './Insignia'

// Widths that add up to the frame of the window's first size (1280 px less the sidebar, the page's
// margins, the frame's border and the scroll bar: 1,000 px). Dates, badges and totals take what
// their longest form needs (see comun/anchos); the names and the UUID, shortened on purpose, share
// the rest.
type Cfdi = CfdiFila

/** A cell's padding, both sides (px-2). */
const RELLENO = 16
/** Dates and totals: the monospace face at 13 px, a little tighter. */
const CIFRA = 'whitespace-nowrap font-mono text-[13px] tracking-tight'
const anchoCifra = (forma: string) => anchoMono(forma, 13, -0.025) + RELLENO
/** A badge is its word in Inter at 12 px with its own padding (px-2). */
const anchoInsignia = (palabras: readonly string[]) => anchoPalabras(palabras, 12) + 16 + RELLENO
const ANCHO_NOMBRE = 168

const columnas: ColumnDef<Cfdi>[] = [
  {
    id: 'fecha',
    accessorKey: 'fecha',
    header: 'Fecha',
    size: anchoCifra(FORMA_FECHA),
    cell: (c) => <span className={CIFRA}>{formatoFecha(c.row.original.fecha)}</span>,
  },
  {
    id: 'tipo',
    accessorKey: 'tipo',
    header: 'Tipo',
    size: anchoInsignia(['Ingreso', 'Egreso', 'Traslado', 'Nomina', 'Pago']),
    cell: (c) => <Insignia valor={c.row.original.tipo} />,
  },
  {
    id: 'estatus',
    accessorKey: 'estatus',
    header: 'Estatus',
    size: anchoInsignia(['Vigente', 'Cancelado']),
    cell: (c) => <Insignia valor={c.row.original.estatus} />,
  },
  {
    id: 'emisor',
    accessorKey: 'nombre_emisor',
    header: 'Emisor',
    size: ANCHO_NOMBRE,
    cell: (c) => <NombreRfc nombre={c.row.original.nombre_emisor} rfc={c.row.original.rfc_emisor} ancho={ANCHO_NOMBRE - RELLENO} />,
  },
  {
    id: 'receptor',
    accessorKey: 'nombre_receptor',
    header: 'Receptor',
    size: ANCHO_NOMBRE,
    cell: (c) => <NombreRfc nombre={c.row.original.nombre_receptor} rfc={c.row.original.rfc_receptor} ancho={ANCHO_NOMBRE - RELLENO} />,
  },
  {
    id: 'total',
    accessorKey: 'total',
    header: 'Total',
    size: anchoCifra(FORMA_MONTO_CON_MONEDA),
    cell: (c) => <span className={CIFRA}>{formatoMoneda(c.row.original.total, c.row.original.moneda)}</span>,
  },
  { id: 'moneda', accessorKey: 'moneda', header: 'Moneda', size: 72 },
  {
    id: 'uuid',
    accessorKey: 'uuid',
    header: 'UUID',
    size: 126,
    enableSorting: false,
    cell: (c) => (
      <span className="whitespace-nowrap font-mono text-[11px] tracking-tight text-slate-500" title={c.row.original.uuid}>
        {c.row.original.uuid.slice(0, 18)}…
      </span>
    ),
  },
]

// Every row one height (the name over the RFC; a long name is cut), so the list is placed without measuring.
const ALTO_FILA = 53

// The table library lays out the header and keeps the sorting; the rows are drawn here.
const SIN_FILAS: Cfdi[] = []
const celda = (c: Cfdi, col: ColumnDef<Cfdi>): ReactNode => {
  const dibujar = col.cell as ((x: { row: { original: Cfdi } }) => ReactNode) | undefined
  return dibujar ? dibujar({ row: { original: c } }) : String(c[(col as { accessorKey: keyof Cfdi }).accessorKey] ?? '')
}

/** One row; drawn again only when its CFDI, its shading or its selection change. */
const FilaFactura = memo(function FilaFactura({
  c,
  impar,
  elegida,
  estilo,
  onSeleccion,
}: {
  c: Cfdi
  impar: boolean
  elegida: boolean
  estilo: CSSProperties
  onSeleccion(c: Cfdi): void
}) {
  return (
    <tr
      style={estilo}
      data-uuid={c.uuid}
      onClick={() => onSeleccion(c)}
      className={`cursor-pointer border-t border-slate-800 ${elegida ? 'bg-blue-900/40' : impar ? 'bg-slate-800/40' : ''} hover:bg-slate-700/50`}
    >
      {columnas.map((col) => (
        <td key={col.id} className="overflow-hidden text-ellipsis whitespace-nowrap px-2 py-2">
          {celda(c, col)}
        </td>
      ))}
    </tr>
  )
})

/**
 * `filas` in their order; `children`, when given (loading, nothing to show), replace the table in
 * the box. The selected row stays in view when the order or the filters change.
 */
export function TablaFacturas({
  filas: ordenadas,
  orden,
  onOrden,
  seleccion,
  onSeleccion,
  children,
}: {
  filas: readonly Cfdi[]
  orden: SortingState
  onOrden: OnChangeFn<SortingState>
  seleccion: Cfdi | null
  onSeleccion(c: Cfdi): void
  children?: ReactNode
}) {
  const caja = useRef<HTMLDivElement>(null)
  const vista = useFilasVirtuales(ordenadas.length, caja, ALTO_FILA)
  const tabla = useReactTable({
    data: SIN_FILAS,
    columns: columnas,
    state: { sorting: orden },
    onSortingChange: onOrden,
    manualSorting: true,
    getCoreRowModel: getCoreRowModel(),
  })

  const seleccionada = useRef(seleccion)
  seleccionada.current = seleccion
  const mostrar = vista.mostrar
  useEffect(() => {
    const sel = seleccionada.current
    if (!sel) return
    const i = ordenadas.findIndex((c) => c.uuid === sel.uuid)
    if (i >= 0) mostrar(i)
    // Only a new order or a new filter moves the view, not each scroll.
  }, [ordenadas, mostrar])

  // The first column is fixed only while the table is wider than its box. A fixed cell is a layer
  // of its own that WebKit places again on every scroll step, one per drawn row; a table that fits
  // has no sideways scroll to keep that column in view for.
  const [desborda, setDesborda] = useState(false)
  const conTabla = children === undefined || children === null
  useLayoutEffect(() => {
    const el = caja.current
    if (!el) return
    const medir = () => setDesborda(el.scrollWidth > el.clientWidth + 1)
    medir()
    const observador = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(medir)
    observador?.observe(el)
    return () => observador?.disconnect()
  }, [conTabla])

  return (
      <div
        ref={caja}
        tabIndex={0}
        data-prueba="caja-facturas"
        data-sin-fijar={desborda ? undefined : ''}
        // Nothing inside the box changes the layout outside it, so a scrolled table relays out alone.
        style={{ contain: 'strict' }}
        className="min-h-0 flex-1 overflow-auto rounded-lg border border-slate-700 outline-none focus-visible:ring-1 focus-visible:ring-blue-500"
      >
        {children ?? (
          <table data-prueba="tabla-facturas" className="w-full table-fixed text-sm">
            <thead className="sticky top-0 z-10 bg-slate-800 text-left text-xs uppercase tracking-wide text-slate-400">
              {tabla.getHeaderGroups().map((g) => (
                <tr key={g.id}>
                  {g.headers.map((h) => (
                    <th key={h.id} style={{ width: h.getSize() }} className="px-2 py-2 font-medium">
                      {h.column.getCanSort() ? (
                        <button type="button" onClick={h.column.getToggleSortingHandler()} className="flex items-center gap-1 uppercase hover:text-slate-200">
                          {flexRender(h.column.columnDef.header, h.getContext())}
                          {h.column.getIsSorted() === 'asc' && <ArrowUp size={12} />}
                          {h.column.getIsSorted() === 'desc' && <ArrowDown size={12} />}
                        </button>
                      ) : (
                        flexRender(h.column.columnDef.header, h.getContext())
                      )}
                    </th>
                  ))}
                </tr>
              ))}
            </thead>
            <tbody>
              <Relleno alto={vista.arriba} columnas={columnas.length} />
              {vista.indices.map((i) => {
                const c = ordenadas[i]
                return (
                  <FilaFactura
                    // Keyed by its place among the drawn rows: a row that leaves the view lends its
                    // elements to the one that comes in, so a long jump rewrites texts in place
                    // instead of building every row anew.
                    key={i % vista.indices.length}
                    c={c}
                    impar={i % 2 === 1}
                    elegida={seleccion?.uuid === c.uuid}
                    estilo={vista.estiloFila}
                    onSeleccion={onSeleccion}
                  />
                )
              })}
              <Relleno alto={vista.abajo} columnas={columnas.length} />
            </tbody>
          </table>
        )}
      </div>
  )
}
