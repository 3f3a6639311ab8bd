import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import {
  flexRender,
  getCoreRowModel,
  useReactTable,
  type ColumnDef,
  type SortingState,
} from '@tanstack/react-table'
import { ArrowDown, ArrowUp, FileSpreadsheet, FolderInput, Loader2, RefreshCw, X } from 'lucide-react'
import { getConfig, reimportarDirectorio } from '../../api/comandos'
import type { Cfdi } from '../../api/tipos'
import { cargarCfdis, useCfdiStore } from '../../estado/cfdiStore'
import { useFielStore } from '../../estado/fielStore'
import { elegirCarpeta } from '../../lib/dialogos'
import { textoDeFalla } from '../../lib/errores'
import { formatoFecha, formatoMoneda, OPCIONES_MES } from '../../lib/formato'
import { conGrupos, hoyUtc, sinEleccion } from '../comun/calculos'
import { Relleno, useFilasVirtuales } from '../comun/filasVirtuales'
import { useLibroExcel } from '../comun/ganchos'
import { CajaError, CampoBuscar, CLASE_CAMPO, TEXTO_FASE } from '../comun/piezas'
import { TarjetaResumen } from '../inicio/TarjetaResumen'
import {
  aniosDe,
  etiquetaPeriodo,
  filtrar,
  periodoRapido,
  type Direccion,
  type PeriodoRapido,
} from './filtros'
import { Insignia } from './Insignia'
import { ordenarFilas } from './orden'
import { PanelDetalleCfdi } from './PanelDetalleCfdi'

const columnas: ColumnDef<Cfdi>[] = [
  {
    id: 'fecha',
    accessorKey: 'fecha',
    header: 'Fecha',
    size: 100,
    cell: (c) => formatoFecha(c.row.original.fecha),
  },
  { id: 'tipo', accessorKey: 'tipo', header: 'Tipo', size: 90, cell: (c) => <Insignia valor={c.row.original.tipo} /> },
  {
    id: 'estatus',
    accessorKey: 'estatus',
    header: 'Estatus',
    size: 100,
    cell: (c) => <Insignia valor={c.row.original.estatus} />,
  },
  {
    id: 'emisor',
    accessorKey: 'nombre_emisor',
    header: 'Emisor',
    size: 200,
    cell: (c) => <Parte nombre={c.row.original.nombre_emisor} rfc={c.row.original.rfc_emisor} />,
  },
  {
    id: 'receptor',
    accessorKey: 'nombre_receptor',
    header: 'Receptor',
    size: 200,
    cell: (c) => <Parte nombre={c.row.original.nombre_receptor} rfc={c.row.original.rfc_receptor} />,
  },
  {
    id: 'total',
    accessorKey: 'total',
    header: 'Total',
    size: 120,
    cell: (c) => <span className="font-mono">{formatoMoneda(c.row.original.total, c.row.original.moneda)}</span>,
  },
  { id: 'moneda', accessorKey: 'moneda', header: 'Moneda', size: 70 },
  {
    id: 'uuid',
    accessorKey: 'uuid',
    header: 'UUID',
    size: 150,
    enableSorting: false,
    cell: (c) => (
      <span className="font-mono text-xs text-slate-500" title={c.row.original.uuid}>
        {c.row.original.uuid.slice(0, 18)}…
      </span>
    ),
  },
]

function Parte({ nombre, rfc }: { nombre: string; rfc: string }) {
  return (
    <div>
      <div className="truncate text-slate-200" style={{ maxWidth: 180 }} title={nombre}>
        {nombre}
      </div>
      <div className="font-mono text-xs text-slate-500">{rfc}</div>
    </div>
  )
}

// Every row one height (the name over the RFC; a long name is cut), so the list is placed without measuring.
const ALTO_FILA = 53

const BOTON =
  'flex items-center gap-1.5 rounded-md border border-slate-600 bg-slate-800 px-3 py-1.5 text-sm text-slate-200 hover:bg-slate-700 disabled:opacity-50'

export function PaginaFacturas() {
  const rfc = useFielStore((s) => s.rfcActivo)
  const cfdis = useCfdiStore((s) => s.cfdis)
  const rfcCargado = useCfdiStore((s) => s.rfcCargado)

  const [direccion, setDireccion] = useState<Direccion>('Todas')
  const [busqueda, setBusqueda] = useState('')
  const [tipo, setTipo] = useState('Todos')
  const [estatus, setEstatus] = useState('Todos')
  const [anio, setAnio] = useState('todos')
  const [mes, setMes] = useState('todos')
  const [rapido, setRapido] = useState<PeriodoRapido | null>('todo')
  const [orden, setOrden] = useState<SortingState>([{ id: 'fecha', desc: true }])
  const [seleccion, setSeleccion] = useState<Cfdi | null>(null)
  const [cargando, setCargando] = useState(false)
  const [importando, setImportando] = useState(false)
  const [mensaje, setMensaje] = useState('')
  const [error, setError] = useState('')

  const cargar = useCallback(async (r: string) => {
    setCargando(true)
    try {
      await cargarCfdis(r)
    } catch (falla) {
      setError(textoDeFalla(falla, 'Error al cargar CFDIs'))
    } finally {
      setCargando(false)
    }
  }, [])

  // Entering the screen loads the active RFC's list, and so does every change of the active RFC.
  useEffect(() => {
    void cargar(rfc)
  }, [cargar, rfc])

  const filtros = useMemo(() => ({ rfc, direccion, busqueda, tipo, estatus, anio, mes }), [rfc, direccion, busqueda, tipo, estatus, anio, mes])
  const { filas, totales: suma } = useMemo(() => filtrar(cfdis, filtros), [cfdis, filtros])
  const anios = useMemo(() => aniosDe(cfdis), [cfdis])
  const ordenadas = useMemo(() => ordenarFilas(filas, orden), [filas, orden])
  const periodo = etiquetaPeriodo(anio, mes)
  // The list on screen still belongs to the RFC chosen before: it is being replaced.
  const esperandoLista = rfcCargado !== rfc

  const caja = useRef<HTMLDivElement>(null)
  const vista = useFilasVirtuales(ordenadas.length, caja, ALTO_FILA)
  const primera = vista.indices.length ? vista.indices[0] : 0
  // The table library draws the rows in view only; the whole list is filtered and sorted above.
  const enVista = useMemo(() => ordenadas.slice(primera, primera + vista.indices.length), [ordenadas, primera, vista.indices.length])
  const tabla = useReactTable({
    data: enVista,
    columns: columnas,
    state: { sorting: orden },
    onSortingChange: setOrden,
    manualSorting: true,
    getCoreRowModel: getCoreRowModel(),
    getRowId: (c) => c.uuid,
  })

  // A new order or filter keeps the selected row in view.
  const seleccionada = useRef(seleccion)
  seleccionada.current = seleccion
  const mostrar = vista.mostrar
  useEffect(() => {
    const sel = seleccionada.current
    if (!sel) return
    const i = ordenadas.findIndex((c) => c.uuid === sel.uuid)
    if (i >= 0) mostrar(i)
  }, [ordenadas, mostrar])

  const libro = useLibroExcel()

  const elegirRapido = (cual: PeriodoRapido) => {
    const p = periodoRapido(cual, new Date())
    setAnio(p.anio)
    setMes(p.mes)
    setRapido(cual)
  }

  const importar = async () => {
    const inicio = await getConfig('xml_dir').catch(() => null)
    const carpeta = await sinEleccion(elegirCarpeta('Seleccionar carpeta con XMLs', inicio))
    if (!carpeta) return
    setImportando(true)
    setMensaje('')
    setError('')
    try {
      const [nuevos, actualizados] = await reimportarDirectorio(carpeta)
      setMensaje(`${nuevos} nuevos · ${actualizados} actualizados`)
      await cargar(rfc)
    } catch (falla) {
      setError(textoDeFalla(falla, 'Error al importar'))
    } finally {
      setImportando(false)
    }
  }

  const exportar = () => void libro.exportar('facturas', filas, {}, `CFDIs_${hoyUtc()}.xlsx`)

  return (
    <div className="flex h-full flex-col p-6">
      <div className="mb-4 flex items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-bold text-slate-100">Facturas</h1>
          <p data-prueba="subtitulo" className="mt-0.5 text-sm text-slate-500">
            {conGrupos(filas.length)} de {conGrupos(cfdis.length)} CFDIs
            {rfc && ` · ${rfc}`}
            {periodo && ` · ${periodo}`}
          </p>
        </div>
        <div className="flex gap-2">
          <button type="button" className={BOTON} onClick={() => void cargar(rfc)} disabled={cargando}>
            <RefreshCw size={14} className={cargando ? 'animate-spin' : ''} />
            Actualizar
          </button>
          <button type="button" className={BOTON} onClick={() => void importar()} disabled={importando}>
            <FolderInput size={14} />
            {importando ? 'Importando…' : 'Importar XMLs'}
          </button>
          <button
            type="button"
            onClick={exportar}
            disabled={filas.length === 0 || libro.fase !== null}
            aria-busy={libro.fase !== null}
            className="flex items-center gap-1.5 rounded-md bg-green-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-green-600 disabled:cursor-not-allowed disabled:opacity-40"
          >
            {libro.fase ? <Loader2 size={14} className="animate-spin" /> : <FileSpreadsheet size={14} />}
            {libro.fase ? TEXTO_FASE[libro.fase] : 'Exportar Excel'}
          </button>
        </div>
      </div>

      <CajaError texto={error} />
      {!error && mensaje && (
        <div data-prueba="caja-exito" className="mb-4 rounded-lg border border-green-700 bg-green-900/30 px-4 py-3 text-sm text-green-300">
          Importación completa: {mensaje}
        </div>
      )}

      <div className="mb-4 flex flex-wrap items-center gap-2">
        {(
          [
            ['todo', 'Todo'],
            ['este-mes', 'Este mes'],
            ['mes-anterior', 'Mes anterior'],
          ] as const
        ).map(([cual, texto]) => (
          <button
            key={cual}
            type="button"
            onClick={() => elegirRapido(cual)}
            className={`rounded-md px-3 py-1.5 text-xs ${
              rapido === cual ? 'bg-blue-600 text-white' : 'bg-slate-800 text-slate-300 hover:bg-slate-700'
            }`}
          >
            {texto}
          </button>
        ))}
        <select
          aria-label="Año"
          className={CLASE_CAMPO}
          value={anio}
          onChange={(e) => {
            setAnio(e.target.value)
            if (e.target.value === 'todos') setMes('todos')
            setRapido(null)
          }}
        >
          <option value="todos">Todos los años</option>
          {anios.map((a) => (
            <option key={a} value={a}>
              {a}
            </option>
          ))}
        </select>
        <select
          aria-label="Mes"
          className={CLASE_CAMPO}
          value={mes}
          disabled={anio === 'todos'}
          onChange={(e) => {
            setMes(e.target.value)
            setRapido(null)
          }}
        >
          <option value="todos">Todos los meses</option>
          {OPCIONES_MES.map((m) => (
            <option key={m.valor} value={m.valor}>
              {m.nombre}
            </option>
          ))}
        </select>
        {anio !== 'todos' && (
          <button
            type="button"
            title="Quitar filtro de periodo"
            onClick={() => elegirRapido('todo')}
            className="rounded-md p-1.5 text-slate-400 hover:bg-slate-800 hover:text-slate-200"
          >
            <X size={14} />
          </button>
        )}
      </div>

      {rfc && (
        <div data-prueba="totales" className="mb-4 grid grid-cols-4 gap-3">
          <TarjetaResumen etiqueta="Ingresos vigentes" valor={formatoMoneda(suma.ingresos, 'MXN')} color="green" />
          <TarjetaResumen etiqueta="Gastos vigentes" valor={formatoMoneda(suma.gastos, 'MXN')} color="red" />
          <TarjetaResumen etiqueta="Nómina vigente" valor={formatoMoneda(suma.nomina, 'MXN')} color="purple" />
          <TarjetaResumen
            etiqueta="Saldo neto"
            valor={suma.saldo >= 0 ? `+${formatoMoneda(suma.saldo, 'MXN')}` : `−${formatoMoneda(Math.abs(suma.saldo), 'MXN')}`}
            color={suma.saldo >= 0 ? 'accent' : 'orange'}
          />
        </div>
      )}

      <div className="mb-3 flex flex-wrap items-center gap-2">
        {(['Todas', 'Emitidas', 'Recibidas'] as const).map((d) => (
          <button
            key={d}
            type="button"
            onClick={() => setDireccion(d)}
            className={`rounded-md px-3 py-1.5 text-xs ${
              direccion === d ? 'bg-blue-600 text-white' : 'bg-slate-800 text-slate-300 hover:bg-slate-700'
            }`}
          >
            {d}
          </button>
        ))}
        <CampoBuscar
          etiqueta="Buscar"
          placeholder="Buscar RFC, nombre, UUID…"
          valor={busqueda}
          onChange={setBusqueda}
          clase="relative min-w-48 flex-1"
        />
        <select aria-label="Tipo" className={CLASE_CAMPO} value={tipo} onChange={(e) => setTipo(e.target.value)}>
          <option value="Todos">Todos los tipos</option>
          <option value="Ingreso">Ingreso</option>
          <option value="Egreso">Egreso</option>
          <option value="Traslado">Traslado</option>
          <option value="Nomina">Nómina</option>
          <option value="Pago">Pago</option>
        </select>
        <select aria-label="Estatus" className={CLASE_CAMPO} value={estatus} onChange={(e) => setEstatus(e.target.value)}>
          <option value="Todos">Todos los estatus</option>
          <option value="Vigente">Vigente</option>
          <option value="Cancelado">Cancelado</option>
        </select>
      </div>

      <div
        ref={caja}
        tabIndex={0}
        data-prueba="caja-facturas"
        // Nothing inside the box changes the layout outside it, so a scrolled table relays out alone.
        style={{ contain: 'strict' }}
        className="min-h-0 flex-1 overflow-auto rounded-lg border border-slate-700 outline-none focus-visible:ring-1 focus-visible:ring-blue-500"
      >
        {cargando && (cfdis.length === 0 || esperandoLista) ? (
          <p className="py-12 text-center text-sm text-slate-500">Cargando CFDIs…</p>
        ) : filas.length === 0 ? (
          <div data-prueba="aviso" className="py-12 text-center">
            <p className="text-sm text-slate-300">
              {rfc ? 'No hay CFDIs para este RFC y periodo.' : 'Selecciona una FIEL para ver sus facturas.'}
            </p>
            <p className="mt-1 text-xs text-slate-500">
              {rfc
                ? 'Descarga tus XMLs desde la sección Descarga Masiva.'
                : 'Usa el selector en la barra lateral o carga una e.firma desde Descarga Masiva.'}
            </p>
          </div>
        ) : (
          <table data-prueba="tabla-facturas" className="w-full table-fixed text-sm">
            <thead className="sticky top-0 z-10 bg-slate-800 text-left text-xs uppercase tracking-wide text-slate-400">
              {tabla.getHeaderGroups().map((g) => (
                <tr key={g.id}>
                  {g.headers.map((h) => (
                    <th key={h.id} style={{ width: h.getSize() }} className="px-3 py-2 font-medium">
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
              {tabla.getRowModel().rows.map((r, k) => {
                const i = primera + k
                return (
                <tr
                  key={r.id}
                  style={vista.estiloFila}
                  data-uuid={r.original.uuid}
                  onClick={() => setSeleccion(r.original)}
                  className={`cursor-pointer border-t border-slate-800 ${
                    seleccion?.uuid === r.original.uuid ? 'bg-blue-900/40' : i % 2 ? 'bg-slate-800/40' : ''
                  } hover:bg-slate-700/50`}
                >
                  {r.getVisibleCells().map((c) => (
                    <td key={c.id} className="overflow-hidden text-ellipsis whitespace-nowrap px-3 py-2">
                      {flexRender(c.column.columnDef.cell, c.getContext())}
                    </td>
                  ))}
                </tr>
                )
              })}
              <Relleno alto={vista.abajo} columnas={columnas.length} />
            </tbody>
          </table>
        )}
      </div>

      {seleccion && <PanelDetalleCfdi fila={seleccion} onCerrar={() => setSeleccion(null)} />}
    </div>
  )
}
