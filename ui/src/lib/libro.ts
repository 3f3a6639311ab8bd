// Conventions shared by the workbooks the screens hand to the native writer (`guardar_libro`): the
// page says what each sheet holds, the native half writes the file.

/** A cell: a number is a numeric cell, a text a text cell, null an empty cell. */
export type Celda = string | number | null

/** A column as the writer takes it: its header, its width in characters (null: the default) and whether it holds money. */
export interface ColumnaLibro {
  titulo: string
  ancho: number | null
  /** Money: numeric cells shown with two decimals; the values themselves are not rounded. */
  moneda?: true
}

/** One sheet: its fixed name, its columns and its rows, read one at a time as they are sent. */
export interface Hoja {
  nombre: string
  columnas: ColumnaLibro[]
  /** How many rows there are under the header. */
  filas: number
  /** The cells of row `i`, one per column. */
  fila(i: number): Celda[]
}

/**
 * One column of a sheet built from records: its header, its width in characters (undefined: the
 * default width), its value and, for amounts of money, the mark 'moneda'.
 */
export type Columna<T> = readonly [
  titulo: string,
  ancho: number | undefined,
  valor: (f: T) => Celda | undefined,
  moneda?: 'moneda',
]

/**
 * A sheet of one row per record under the given columns, followed by the rows `finales` as they
 * stand (a totals row, for instance). No records and no final rows give a sheet without any cell.
 */
export function hojaDeColumnas<T>(
  nombre: string,
  filas: readonly T[],
  columnas: readonly Columna<T>[],
  finales: readonly (readonly Celda[])[] = [],
): Hoja {
  const valores = columnas.map(([, , valor]) => valor)
  return {
    nombre,
    columnas: columnas.map(([titulo, ancho, , moneda]) => ({ titulo, ancho: ancho ?? null, ...(moneda ? { moneda: true as const } : {}) })),
    filas: filas.length + finales.length,
    fila(i) {
      if (i >= filas.length) return [...finales[i - filas.length]]
      const f = filas[i]
      const celdas = new Array<Celda>(valores.length)
      for (let c = 0; c < valores.length; c++) celdas[c] = valores[c](f) ?? null
      return celdas
    },
  }
}

/** Every row of a sheet at once: for small sheets and for checking what a sheet holds. */
export function filasDeHoja(hoja: Hoja): Celda[][] {
  return Array.from({ length: hoja.filas }, (_, i) => hoja.fila(i))
}

/** Rows turned into text between two pauses: a few milliseconds of work at a time. */
const TRAMO = 2000

// A pause through a message to ourselves rather than a timer: it lets the window draw and take
// input, without the minimum delay browsers give nested timers.
let canal: MessageChannel | null = null
const esperando: (() => void)[] = []

function cederTurno(): Promise<void> {
  if (!canal) {
    canal = new MessageChannel()
    canal.port1.onmessage = () => esperando.shift()?.()
  }
  return new Promise<void>((listo) => {
    esperando.push(listo)
    canal!.port2.postMessage(null)
  })
}

/**
 * The JSON text of `guardar_libro`'s arguments, {ruta, hojas: [{nombre, columnas, filas}]}, built
 * a slice of rows at a time with a pause between slices, so that a workbook of a hundred thousand
 * rows never holds up the window. The rows exist only as text: no second copy of the list.
 */
export async function argumentosLibro(ruta: string, hojas: readonly Hoja[], ceder: () => Promise<void> = cederTurno): Promise<string> {
  const partes: string[] = []
  for (const hoja of hojas) {
    const filas: string[] = new Array(hoja.filas)
    for (let i = 0; i < hoja.filas; i++) {
      if (i > 0 && i % TRAMO === 0) await ceder()
      filas[i] = JSON.stringify(hoja.fila(i))
    }
    partes.push(`{"nombre":${JSON.stringify(hoja.nombre)},"columnas":${JSON.stringify(hoja.columnas)},"filas":[${filas.join(',')}]}`)
  }
  return `{"ruta":${JSON.stringify(ruta)},"hojas":[${partes.join(',')}]}`
}

/** Excel's longest text in a cell, as the writer's note says it. */
const LIMITE_TEXTO_EXCEL = '32,767'

/**
 * What to tell about a workbook the native writer answered for: how many of its texts were cut
 * to Excel's limit, or nothing ("") when none was or the answer says nothing of it.
 */
export function avisoDeLibro(respuesta: unknown): string {
  const n = (respuesta as { recortados?: unknown } | null | undefined)?.recortados
  if (typeof n !== 'number' || !(n > 0)) return ''
  const cuantos = n.toLocaleString('es-MX')
  return n === 1
    ? `1 texto recortado al límite de Excel de ${LIMITE_TEXTO_EXCEL} caracteres`
    : `${cuantos} textos recortados al límite de Excel de ${LIMITE_TEXTO_EXCEL} caracteres`
}
