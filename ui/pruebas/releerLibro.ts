// For the tests: a workbook written as an .xlsx file and read back, as a spreadsheet program sees it.
import * as XLSX from 'xlsx'

export function releer(libro: XLSX.WorkBook): XLSX.WorkBook {
  const bytes = XLSX.write(libro, { bookType: 'xlsx', type: 'array' }) as ArrayBuffer
  return XLSX.read(new Uint8Array(bytes), { type: 'array' })
}

/** Every sheet of the workbook as rows of cell values (null for an empty cell), by sheet name. */
export function hojas(libro: XLSX.WorkBook): Record<string, unknown[][]> {
  const l = releer(libro)
  return Object.fromEntries(
    l.SheetNames.map((n) => [n, XLSX.utils.sheet_to_json<unknown[]>(l.Sheets[n], { header: 1, defval: null })]),
  )
}

/** Column widths in characters of one sheet, as written. */
export function anchos(libro: XLSX.WorkBook, hoja: string): (number | undefined)[] | undefined {
  return libro.Sheets[hoja]['!cols']?.map((c) => c.wch)
}
