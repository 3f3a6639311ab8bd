import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react'
import { useLocation } from 'react-router'
import { AlertTriangle, CheckCircle2, ChevronDown, ChevronRight, FolderOpen, History, Loader2, RefreshCw } from 'lucide-react'
import {
  abrirDirectorio,
  obtenerHistorialSolicitudes,
  obtenerSolicitudPendiente,
  validarFiel,
} from '../../api/comandos'
import type { SolicitudDescarga } from '../../api/tipos'
import { SelectorFecha } from '../../componentes/SelectorFecha'
import { useFielStore } from '../../estado/fielStore'
import { elegirArchivo } from '../../lib/dialogos'
import { textoDeFalla } from '../../lib/errores'
import { conGrupos, sinEleccion } from '../comun/calculos'
import { CLASE_CAMPO } from '../comun/piezas'
import { FilaHistorial } from './FilaHistorial'
import { derivar } from './formulario'
import {
  entornoReal,
  iniciarDescarga,
  PROGRESO_VACIO,
  reanudarDescarga,
  type Paso,
  type Progreso,
  type VistaDescarga,
} from './procedimiento'

const CLASE_SELECTOR_FECHA_ERROR =
  'rounded-md border border-red-500 bg-slate-800 px-1.5 py-1.5 text-sm text-slate-100 outline-none focus:border-red-400'

function Seccion({ resaltada, children }: { resaltada: boolean; children: ReactNode }) {
  return (
    <section
      className={`mb-4 rounded-xl border bg-slate-800 p-5 ${resaltada ? 'border-blue-500' : 'border-slate-700'}`}
    >
      {children}
    </section>
  )
}

function CampoArchivo({ etiqueta, valor, onElegir }: { etiqueta: string; valor: string; onElegir(): void }) {
  return (
    <label className="flex flex-col gap-1 text-xs text-slate-400">
      {etiqueta}
      <div className="flex gap-2">
        <input readOnly aria-label={etiqueta} value={valor} className={`${CLASE_CAMPO} min-w-0 flex-1 font-mono text-xs`} />
        <button
          type="button"
          onClick={onElegir}
          className="rounded-md border border-slate-600 bg-slate-700 px-3 text-sm text-slate-200 hover:bg-slate-600"
        >
          Seleccionar
        </button>
      </div>
    </label>
  )
}

export function PaginaDescarga() {
  const location = useLocation()
  const agregarPedido = Boolean((location.state as { agregarFiel?: boolean } | null)?.agregarFiel)
  const fielInfo = useFielStore((s) => s.fielInfo)
  const fielActivaId = useFielStore((s) => s.fielActivaId)
  const cerGuardado = useFielStore((s) => s.cerPath)
  const keyGuardado = useFielStore((s) => s.keyPath)
  const rfcActivo = useFielStore((s) => s.rfcActivo)
  const setFiel = useFielStore((s) => s.setFiel)
  const setRfcActivo = useFielStore((s) => s.setRfcActivo)
  const hayActiva = fielInfo !== null
  const rfc = rfcActivo || fielInfo?.rfc || ''

  const [modoAgregar, setModoAgregar] = useState(() => agregarPedido && hayActiva)
  const [cerPath, setCerPath] = useState(() => (modoAgregar ? '' : cerGuardado))
  const [keyPath, setKeyPath] = useState(() => (modoAgregar ? '' : keyGuardado))
  const [password, setPassword] = useState('')
  const [claveValidada, setClaveValidada] = useState(false)
  const [validando, setValidando] = useState(false)
  const [error, setError] = useState('')
  const [fechaInicio, setFechaInicio] = useState('')
  const [fechaFin, setFechaFin] = useState('')
  const [direccion, setDireccion] = useState<'recibidas' | 'emitidas'>('recibidas')
  const [tipoComprobante, setTipoComprobante] = useState('')
  const [avanzadas, setAvanzadas] = useState(false)
  const [uuid, setUuid] = useState('')
  const [rfcEmisor, setRfcEmisor] = useState('')
  const [rfcReceptores, setRfcReceptores] = useState('')
  const [paso, setPaso] = useState<Paso>(() => (hayActiva ? 'solicitud' : 'fiel'))
  const [progreso, setProgresoEstado] = useState<Progreso>(PROGRESO_VACIO)
  const [pendiente, setPendiente] = useState<SolicitudDescarga | null>(null)
  const [pendienteIgnorado, setPendienteIgnorado] = useState(false)
  const [cancelado, setCanceladoEstado] = useState(false)
  const [diagnostico, setDiagnostico] = useState('')
  const [destino, setDestinoEstado] = useState('')
  const [historial, setHistorial] = useState<SolicitudDescarga[]>([])
  const [historialAbierto, setHistorialAbierto] = useState(false)
  const [cargandoHistorial, setCargandoHistorial] = useState(false)

  // The running procedure reads these between its waits, so they live in refs as well as in state.
  const canceladoRef = useRef(false)
  const destinoRef = useRef('')
  const rfcRef = useRef(rfc)
  rfcRef.current = rfc
  const raiz = useRef<HTMLDivElement>(null)

  const cargarHistorial = useCallback(() => {
    const r = rfcRef.current
    if (!r) return
    setCargandoHistorial(true)
    obtenerHistorialSolicitudes(r)
      .then(setHistorial, () => {})
      .finally(() => setCargandoHistorial(false))
  }, [])

  const vista = useMemo<VistaDescarga>(
    () => ({
      setPaso,
      setProgreso: (c) => setProgresoEstado((p) => ({ ...p, ...c })),
      setError,
      setDiagnostico,
      setDestino: (d) => {
        destinoRef.current = d
        setDestinoEstado(d)
      },
      limpiarPendiente: () => setPendiente(null),
      recargarHistorial: cargarHistorial,
      setCancelado: (v) => {
        canceladoRef.current = v
        setCanceladoEstado(v)
      },
      cancelado: () => canceladoRef.current,
    }),
    [cargarHistorial],
  )
  const entorno = useMemo(() => entornoReal(vista), [vista])

  const entrarModoAgregar = useCallback(() => {
    setModoAgregar(true)
    setCerPath('')
    setKeyPath('')
    setPassword('')
    setError('')
  }, [])

  // "Agregar / cargar FIEL" chosen in the sidebar while this screen is already shown. Applied
  // before the screen is painted, so the summary never flashes in between.
  useLayoutEffect(() => {
    if (agregarPedido && useFielStore.getState().fielInfo) entrarModoAgregar()
  }, [location.key, agregarPedido, entrarModoAgregar])

  // Another e.firma made active in the sidebar: its own files and a fresh password, so that the
  // SAT is never asked with one taxpayer's RFC and another's certificate. Loading an e.firma here
  // also changes the active one, but then the paths are already the screen's own.
  const activaPrevia = useRef(fielActivaId)
  useLayoutEffect(() => {
    if (activaPrevia.current === fielActivaId) return
    activaPrevia.current = fielActivaId
    if (modoAgregar) return
    const s = useFielStore.getState()
    if (s.cerPath !== cerPath || s.keyPath !== keyPath) {
      setCerPath(s.cerPath)
      setKeyPath(s.keyPath)
      setPassword('')
      setClaveValidada(false)
      setError('')
    }
  }, [fielActivaId, modoAgregar, cerPath, keyPath])

  // The pending request, when the screen opens and whenever the RFC changes.
  useEffect(() => {
    setPendienteIgnorado(false)
    const r = rfcActivo || fielInfo?.rfc || ''
    if (!r) return
    let vigente = true
    obtenerSolicitudPendiente(r).then(
      (p) => vigente && setPendiente(p),
      () => {},
    )
    return () => {
      vigente = false
    }
  }, [rfcActivo, fielInfo?.rfc])

  // The open history follows the RFC.
  useEffect(() => {
    if (historialAbierto) cargarHistorial()
    // Only a change of RFC reloads here; opening the panel loads it through its toggle.
  }, [rfc])

  const elegirCer = async () => {
    const r = await sinEleccion(elegirArchivo('Seleccionar certificado .cer', [{ name: 'Certificado FIEL', extensions: ['cer'] }]))
    if (r) setCerPath(r)
  }
  const elegirKey = async () => {
    const r = await sinEleccion(elegirArchivo('Seleccionar llave privada .key', [{ name: 'Llave privada FIEL', extensions: ['key'] }]))
    if (r) setKeyPath(r)
  }

  const validarFielNueva = async () => {
    if (!cerPath || !keyPath || !password) {
      setError('Selecciona ambos archivos e ingresa tu contraseña.')
      return
    }
    setError('')
    setValidando(true)
    try {
      const info = await validarFiel(cerPath, keyPath, password)
      if (info.vigente === false) {
        setError(`La FIEL está vencida (venció el ${info.fecha_vencimiento}). Renuévala en el SAT.`)
        return
      }
      setFiel(info, cerPath, keyPath)
      setModoAgregar(false)
      setPaso('solicitud')
    } catch (falla) {
      setError(textoDeFalla(falla, 'Error al validar la FIEL'))
    } finally {
      setValidando(false)
    }
  }

  const validarClave = async () => {
    if (!password) return
    setError('')
    setValidando(true)
    try {
      await validarFiel(cerPath, keyPath, password)
      setClaveValidada(true)
    } catch {
      setClaveValidada(false)
      setError('Contraseña incorrecta. Verifica e intenta de nuevo.')
    } finally {
      setValidando(false)
    }
  }

  const cancelarAgregar = () => {
    setModoAgregar(false)
    setCerPath(cerGuardado)
    setKeyPath(keyGuardado)
    setPassword('')
    setError('')
  }

  const iniciar = () =>
    void iniciarDescarga(entorno, { cerPath, keyPath, password }, rfc, {
      fechaInicio,
      fechaFin,
      direccion,
      tipoComprobante,
      uuid,
      rfcEmisor,
      rfcReceptores,
    })

  const reanudar = () => void reanudarDescarga(entorno, { cerPath, keyPath, password }, rfc, pendiente, destinoRef.current)

  const reintentar = (s: SolicitudDescarga) => {
    if (s.tipo === 'folio') {
      setUuid(s.fecha_inicio)
      setAvanzadas(true)
    } else {
      setFechaInicio(s.fecha_inicio.slice(0, 10))
      setFechaFin(s.fecha_fin.slice(0, 10))
      setDireccion(s.tipo === 'emitidos' ? 'emitidas' : 'recibidas')
      setUuid('')
    }
    if (s.destino_dir) vista.setDestino(s.destino_dir)
    setError('')
    setPaso('solicitud')
    setProgresoEstado(PROGRESO_VACIO)
    setHistorialAbierto(false)
    const contenedor = raiz.current?.closest('main')
    if (contenedor) contenedor.scrollTo({ top: 0, behavior: 'smooth' })
    else window.scrollTo({ top: 0, behavior: 'smooth' })
  }

  const d = derivar({ fechaInicio, fechaFin, uuid }, claveValidada)
  const fuera = !modoAgregar
  const mostrarPendiente = fuera && claveValidada && pendiente !== null && !pendienteIgnorado && paso === 'solicitud'
  const mostrarSolicitud = fuera && claveValidada && paso !== 'fiel'
  const mostrarProgreso = fuera && (paso === 'descargando' || paso === 'listo')
  const mostrarHistorial = fuera && claveValidada
  const claseFecha = d.errorFechas ? CLASE_SELECTOR_FECHA_ERROR : undefined

  return (
    <div ref={raiz} className="mx-auto max-w-3xl p-6">
      <h1 className="text-2xl font-bold text-slate-100">Descarga Masiva</h1>
      <p className="mb-5 mt-0.5 text-sm text-slate-500">Descarga tus CFDIs directamente del SAT usando tu e.firma (FIEL)</p>

      {mostrarPendiente && pendiente && (
        <div data-prueba="pendiente" className="mb-4 flex items-center gap-3 rounded-xl border border-amber-700 bg-amber-900/30 px-4 py-3 text-amber-200">
          <AlertTriangle size={18} className="shrink-0 text-amber-400" />
          <div className="min-w-0 flex-1">
            <p className="text-sm font-semibold">Descarga anterior incompleta</p>
            <p className="text-xs text-amber-300/80">
              {pendiente.tipo === 'folio'
                ? `UUID: ${pendiente.fecha_inicio}`
                : `${pendiente.tipo} · ${pendiente.fecha_inicio.slice(0, 10)} → ${pendiente.fecha_fin.slice(0, 10)}`}{' '}
              · Estado: <span className="font-mono">{pendiente.estado}</span>
            </p>
          </div>
          <button
            type="button"
            onClick={reanudar}
            disabled={!claveValidada}
            title={claveValidada ? undefined : 'Valida tu contraseña primero'}
            className="rounded-md bg-amber-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-amber-800 disabled:opacity-50"
          >
            Reanudar
          </button>
          <button
            type="button"
            onClick={() => setPendienteIgnorado(true)}
            className="rounded-md px-2 py-1.5 text-sm text-amber-300 hover:bg-amber-900/50"
          >
            Ignorar
          </button>
        </div>
      )}

      <Seccion resaltada={paso === 'fiel'}>
        <div className="mb-4 flex items-center justify-between">
          <h2 className="font-semibold text-slate-100">{modoAgregar ? 'Agregar nueva e.firma (FIEL)' : '1. Cargar e.firma (FIEL)'}</h2>
          {hayActiva && !modoAgregar && (
            <span className="flex items-center gap-1.5 font-mono text-sm text-green-400">
              <CheckCircle2 size={16} />
              {fielInfo.rfc}
            </span>
          )}
        </div>

        {!hayActiva || modoAgregar ? (
          <div className="space-y-3">
            {modoAgregar && (
              <p className="rounded-md bg-slate-900/60 px-3 py-2 text-xs text-slate-400">
                La FIEL activa {rfc} seguirá guardada. Puedes cambiar entre FIELs desde la barra lateral.
              </p>
            )}
            <CampoArchivo etiqueta="Certificado (.cer)" valor={cerPath} onElegir={elegirCer} />
            <CampoArchivo etiqueta="Llave privada (.key)" valor={keyPath} onElegir={elegirKey} />
            <label className="flex flex-col gap-1 text-xs text-slate-400">
              Contraseña de clave privada
              <input
                type="password"
                aria-label="Contraseña de clave privada"
                placeholder="••••••••"
                className={CLASE_CAMPO}
                value={password}
                onChange={(e) => setPassword(e.target.value)}
                onKeyDown={(e) => e.key === 'Enter' && void validarFielNueva()}
              />
            </label>
            <div className="flex gap-2">
              <button
                type="button"
                onClick={() => void validarFielNueva()}
                disabled={validando}
                className="flex items-center gap-2 rounded-md bg-blue-700 px-4 py-2 text-sm font-medium text-white hover:bg-blue-800 disabled:opacity-60"
              >
                {validando && <Loader2 size={14} className="animate-spin" />}
                {validando ? 'Validando...' : 'Validar FIEL'}
              </button>
              {modoAgregar && (
                <button type="button" onClick={cancelarAgregar} className="rounded-md px-4 py-2 text-sm text-slate-400 hover:bg-slate-700">
                  Cancelar
                </button>
              )}
            </div>
          </div>
        ) : (
          <ResumenFiel
            key={fielActivaId ?? ''}
            rfcActivo={rfcActivo}
            setRfcActivo={setRfcActivo}
            password={password}
            onPassword={(v) => {
              setPassword(v)
              setClaveValidada(false)
              setError('')
            }}
            claveValidada={claveValidada}
            validando={validando}
            onValidar={() => void validarClave()}
            onAgregar={entrarModoAgregar}
          />
        )}
      </Seccion>

      {mostrarSolicitud && (
        <Seccion resaltada={paso === 'solicitud'}>
          <h2 className="mb-4 font-semibold text-slate-100">2. Parámetros de descarga</h2>
          <div className="grid grid-cols-2 gap-4">
            <div className="flex flex-col gap-1 text-xs text-slate-400">
              Fecha inicio
              <SelectorFecha value={fechaInicio} onChange={setFechaInicio} className={claseFecha} />
            </div>
            <div className="flex flex-col gap-1 text-xs text-slate-400">
              Fecha fin
              <SelectorFecha value={fechaFin} onChange={setFechaFin} className={claseFecha} />
            </div>
          </div>
          {d.linea && (
            <p
              data-prueba="linea-fechas"
              className={`mt-2 text-xs ${
                d.linea.clase === 'error' ? 'text-red-400' : d.linea.clase === 'aviso' ? 'text-amber-400' : 'text-slate-500'
              }`}
            >
              {d.linea.texto}
            </p>
          )}
          <div className="mt-4 grid grid-cols-2 gap-4">
            <label className="flex flex-col gap-1 text-xs text-slate-400">
              Tipo
              <select
                aria-label="Tipo"
                className={CLASE_CAMPO}
                value={direccion}
                onChange={(e) => setDireccion(e.target.value as 'recibidas' | 'emitidas')}
              >
                <option value="recibidas">Recibidas</option>
                <option value="emitidas">Emitidas</option>
              </select>
            </label>
            <label className="flex flex-col gap-1 text-xs text-slate-400">
              Tipo comprobante (opcional)
              <select
                aria-label="Tipo comprobante (opcional)"
                className={CLASE_CAMPO}
                value={tipoComprobante}
                onChange={(e) => setTipoComprobante(e.target.value)}
              >
                <option value="">Todos</option>
                <option value="I">Ingreso</option>
                <option value="E">Egreso</option>
                <option value="T">Traslado</option>
                <option value="N">Nómina</option>
                <option value="P">Pago</option>
              </select>
            </label>
          </div>
          <button
            type="button"
            onClick={() => setAvanzadas((a) => !a)}
            className="mt-4 flex items-center gap-1 text-xs text-blue-400 hover:text-blue-300"
          >
            {avanzadas ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
            Opciones avanzadas (UUID específico / filtrar RFC)
          </button>
          {avanzadas && (
            <div className="mt-3 space-y-3 rounded-lg border border-slate-700 bg-slate-900/40 p-3">
              <label className="flex flex-col gap-1 text-xs text-slate-400">
                UUID específico (omite rango de fechas)
                <input
                  aria-label="UUID específico (omite rango de fechas)"
                  className={`${CLASE_CAMPO} font-mono`}
                  placeholder="xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
                  value={uuid}
                  onChange={(e) => setUuid(e.target.value)}
                />
              </label>
              <label className="flex flex-col gap-1 text-xs text-slate-400">
                Filtrar por RFC Emisor
                <input
                  aria-label="Filtrar por RFC Emisor"
                  className={`${CLASE_CAMPO} font-mono`}
                  placeholder="RFC del emisor (opcional)"
                  value={rfcEmisor}
                  onChange={(e) => setRfcEmisor(e.target.value.toUpperCase())}
                />
              </label>
              <label className="flex flex-col gap-1 text-xs text-slate-400">
                Filtrar por RFC(s) Receptor (separados por coma o línea)
                <textarea
                  aria-label="Filtrar por RFC(s) Receptor (separados por coma o línea)"
                  rows={3}
                  className={`${CLASE_CAMPO} font-mono`}
                  placeholder="RFC1, RFC2, RFC3..."
                  value={rfcReceptores}
                  onChange={(e) => setRfcReceptores(e.target.value.toUpperCase())}
                />
              </label>
            </div>
          )}
          <p className="mt-4 text-xs text-slate-500">Los XMLs se guardan automáticamente organizados por RFC / año / mes.</p>
          {paso === 'solicitud' && (
            <div className="mt-4 flex items-center gap-3">
              <button
                type="button"
                onClick={iniciar}
                disabled={!d.listo}
                className="rounded-md bg-blue-700 px-4 py-2 text-sm font-medium text-white hover:bg-blue-800 disabled:cursor-not-allowed disabled:opacity-40"
              >
                Iniciar descarga
              </button>
              {!d.listo && d.falta && <span className="text-xs text-slate-500">{d.falta}</span>}
            </div>
          )}
        </Seccion>
      )}

      {mostrarProgreso && (
        <Seccion resaltada={false}>
          <div data-prueba="progreso">
            <div className="mb-2 flex items-center justify-between">
              <h2 className="flex items-center gap-2 font-semibold text-slate-100">
                {paso === 'listo' ? (
                  <>
                    <CheckCircle2 size={18} className="text-green-400" />
                    Descarga completa
                  </>
                ) : (
                  <>
                    <Loader2 size={18} className="animate-spin text-blue-400" />
                    Descargando...
                  </>
                )}
              </h2>
              {paso === 'descargando' && !cancelado && (
                <button type="button" onClick={() => vista.setCancelado(true)} className="text-xs text-red-400 hover:underline">
                  Cancelar
                </button>
              )}
            </div>
            <p data-prueba="mensaje-progreso" className="text-sm text-slate-300">
              {progreso.mensaje}
            </p>
            {progreso.total > 0 && (
              <div className="mt-3">
                <div className="h-2 overflow-hidden rounded-full bg-slate-700">
                  <div
                    className="h-full rounded-full bg-blue-500 transition-all"
                    style={{ width: `${Math.min(100, (progreso.descargados / progreso.total) * 100)}%` }}
                  />
                </div>
                <p className="mt-1 text-xs text-slate-400">
                  {progreso.descargados} / {progreso.total} paquetes · {conGrupos(progreso.xmls)} XMLs
                </p>
              </div>
            )}
            {paso === 'listo' && (
              <div className="mt-4 flex items-center gap-4">
                {destino && (
                  <button
                    type="button"
                    onClick={() => void abrirDirectorio(destino).catch(() => {})}
                    className="flex items-center gap-2 rounded-md bg-slate-700 px-3 py-1.5 text-sm text-slate-100 hover:bg-slate-600"
                  >
                    <FolderOpen size={14} />
                    Abrir carpeta de XMLs
                  </button>
                )}
                <button
                  type="button"
                  onClick={() => {
                    setPaso('solicitud')
                    setProgresoEstado(PROGRESO_VACIO)
                  }}
                  className="text-sm text-blue-400 hover:underline"
                >
                  Nueva descarga
                </button>
              </div>
            )}
          </div>
        </Seccion>
      )}

      {mostrarHistorial && (
        <section className="mb-4 rounded-xl border border-slate-700 bg-slate-800">
          <button
            type="button"
            onClick={() => {
              const abrir = !historialAbierto
              setHistorialAbierto(abrir)
              if (abrir) cargarHistorial()
            }}
            className="flex w-full items-center gap-2 px-5 py-3 text-left text-sm font-semibold text-slate-200"
          >
            {historialAbierto ? <ChevronDown size={16} /> : <ChevronRight size={16} />}
            <History size={16} className="text-slate-400" />
            Historial de solicitudes
            {historial.length > 0 && (
              <span data-prueba="cuenta-historial" className="rounded-full bg-slate-700 px-2 text-xs font-normal text-slate-300">
                {historial.length}
              </span>
            )}
          </button>
          {historialAbierto && (
            <div data-prueba="historial" className="border-t border-slate-700 px-5 py-3">
              <div className="mb-2 flex items-center justify-between text-xs text-slate-500">
                <span>
                  Últimas {historial.length} solicitudes para {rfc}
                </span>
                <button
                  type="button"
                  onClick={cargarHistorial}
                  disabled={cargandoHistorial}
                  className="flex items-center gap-1 text-blue-400 hover:text-blue-300 disabled:opacity-50"
                >
                  <RefreshCw size={12} className={cargandoHistorial ? 'animate-spin' : ''} />
                  Actualizar
                </button>
              </div>
              {historial.length === 0 ? (
                <p className="py-3 text-center text-xs italic text-slate-500">Sin solicitudes registradas.</p>
              ) : (
                <div className="divide-y divide-slate-700">
                  {historial.map((s) => (
                    <FilaHistorial key={s.id} solicitud={s} onReintentar={reintentar} reintentoPosible={paso !== 'descargando'} />
                  ))}
                </div>
              )}
            </div>
          )}
        </section>
      )}

      {error && (
        <div role="alert" data-prueba="caja-error" className="rounded-xl border border-red-700 bg-red-900/30 px-4 py-3 text-sm text-red-300">
          <p className="whitespace-pre-wrap break-words">{error}</p>
          {diagnostico && (
            <details className="mt-2">
              <summary className="cursor-pointer text-xs text-red-400">Respuesta XML del SAT (diagnóstico)</summary>
              <pre className="mt-2 max-h-40 overflow-y-auto whitespace-pre-wrap break-all rounded bg-slate-950 p-2 font-mono text-[11px] text-slate-300">
                {diagnostico}
              </pre>
            </details>
          )}
        </div>
      )}
    </div>
  )
}

function ResumenFiel(props: {
  rfcActivo: string
  setRfcActivo(rfc: string): void
  password: string
  onPassword(v: string): void
  claveValidada: boolean
  validando: boolean
  onValidar(): void
  onAgregar(): void
}) {
  const info = useFielStore((s) => s.fielInfo)!
  const { password, claveValidada, validando } = props
  const conRepresentante = info.tipo === 'Moral' && Boolean(info.rfc_representante)
  return (
    <div className="space-y-3 text-sm">
      <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1">
        <dt className="text-slate-500">Nombre:</dt>
        <dd className="text-slate-200">{info.nombre}</dd>
        <dt className="text-slate-500">Tipo:</dt>
        <dd className="text-slate-200">Persona {info.tipo}</dd>
        <dt className="text-slate-500">Vence:</dt>
        <dd className="text-slate-200">{info.fecha_vencimiento}</dd>
        {!conRepresentante && (
          <>
            <dt className="text-slate-500">RFC:</dt>
            <dd className="font-mono text-slate-200">{props.rfcActivo}</dd>
          </>
        )}
      </dl>
      {conRepresentante && (
        <label className="flex flex-col gap-1 text-xs text-slate-400">
          RFC a consultar
          <select
            aria-label="RFC a consultar"
            className={`${CLASE_CAMPO} font-mono`}
            value={props.rfcActivo}
            onChange={(e) => props.setRfcActivo(e.target.value)}
          >
            <option value={info.rfc}>{info.rfc} — Empresa</option>
            <option value={info.rfc_representante!}>{info.rfc_representante} — Representante Legal</option>
          </select>
          <span className="text-slate-500">Normalmente usa el RFC de la empresa para descargar sus CFDIs.</span>
        </label>
      )}
      <label className="flex flex-col gap-1 text-xs text-slate-400">
        Contraseña de clave privada
        <div className="flex gap-2">
          <input
            type="password"
            aria-label="Contraseña de clave privada"
            placeholder="••••••••"
            autoFocus={password === ''}
            className={`${CLASE_CAMPO} flex-1 ${claveValidada ? 'border-green-500 focus:border-green-500' : ''}`}
            value={password}
            onChange={(e) => props.onPassword(e.target.value)}
            onKeyDown={(e) => e.key === 'Enter' && props.onValidar()}
          />
          <button
            type="button"
            onClick={props.onValidar}
            disabled={password === '' || validando}
            className={`flex items-center gap-1.5 rounded-md px-4 text-sm font-medium text-white disabled:opacity-50 ${
              claveValidada ? 'bg-green-700' : 'bg-blue-700 hover:bg-blue-800'
            }`}
          >
            {claveValidada && <CheckCircle2 size={14} />}
            {validando ? 'Validando…' : claveValidada ? 'Validada' : 'Validar'}
          </button>
        </div>
      </label>
      <p className="text-xs text-slate-500">La contraseña no se guarda. Se pide al iniciar cada sesión.</p>
      <button type="button" onClick={props.onAgregar} className="text-xs text-blue-400 hover:underline">
        Agregar otra e.firma
      </button>
    </div>
  )
}
