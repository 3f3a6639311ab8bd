// The window shell's plug-in commands the page uses, by their bridge names.
import { invocar, invocarConCanal } from './puente'

export interface FiltroArchivo {
  name: string
  extensions: string[]
}

export interface OpcionesAbrir {
  title: string
  filters?: FiltroArchivo[]
  directory?: boolean
  /** The folder the dialog starts in. */
  defaultPath?: string
}

export interface OpcionesGuardar {
  title: string
  filters: FiltroArchivo[]
  /** The proposed file name. */
  defaultPath: string
}

/** The updater's description of an offered update; `id` names it to the download request. */
export interface Actualizacion {
  id: number
  version: string
  currentVersion?: string
  body?: string | null
  date?: string | null
}

export type EventoDescarga =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' }

export const dialogoAbrir = (opciones: OpcionesAbrir) =>
  invocar<string | string[] | null>('dialog.open', { ...opciones })

export const dialogoGuardar = (opciones: OpcionesGuardar) => invocar<string | null>('dialog.save', { ...opciones })

/** Base64 in slices, so a workbook of several megabytes never overflows the call stack. */
export function aBase64(bytes: Uint8Array): string {
  let binario = ''
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binario += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  }
  return btoa(binario)
}

/** Writes the whole content to `ruta`, replacing an existing file. */
export const escribirArchivo = (ruta: string, contenido: Uint8Array) =>
  invocar<null>('fs.write_file', { path: ruta, data: aBase64(contenido) })

/** Starts the program again; on success no answer comes back. */
export const reiniciarApp = () => invocar<null>('process.restart', {})

export const buscarActualizacion = () => invocar<Actualizacion | null>('updater.check', {})

export const descargarEInstalar = (act: Actualizacion, alEvento: (e: EventoDescarga) => void) =>
  invocarConCanal<null>('updater.download_and_install', { id: act.id }, (e) => alEvento(e as EventoDescarga))
