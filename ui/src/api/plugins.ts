// The window shell's plug-in commands the page uses. PROVISIONAL names until the shell's protocol lands.
import { invocar } from './puente'

export interface FiltroArchivo {
  name: string
  extensions: string[]
}

export interface OpcionesAbrir {
  title: string
  filters?: FiltroArchivo[]
  directory?: boolean
  defaultPath?: string
}

export interface OpcionesGuardar {
  title: string
  filters: FiltroArchivo[]
  defaultPath: string
}

/** The updater's description of an offered update. */
export interface Actualizacion {
  version: string
  body?: string | null
  rid: number
}

export type EventoDescarga =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' }

export const dialogoAbrir = (opciones: OpcionesAbrir) =>
  invocar<string | string[] | null>('plugin:dialog|open', { options: { ...opciones, multiple: false } })

export const dialogoGuardar = (opciones: OpcionesGuardar) =>
  invocar<string | null>('plugin:dialog|save', { options: opciones })

export const escribirArchivo = (ruta: string, contenido: Uint8Array) =>
  invocar<null>('plugin:fs|write_file', { path: ruta, data: Array.from(contenido) })

export const reiniciarApp = () => invocar<null>('plugin:process|restart', {})

export const buscarActualizacion = () => invocar<Actualizacion | null>('plugin:updater|check', {})

export const descargarEInstalar = (act: Actualizacion, _alEvento: (e: EventoDescarga) => void) =>
  invocar<null>('plugin:updater|download_and_install', { rid: act.rid })
