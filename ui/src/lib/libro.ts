// Conventions shared by every Excel workbook the screens build.
import * as XLSX from 'xlsx'

export type FilaHoja = Record<string, string | number | boolean | null | undefined>

/**
 * A sheet from row records whose keys are the column headers: the header row holds the keys in the
 * order they first appear over all rows, numbers become numeric cells, texts text cells, and a
 * missing or null value an empty cell. No rows give a sheet without any cell. `anchos` are column
 * widths in characters, first column first.
 */
export function hojaDeFilas(filas: FilaHoja[], anchos?: number[]): XLSX.WorkSheet {
  const hoja = filas.length ? XLSX.utils.json_to_sheet(filas) : XLSX.utils.aoa_to_sheet([])
  if (anchos?.length) hoja['!cols'] = anchos.map((wch) => ({ wch }))
  return hoja
}

/** A new workbook holding the sheets under their fixed names, in the order given. */
export function libroConHojas(hojas: [nombre: string, hoja: XLSX.WorkSheet][]): XLSX.WorkBook {
  const libro = XLSX.utils.book_new()
  for (const [nombre, hoja] of hojas) XLSX.utils.book_append_sheet(libro, hoja, nombre)
  return libro
}
