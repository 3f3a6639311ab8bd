import { useCallback, useEffect, useMemo, useState } from 'react'
import {
  flexRender,
  getCoreRowModel,
  getSortedRowModel,
  useReactTable,
  type ColumnDef,
  type SortingState,
} from '@tanstack/react-table'
import { ArrowDown, ArrowUp, FolderInput, X } from 'lucide-react'
import { getConfig, obtenerCfdis, reimportarDirectorio } from '../../api/comandos'
import type { Cfdi } from '../../api/tipos'
import { useCfdiStore } from '../../estado/cfdiStore'
import { useFielStore } from '../../estado/fielStore'
import { elegirCarpeta, guardarExcel } from '../../lib/dialogos'
import { textoDeFalla } from '../../lib/errores'
import { formatoFecha, formatoMoneda, OPCIONES_MES } from '../../lib/formato'
import { conGrupos, hoyUtc, sinEleccion } from '../comun/calculos'
import { BotonActualizar, BotonExcel, CajaError, CampoBuscar, CLASE_CAMPO, Encabezado, NombreRfc } from '../comun/piezas'
import { TarjetaResumen } from '../inicio/TarjetaResumen'
import {
  aniosDe,
  etiquetaPeriodo,
  filasVisibles,
  libroFacturas,
  periodoRapido,
  totales,
  type Direccion,
  type PeriodoRapido,
} from './filtros'
import { Insignia } from './Insignia'
import { PanelDetalleCfdi } from './PanelDetalleCfdi'

// Widths that add up to the frame of the window's first size (1280 px less the sidebar and the
// page's margins), each holding its longest usual content: a total in millions with its currency,
// a name cut at 180 px, 18 characters of UUID on one line.
const columnas: ColumnDef<Cfdi>[] = [
  {
    id: 'fecha',
    accessorKey: 'fecha',
    header: 'Fecha',
    size: 96,
    sortingFn: 'text',
    cell: (c) => formatoFecha(c.row.original.fecha),
  },
  { id: 'tipo', accessorKey: 'tipo', header: 'Tipo', size: 80, cell: (c) => <Insignia valor={c.row.original.tipo} /> },
  {
    id: 'estatus',
    accessorKey: 'estatus',
    header: 'Estatus',
    size: 92,
    cell: (c) => <Insignia valor={c.row.original.estatus} />,
  },
  {
    id: 'emisor',
    accessorKey: 'nombre_emisor',
    header: 'Emisor',
    size: 196,
    sortingFn: 'text',
    cell: (c) => <NombreRfc nombre={c.row.original.nombre_emisor} rfc={c.row.original.rfc_emisor} ancho={180} />,
  },
  {
    id: 'receptor',
    accessorKey: 'nombre_receptor',
    header: 'Receptor',
    size: 196,
    sortingFn: 'text',
    cell: (c) => <NombreRfc nombre={c.row.original.nombre_receptor} rfc={c.row.original.rfc_receptor} ancho={180} />,
  },
  {
    id: 'total',
    accessorKey: 'total',
    header: 'Total',
    size: 136,
    sortingFn: 'basic',
    cell: (c) => <span className="whitespace-nowrap font-mono">{formatoMoneda(c.row.original.total, c.row.original.moneda)}</span>,
  },
  { id: 'moneda', accessorKey: 'moneda', header: 'Moneda', size: 68 },
  {
    id: 'uuid',
    accessorKey: 'uuid',
    header: 'UUID',
    size: 140,
    enableSorting: false,
    cell: (c) => (
      <span className="whitespace-nowrap font-mono text-[11px] tracking-tight text-slate-500" title={c.row.original.uuid}>
        {c.row.original.uuid.slice(0, 18)}…
      </span>
    ),
  },
]

export function PaginaFacturas() {
  const rfc = useFielStore((s) => s.rfcActivo)
  const cfdis = useCfdiStore((s) => s.cfdis)
  const setCfdis = useCfdiStore((s) => s.setCfdis)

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
  const [omitidos, setOmitidos] = useState<string[]>([])
  const [error, setError] = useState('')

  const cargar = useCallback(async () => {
    setCargando(true)
    try {
      setCfdis(await obtenerCfdis())
      // A load that succeeds answers for the list shown: an earlier failure no longer holds.
      setError('')
    } catch (falla) {
      setError(textoDeFalla(falla, 'Error al cargar CFDIs'))
    } finally {
      setCargando(false)
    }
  }, [setCfdis])

  useEffect(() => {
    void cargar()
  }, [cargar])

  const filtros = useMemo(() => ({ rfc, direccion, busqueda, tipo, estatus, anio, mes }), [rfc, direccion, busqueda, tipo, estatus, anio, mes])
  const filas = useMemo(() => filasVisibles(cfdis, filtros), [cfdis, filtros])
  const suma = useMemo(() => totales(cfdis, filtros), [cfdis, filtros])
  const anios = useMemo(() => aniosDe(cfdis), [cfdis])
  const periodo = etiquetaPeriodo(anio, mes)

  const tabla = useReactTable({
    data: filas,
    columns: columnas,
    state: { sorting: orden },
    onSortingChange: setOrden,
    getCoreRowModel: getCoreRowModel(),
    getSortedRowModel: getSortedRowModel(),
    getRowId: (c) => c.uuid,
  })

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
    setOmitidos([])
    setError('')
    try {
      const [nuevos, actualizados, fuera = []] = await reimportarDirectorio(carpeta)
      setMensaje(`${nuevos} nuevos · ${actualizados} actualizados` + (fuera.length ? ` · ${fuera.length} omitidos` : ''))
      setOmitidos(fuera)
      await cargar()
    } catch (falla) {
      setError(textoDeFalla(falla, 'Error al importar'))
    } finally {
      setImportando(false)
    }
  }

  const exportar = () => void guardarExcel(libroFacturas(filas), `CFDIs_${hoyUtc()}.xlsx`).catch(() => {})

  return (
    <div className="flex h-full flex-col p-6">
      <Encabezado
        titulo="Facturas"
        subtitulo={
          <span data-prueba="subtitulo">
            {conGrupos(filas.length)} de {conGrupos(cfdis.length)} CFDIs
            {rfc && ` · ${rfc}`}
            {periodo && ` · ${periodo}`}
          </span>
        }
      >
        <BotonActualizar cargando={cargando} onClick={() => void cargar()} />
        <BotonActualizar
          cargando={importando}
          girar={false}
          icono={FolderInput}
          texto={importando ? 'Importando…' : 'Importar XMLs'}
          onClick={() => void importar()}
        />
        <BotonExcel deshabilitado={filas.length === 0} onClick={exportar} />
      </Encabezado>

      <CajaError texto={error} />
      {!error && mensaje && (
        <div data-prueba="caja-exito" className="mb-4 rounded-lg border border-green-700 bg-green-900/30 px-4 py-3 text-sm text-green-300">
          Importación completa: {mensaje}
          {omitidos.length > 0 && (
            <details data-prueba="omitidos" className="mt-2">
              <summary className="cursor-pointer text-xs text-green-200">Ver archivos omitidos y la razón</summary>
              <ul className="mt-2 max-h-40 space-y-1 overflow-y-auto break-all rounded bg-slate-950 p-2 font-mono text-[11px] text-slate-300">
                {omitidos.map((o) => (
                  <li key={o}>{o}</li>
                ))}
              </ul>
            </details>
          )}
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
              rapido === cual ? 'bg-blue-700 text-white' : 'bg-slate-800 text-slate-300 hover:bg-slate-700'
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
              direccion === d ? 'bg-blue-700 text-white' : 'bg-slate-800 text-slate-300 hover:bg-slate-700'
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

      <div className="min-h-0 flex-1 overflow-auto rounded-lg border border-slate-700">
        {cargando && cfdis.length === 0 ? (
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
              {tabla.getRowModel().rows.map((r, i) => (
                <tr
                  key={r.id}
                  data-uuid={r.original.uuid}
                  onClick={() => setSeleccion(r.original)}
                  className={`cursor-pointer border-t border-slate-800 ${
                    seleccion?.uuid === r.original.uuid ? 'bg-blue-900/40' : i % 2 ? 'bg-slate-800/40' : ''
                  } hover:bg-slate-700/50`}
                >
                  {r.getVisibleCells().map((c) => (
                    <td key={c.id} className="px-2 py-2">
                      {flexRender(c.column.columnDef.cell, c.getContext())}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>

      {seleccion && <PanelDetalleCfdi fila={seleccion} onCerrar={() => setSeleccion(null)} />}
    </div>
  )
}
