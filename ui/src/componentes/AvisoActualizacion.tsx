import { useCallback, useEffect, useRef, useState } from 'react'
import { Download, LoaderCircle, RefreshCw, X, XCircle } from 'lucide-react'
import { buscarActualizacion, descargarEInstalar, reiniciarApp, type Actualizacion } from '../api/plugins'
import { aplicarEvento, PROGRESO_INICIAL, type Progreso } from './progresoDescarga'

export type EstadoAviso = 'idle' | 'checking' | 'available' | 'downloading' | 'ready' | 'error'

/** Wait after the shell is first drawn before asking the updater. */
export const ESPERA_COMPROBACION_MS = 3000

/** The update banner at the top of the content column. */
export function AvisoActualizacion() {
  const [estado, setEstado] = useState<EstadoAviso>('idle')
  const [actualizacion, setActualizacion] = useState<Actualizacion | null>(null)
  const [porcentaje, setPorcentaje] = useState(0)
  const [cerrado, setCerrado] = useState(false)
  const [mensaje, setMensaje] = useState('')
  const progreso = useRef<Progreso>(PROGRESO_INICIAL)

  const comprobar = useCallback(async () => {
    setEstado('checking')
    setMensaje('')
    try {
      const act = await buscarActualizacion()
      if (act) {
        setActualizacion(act)
        setEstado('available')
      } else {
        setEstado('idle')
      }
    } catch (e) {
      console.warn('Update check failed:', e)
      setEstado('idle')
    }
  }, [])

  useEffect(() => {
    const t = setTimeout(() => void comprobar(), ESPERA_COMPROBACION_MS)
    return () => clearTimeout(t)
  }, [comprobar])

  const instalar = async () => {
    if (!actualizacion) return
    setEstado('downloading')
    setPorcentaje(0)
    progreso.current = PROGRESO_INICIAL
    try {
      await descargarEInstalar(actualizacion, (evento) => {
        progreso.current = aplicarEvento(progreso.current, evento)
        setPorcentaje(progreso.current.porcentaje)
      })
      setEstado('ready')
      await reiniciarApp()
    } catch (e) {
      setMensaje(e === null || e === undefined || String(e) === '' ? 'Error al actualizar' : String(e))
      setEstado('error')
    }
  }

  if (cerrado || estado === 'idle' || estado === 'checking') return null

  const enError = estado === 'error'
  const notas = actualizacion?.body ? actualizacion.body.split('\n')[0] : ''

  return (
    <div
      role="status"
      data-prueba="aviso-actualizacion"
      className={`flex shrink-0 items-center gap-3 border-b px-4 py-2 text-sm ${
        enError ? 'border-red-800 bg-red-900/30 text-red-200' : 'border-blue-800 bg-blue-900/30 text-blue-200'
      }`}
    >
      {estado === 'available' && actualizacion && (
        <>
          <Download size={15} className="shrink-0" />
          <span className="min-w-0 flex-1 truncate">
            <strong>Corvan v{actualizacion.version}</strong> disponible
            {notas && <span className="text-blue-300/70"> — {notas}</span>}
          </span>
          <button
            type="button"
            onClick={() => void instalar()}
            className="flex shrink-0 items-center gap-1.5 rounded-md bg-blue-700 px-2.5 py-1 text-xs font-medium text-white hover:bg-blue-800"
          >
            <Download size={13} />
            Actualizar ahora
          </button>
        </>
      )}
      {estado === 'downloading' && (
        <>
          <LoaderCircle size={15} className="shrink-0 animate-spin" />
          <span className="flex-1">Descargando actualización... {porcentaje}%</span>
          <span className="h-1.5 w-32 shrink-0 overflow-hidden rounded-full bg-blue-900">
            <span
              data-prueba="barra-progreso"
              className="block h-full rounded-full bg-blue-400 transition-[width]"
              style={{ width: `${porcentaje}%` }}
            />
          </span>
        </>
      )}
      {estado === 'ready' && (
        <>
          <LoaderCircle size={15} className="shrink-0 animate-spin" />
          <span className="flex-1">Instalando... la app se reiniciará en un momento.</span>
        </>
      )}
      {enError && (
        <>
          <XCircle size={15} className="shrink-0 text-red-400" />
          <span className="min-w-0 flex-1 truncate">{mensaje}</span>
          <button
            type="button"
            onClick={() => void comprobar()}
            className="flex shrink-0 items-center gap-1.5 rounded-md border border-red-800 px-2.5 py-1 text-xs hover:bg-red-900/40"
          >
            <RefreshCw size={13} />
            Reintentar
          </button>
        </>
      )}
      {(estado === 'available' || enError) && (
        <button
          type="button"
          title="Cerrar"
          aria-label="Cerrar"
          onClick={() => setCerrado(true)}
          className="shrink-0 rounded p-0.5 opacity-70 hover:opacity-100"
        >
          <X size={15} />
        </button>
      )}
    </div>
  )
}
