// The download screen's whole working state and the one reducer that changes it.
import type { SolicitudDescarga } from '../../api/tipos'
import { PROGRESO_VACIO, type Formulario, type Paso, type Progreso } from './procedimiento'

export interface EstadoDescarga {
  modoAgregar: boolean
  cerPath: string
  keyPath: string
  password: string
  /** The password was checked against these very files; any change of the three undoes it. */
  claveValidada: boolean
  validando: boolean
  error: string
  formulario: Formulario
  avanzadas: boolean
  paso: Paso
  progreso: Progreso
  pendiente: SolicitudDescarga | null
  pendienteIgnorado: boolean
  cancelado: boolean
  diagnostico: string
  destino: string
  historial: SolicitudDescarga[]
  historialAbierto: boolean
  cargandoHistorial: boolean
  /** Grows each time the page is to scroll back to its top, once the change is drawn. */
  subir: number
}

export const FORMULARIO_VACIO: Formulario = {
  fechaInicio: '',
  fechaFin: '',
  direccion: 'recibidas',
  tipoComprobante: '',
  uuid: '',
  rfcEmisor: '',
  rfcReceptores: '',
}

export function estadoInicial(o: { modoAgregar: boolean; hayActiva: boolean; cerPath: string; keyPath: string }): EstadoDescarga {
  return {
    modoAgregar: o.modoAgregar,
    cerPath: o.modoAgregar ? '' : o.cerPath,
    keyPath: o.modoAgregar ? '' : o.keyPath,
    password: '',
    claveValidada: false,
    validando: false,
    error: '',
    formulario: FORMULARIO_VACIO,
    avanzadas: false,
    paso: o.hayActiva ? 'solicitud' : 'fiel',
    progreso: PROGRESO_VACIO,
    pendiente: null,
    pendienteIgnorado: false,
    cancelado: false,
    diagnostico: '',
    destino: '',
    historial: [],
    historialAbierto: false,
    cargandoHistorial: false,
    subir: 0,
  }
}

/** Values that are simply replaced. */
type Simple = Pick<
  EstadoDescarga,
  | 'validando'
  | 'error'
  | 'avanzadas'
  | 'paso'
  | 'pendiente'
  | 'pendienteIgnorado'
  | 'cancelado'
  | 'diagnostico'
  | 'destino'
  | 'historial'
  | 'historialAbierto'
  | 'cargandoHistorial'
>

export type AccionDescarga =
  | { tipo: 'poner'; cambios: Partial<Simple> }
  | { tipo: 'campo'; cambios: Partial<Formulario> }
  | { tipo: 'archivos'; cerPath?: string; keyPath?: string }
  /** Typing in the summary also clears the error; typing in the loading form does not. */
  | { tipo: 'password'; valor: string; limpiarError: boolean }
  | { tipo: 'progreso'; cambios: Partial<Progreso> }
  /** The answer of a password check, for the files and password it was asked with. */
  | { tipo: 'claveValidada'; cerPath: string; keyPath: string; password: string; valida: boolean }
  | { tipo: 'entrarAgregar' }
  | { tipo: 'cancelarAgregar'; cerPath: string; keyPath: string }
  /** Another e.firma made active from outside: its files, and a fresh password. */
  | { tipo: 'fielActivaCambiada'; cerPath: string; keyPath: string }
  /** A new e.firma was loaded and stored: its password is to be validated in the summary. */
  | { tipo: 'fielCargada' }
  | { tipo: 'reintentar'; solicitud: SolicitudDescarga }
  /** The request to resume, asked again after a run: a banner hidden with "Ignorar" stays hidden for it alone. */
  | { tipo: 'pendienteRecargado'; pendiente: SolicitudDescarga | null }
  | { tipo: 'nuevaDescarga' }

function aplicar(e: EstadoDescarga, a: AccionDescarga): EstadoDescarga {
  switch (a.tipo) {
    case 'poner':
      return { ...e, ...a.cambios }
    case 'campo':
      return { ...e, formulario: { ...e.formulario, ...a.cambios } }
    case 'archivos':
      return { ...e, cerPath: a.cerPath ?? e.cerPath, keyPath: a.keyPath ?? e.keyPath }
    case 'password':
      return { ...e, password: a.valor, error: a.limpiarError ? '' : e.error }
    case 'progreso':
      return { ...e, progreso: { ...e.progreso, ...a.cambios } }
    case 'claveValidada': {
      // An answer for files or a password the screen no longer holds says nothing of the current ones.
      if (a.cerPath !== e.cerPath || a.keyPath !== e.keyPath || a.password !== e.password) return e
      return a.valida
        ? { ...e, claveValidada: true }
        : { ...e, claveValidada: false, error: 'Contraseña incorrecta. Verifica e intenta de nuevo.' }
    }
    case 'entrarAgregar':
      return { ...e, modoAgregar: true, cerPath: '', keyPath: '', password: '', error: '' }
    case 'cancelarAgregar':
      return { ...e, modoAgregar: false, cerPath: a.cerPath, keyPath: a.keyPath, password: '', error: '' }
    case 'fielActivaCambiada':
      if (e.modoAgregar || (a.cerPath === e.cerPath && a.keyPath === e.keyPath)) return e
      return { ...e, cerPath: a.cerPath, keyPath: a.keyPath, password: '', error: '' }
    case 'fielCargada':
      return { ...e, modoAgregar: false, paso: 'solicitud', claveValidada: false }
    case 'reintentar': {
      const s = a.solicitud
      const formulario: Formulario =
        s.tipo === 'folio'
          ? { ...e.formulario, uuid: s.fecha_inicio }
          : {
              ...e.formulario,
              fechaInicio: s.fecha_inicio.slice(0, 10),
              fechaFin: s.fecha_fin.slice(0, 10),
              direccion: s.tipo === 'emitidos' ? 'emitidas' : 'recibidas',
              uuid: '',
            }
      return {
        ...e,
        formulario,
        avanzadas: s.tipo === 'folio' ? true : e.avanzadas,
        destino: s.destino_dir ? s.destino_dir : e.destino,
        error: '',
        paso: 'solicitud',
        progreso: PROGRESO_VACIO,
        historialAbierto: false,
        subir: e.subir + 1,
      }
    }
    case 'pendienteRecargado': {
      const mismo = a.pendiente !== null && e.pendiente !== null && a.pendiente.id === e.pendiente.id
      return { ...e, pendiente: a.pendiente, pendienteIgnorado: mismo && e.pendienteIgnorado }
    }
    case 'nuevaDescarga':
      return { ...e, paso: 'solicitud', progreso: PROGRESO_VACIO }
  }
}

/**
 * Every change goes through here. A validated password belongs to one certificate, one key and
 * one password: whatever changes any of the three, or empties the password, asks for Validar again.
 */
export function reducirDescarga(e: EstadoDescarga, a: AccionDescarga): EstadoDescarga {
  const n = aplicar(e, a)
  if (n.claveValidada && (n.password === '' || n.cerPath !== e.cerPath || n.keyPath !== e.keyPath || n.password !== e.password))
    return { ...n, claveValidada: false }
  return n
}
