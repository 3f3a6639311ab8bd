// The page's side of the workbook worker: rows go over in slices, so no single step holds up the
// window, and the file comes back ready to write.
import Trabajador from './trabajadorLibros?worker&inline'
import {
  libroEnBase64,
  type ExtraDe,
  type Fase,
  type Libros,
  type MensajeAlTrabajador,
  type MensajeDelTrabajador,
  type NombreLibro,
} from './pedidos'

export type { Fase } from './pedidos'

/** Rows per message: a slice is copied to the worker in a few milliseconds. */
const PARTE = 2000

interface Espera {
  listo(base64: string | null): void
  fallo(texto: string): void
  alFase?(f: Fase): void
}

let trabajador: Worker | null = null
let ultimo = 0
const esperas = new Map<number, Espera>()

function elTrabajador(): Worker | null {
  if (typeof Worker === 'undefined') return null
  if (trabajador) return trabajador
  const t: Worker = new Trabajador()
  t.onmessage = (e: MessageEvent<MensajeDelTrabajador>) => {
    const m = e.data
    const espera = esperas.get(m.id)
    if (!espera) return
    if ('fase' in m) return espera.alFase?.(m.fase)
    esperas.delete(m.id)
    if ('error' in m) espera.fallo(m.error)
    else espera.listo(m.base64)
  }
  // A worker that died answers nothing more: its waits fail and the next workbook starts a new one.
  t.onerror = (e) => {
    e.preventDefault()
    if (trabajador === t) trabajador = null
    for (const [, espera] of esperas) espera.fallo(e.message || 'Error al generar el libro')
    esperas.clear()
    t.terminate()
  }
  return (trabajador = t)
}

const ceder = () => new Promise<void>((r) => setTimeout(r, 0))

/**
 * The rows of a workbook: the records themselves, or the reply text of the command that listed
 * them (`{"ok":true,"value":[…]}`), which the worker reads so the window never parses it.
 */
export type Origen<L extends NombreLibro> = readonly Libros[L]['fila'][] | { respuesta: string }

/**
 * Builds the workbook `libro` in the worker and gives its .xlsx file in Base64, or null when that
 * workbook has nothing to hold. `alFase` hears how far it got.
 */
export async function libroEnSegundoPlano<L extends NombreLibro>(
  libro: L,
  origen: Origen<L>,
  extra: ExtraDe<L>,
  alFase?: (f: Fase) => void,
): Promise<string | null> {
  const t = elTrabajador()
  if (!t) {
    // Without workers (the unit tests' document) the same code runs here.
    const filas = 'respuesta' in origen ? (JSON.parse(origen.respuesta) as { value: unknown[] }).value : [...origen]
    return libroEnBase64(libro, filas, extra, alFase)
  }
  const id = ++ultimo
  const resultado = new Promise<string | null>((listo, fallo) => esperas.set(id, { listo, fallo, alFase }))
  const enviar = (m: MensajeAlTrabajador) => t.postMessage(m)
  if ('respuesta' in origen) enviar({ id, tipo: 'respuesta', texto: origen.respuesta })
  else {
    alFase?.('enviando')
    for (let i = 0; i < origen.length; i += PARTE) {
      if (i > 0) await ceder()
      if (!esperas.has(id)) break
      enviar({ id, tipo: 'parte', filas: origen.slice(i, i + PARTE) })
    }
  }
  enviar({ id, tipo: 'fin', libro, extra })
  return resultado
}
