import { useCallback, useEffect, useMemo, useState } from 'react'
import type { SortingState } from '@tanstack/react-table'
import { FolderInput, X } from 'lucide-react'
import { getConfig, guardarLibro, reimportarDirectorio } from '../../api/comandos'
import type { CfdiFila } from '../../api/listaCfdis'
import { cargarCfdis, useCfdiStore } from '../../estado/cfdiStore'
import { useFielStore } from '../../estado/fielStore'
import { elegirCarpeta } from '../../lib/dialogos'
import { textoDeFalla } from '../../lib/errores'
import { formatoMoneda, OPCIONES_MES } from '../../lib/formato'
import { conGrupos, hoyUtc, sinEleccion } from '../comun/calculos'
import { useExportacion } from '../comun/ganchos'
import { BotonActualizar, BotonExcel, CajaError, CampoBuscar, CLASE_CAMPO, Encabezado } from '../comun/piezas'
import { TarjetaResumen } from '../inicio/TarjetaResumen'
import {
  aniosDe,
  etiquetaPeriodo,
  filtrar,
  libroFacturas,
  periodoRapido,
  type Direccion,
  type PeriodoRapido,
} from './filtros'
import { ordenarFilas } from './orden'
import { PanelDetalleCfdi } from './PanelDetalleCfdi'
import { TablaFacturas } from './TablaFacturas'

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
  const [seleccion, setSeleccion] = useState<CfdiFila | null>(null)
  const [cargando, setCargando] = useState(false)
  const [importando, setImportando] = useState(false)
  const [mensaje, setMensaje] = useState('')
  const [omitidos, setOmitidos] = useState<string[]>([])
  const [error, setError] = useState('')

  const cargar = useCallback(async (r: string) => {
    setCargando(true)
    try {
      await cargarCfdis(r)
      // A load that succeeds answers for the list shown: an earlier failure no longer holds.
      setError('')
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

  const libro = useExportacion()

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
      setMensaje(`${conGrupos(nuevos)} nuevos · ${conGrupos(actualizados)} actualizados` + (fuera.length ? ` · ${conGrupos(fuera.length)} omitidos` : ''))
      setOmitidos(fuera)
      await cargar(rfc)
    } catch (falla) {
      setError(textoDeFalla(falla, 'Error al importar'))
    } finally {
      setImportando(false)
    }
  }

  const exportar = () => void libro.exportar(`CFDIs_${hoyUtc()}.xlsx`, (ruta) => guardarLibro(ruta, libroFacturas(filas)))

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
        <BotonActualizar cargando={cargando} onClick={() => void cargar(rfc)} />
        <BotonActualizar
          cargando={importando}
          girar={false}
          icono={FolderInput}
          texto={importando ? 'Importando…' : 'Importar XMLs'}
          onClick={() => void importar()}
        />
        <BotonExcel deshabilitado={filas.length === 0} ocupada={libro.ocupada} error={libro.error} aviso={libro.aviso} onClick={exportar} />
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

      <TablaFacturas filas={ordenadas} orden={orden} onOrden={setOrden} seleccion={seleccion} onSeleccion={setSeleccion}>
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
        ) : null}
      </TablaFacturas>

      {seleccion && <PanelDetalleCfdi fila={seleccion} onCerrar={() => setSeleccion(null)} />}
    </div>
  )
}
