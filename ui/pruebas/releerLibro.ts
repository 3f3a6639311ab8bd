// For the tests: a workbook as guardar_libro receives it, after the trip through JSON text.
import { filasDeHoja, type Celda, type ColumnaLibro, type Hoja } from '../src/lib/libro'

interface HojaEnviada {
  nombre: string
  columnas: ColumnaLibro[]
  filas: Celda[][]
}

const enviado = (libro: readonly Hoja[]): HojaEnviada[] =>
  JSON.parse(JSON.stringify(libro.map((h) => ({ nombre: h.nombre, columnas: h.columnas, filas: filasDeHoja(h) }))))

/** Every sheet as its header row followed by its rows of cells, by sheet name, in sheet order. */
export function hojas(libro: readonly Hoja[]): Record<string, Celda[][]> {
  return Object.fromEntries(enviado(libro).map((h) => [h.nombre, [h.columnas.map((c) => c.titulo), ...h.filas]]))
}

/** The column widths of one sheet in characters (null: the default width). */
export function anchos(libro: readonly Hoja[], hoja: string): (number | null)[] | undefined {
  return enviado(libro)
    .find((h) => h.nombre === hoja)
    ?.columnas.map((c) => c.ancho)
}

/** The headers of the columns of one sheet that hold money. */
export function columnasMoneda(libro: readonly Hoja[], hoja: string): string[] | undefined {
  return enviado(libro)
    .find((h) => h.nombre === hoja)
    ?.columnas.filter((c) => c.moneda === true)
    .map((c) => c.titulo)
}
