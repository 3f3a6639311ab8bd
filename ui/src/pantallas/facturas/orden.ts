// The invoice table's order, computed once per change of rows or sorting over the whole filtered
// list; the table library only draws the rows in view.
import type { SortingState } from '@tanstack/react-table'
import type { CfdiFila } from '../../api/listaCfdis'

// Each sortable column's key: texts compare lower-cased, as the library's "text" sorting does
// (the ISO dates have no letter whose case matters), and the total as a number. `bajar` lowers a
// text once however many rows share it.
const CLAVES: Record<string, (c: CfdiFila, bajar: (s: string) => string) => string | number> = {
  fecha: (c) => c.fecha,
  tipo: (c, bajar) => bajar(c.tipo),
  estatus: (c, bajar) => bajar(c.estatus),
  emisor: (c, bajar) => bajar(c.nombre_emisor),
  receptor: (c, bajar) => bajar(c.nombre_receptor),
  total: (c) => c.total,
  moneda: (c, bajar) => bajar(c.moneda),
}

/**
 * The rows in the order of `orden` (several columns in turn, each ascending or descending); rows
 * that compare equal keep their list order. Rows already in that order (the list arrives newest
 * first, the table's first order) come back as they are, found without building any key.
 */
export function ordenarFilas(filas: readonly CfdiFila[], orden: SortingState): readonly CfdiFila[] {
  const activos = orden.filter((o) => CLAVES[o.id])
  if (activos.length === 0 || filas.length < 2) return filas
  const minusculas = new Map<string, string>()
  const bajar = (t: string) => {
    let b = minusculas.get(t)
    if (b === undefined) minusculas.set(t, (b = t.toLowerCase()))
    return b
  }
  const funciones = activos.map((o) => CLAVES[o.id])
  const signos = activos.map((o) => (o.desc ? -1 : 1))
  const enOrden = (a: CfdiFila, b: CfdiFila) => {
    for (let k = 0; k < funciones.length; k++) {
      const x = funciones[k](a, bajar)
      const y = funciones[k](b, bajar)
      if (x !== y) return (x > y ? 1 : -1) * signos[k] < 0
    }
    return true
  }
  let ordenadas = true
  for (let i = 1; i < filas.length && ordenadas; i++) ordenadas = enOrden(filas[i - 1], filas[i])
  if (ordenadas) return filas

  const claves = funciones.map((clave) => {
    const valores = new Array<string | number>(filas.length)
    for (let i = 0; i < filas.length; i++) valores[i] = clave(filas[i], bajar)
    return valores
  })
  const comparar = (i: number, j: number) => {
    for (let k = 0; k < claves.length; k++) {
      const a = claves[k][i]
      const b = claves[k][j]
      if (a !== b) return (a > b ? 1 : -1) * signos[k]
    }
    return i - j
  }
  const indices = new Int32Array(filas.length)
  for (let i = 0; i < indices.length; i++) indices[i] = i
  indices.sort(comparar)
  return Array.from(indices, (i) => filas[i])
}
