// Conventions shared by every Excel workbook the screens build.
import * as XLSX from 'xlsx'

export type FilaHoja = Record<string, string | number | boolean | null | undefined>

/** One column of a sheet built from records: its header, its width in characters and its value. */
export type Columna<T> = readonly [titulo: string, ancho: number | undefined, valor: (f: T) => string | number | null | undefined]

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

/** One record per row, keyed by the columns' headers in column order. */
export function filasDeColumnas<T>(filas: readonly T[], columnas: readonly Columna<T>[]): FilaHoja[] {
  const registros: FilaHoja[] = new Array(filas.length)
  for (let i = 0; i < filas.length; i++) {
    const r: FilaHoja = {}
    for (const [titulo, , valor] of columnas) r[titulo] = valor(filas[i])
    registros[i] = r
  }
  return registros
}

/** The widths of the columns when every column has one; else the sheet keeps the default widths. */
export function anchosDeColumnas<T>(columnas: readonly Columna<T>[]): number[] | undefined {
  return columnas.every(([, w]) => w !== undefined) ? columnas.map(([, w]) => w as number) : undefined
}

/** A sheet of one record per row under the given columns, with their widths. */
export function hojaDeColumnas<T>(filas: readonly T[], columnas: readonly Columna<T>[], extra: FilaHoja[] = []): XLSX.WorkSheet {
  const registros = filasDeColumnas(filas, columnas)
  for (const r of extra) registros.push(r)
  return hojaDeFilas(registros, anchosDeColumnas(columnas))
}

/** A new workbook holding the sheets under their fixed names, in the order given. */
export function libroConHojas(hojas: [nombre: string, hoja: XLSX.WorkSheet][]): XLSX.WorkBook {
  const libro = XLSX.utils.book_new()
  for (const [nombre, hoja] of hojas) XLSX.utils.book_append_sheet(libro, hoja, nombre)
  return libro
}

/** The workbook as the bytes of an .xlsx file. */
export function bytesDeLibro(libro: XLSX.WorkBook): Uint8Array {
  return new Uint8Array(XLSX.write(libro, { bookType: 'xlsx', type: 'array' }) as ArrayBuffer)
}
