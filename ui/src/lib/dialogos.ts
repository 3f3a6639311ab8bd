import { dialogoAbrir, dialogoGuardar, escribirArchivo, escribirBase64, type FiltroArchivo } from '../api/plugins'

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
 * Saves a workbook's .xlsx file, given in Base64 as the worker writes it, where the user says;
 * false when the dialog is cancelled.
 */
export async function guardarExcel(xlsxBase64: string, nombrePropuesto: string): Promise<boolean> {
  const ruta = await dialogoGuardar({
    title: 'Guardar Excel',
    filters: [{ name: 'Excel', extensions: ['xlsx'] }],
    defaultPath: nombrePropuesto,
  })
  if (!ruta) return false
  await escribirBase64(ruta, xlsxBase64)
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
