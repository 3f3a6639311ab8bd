// The invoice table's order, computed once per change of rows or sorting over the whole filtered
// list; the table library only draws the rows in view.
import type { SortingState } from '@tanstack/react-table'
import type { Cfdi } from '../../api/tipos'

// Each sortable column's key: texts compare lower-cased, as the library's "text" sorting does
// (the ISO dates have no letter whose case matters), and the total as a number.
const CLAVES: Record<string, (c: Cfdi) => string | number> = {
  fecha: (c) => c.fecha,
  tipo: (c) => c.tipo.toLowerCase(),
  estatus: (c) => c.estatus.toLowerCase(),
  emisor: (c) => c.nombre_emisor.toLowerCase(),
  receptor: (c) => c.nombre_receptor.toLowerCase(),
  total: (c) => c.total,
  moneda: (c) => c.moneda.toLowerCase(),
}

/**
 * The rows in the order of `orden` (several columns in turn, each ascending or descending); rows
 * that compare equal keep their list order. Rows already in that order (the list arrives newest
 * first, the table's first order) come back as they are, found without building any key.
 */
export function ordenarFilas(filas: readonly Cfdi[], orden: SortingState): readonly Cfdi[] {
  const activos = orden.filter((o) => CLAVES[o.id])
  if (activos.length === 0 || filas.length < 2) return filas
  const funciones = activos.map((o) => CLAVES[o.id])
  const signos = activos.map((o) => (o.desc ? -1 : 1))
  const enOrden = (a: Cfdi, b: Cfdi) => {
    for (let k = 0; k < funciones.length; k++) {
      const x = funciones[k](a)
      const y = funciones[k](b)
      if (x !== y) return (x > y ? 1 : -1) * signos[k] < 0
    }
    return true
  }
  let ordenadas = true
  for (let i = 1; i < filas.length && ordenadas; i++) ordenadas = enOrden(filas[i - 1], filas[i])
  if (ordenadas) return filas

  const claves = funciones.map((clave) => {
    const valores = new Array<string | number>(filas.length)
    for (let i = 0; i < filas.length; i++) valores[i] = clave(filas[i])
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
