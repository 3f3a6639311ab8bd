import { dialogoAbrir, dialogoGuardar, escribirArchivo, type FiltroArchivo } from '../api/plugins'

/** The open dialog for one file: the chosen path, or null when it gives no single path. */
export async function elegirArchivo(titulo: string, filtros: FiltroArchivo[]): Promise<string | null> {
  const r = await dialogoAbrir({ title: titulo, filters: filtros })
  return typeof r === 'string' ? r : null
}

/** The open dialog for one folder, starting in `inicio` when one is given. */
export async function elegirCarpeta(titulo: string, inicio?: string | null): Promise<string | null> {
  const r = await dialogoAbrir({ title: titulo, directory: true, ...(inicio ? { defaultPath: inicio } : {}) })
  return typeof r === 'string' ? r : null
}

/**
 * Asks where to save a workbook, then has `escribir` write it there (the native half writes every
 * workbook); false when the dialog is cancelled. Once `senal` is aborted (the screen that asked is
 * gone) no dialog opens and nothing is written.
 */
export async function guardarExcel(
  nombrePropuesto: string,
  escribir: (ruta: string) => Promise<unknown>,
  senal?: AbortSignal,
): Promise<boolean> {
  if (senal?.aborted) return false
  const ruta = await dialogoGuardar({
    title: 'Guardar Excel',
    filters: [{ name: 'Excel', extensions: ['xlsx'] }],
    defaultPath: nombrePropuesto,
  })
  if (!ruta || senal?.aborted) return false
  await escribir(ruta)
  return true
}

/** Saves a text as UTF-8 without a byte-order mark; false when the dialog is cancelled. */
export async function guardarTxt(texto: string, nombrePropuesto: string): Promise<boolean> {
  const ruta = await dialogoGuardar({
    title: 'Guardar archivo TXT',
    filters: [{ name: 'Texto', extensions: ['txt'] }],
    defaultPath: nombrePropuesto,
  })
  if (!ruta) return false
  await escribirArchivo(ruta, new TextEncoder().encode(texto))
  return true
}
