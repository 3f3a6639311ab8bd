// The worker that builds and writes workbooks, so tens of thousands of rows never hold up the window.
import { libroEnBase64, type MensajeAlTrabajador, type MensajeDelTrabajador } from './pedidos'

const alcance = self as unknown as {
  onmessage: ((e: MessageEvent<MensajeAlTrabajador>) => void) | null
  postMessage(m: MensajeDelTrabajador): void
}

// The rows received so far, by request.
const recibidas = new Map<number, unknown[]>()

alcance.onmessage = (e) => {
  const m = e.data
  try {
    if (m.tipo === 'parte') {
      let filas = recibidas.get(m.id)
      if (!filas) recibidas.set(m.id, (filas = []))
      for (const f of m.filas) filas.push(f)
      return
    }
    if (m.tipo === 'respuesta') {
      alcance.postMessage({ id: m.id, fase: 'leyendo' })
      const sobre = JSON.parse(m.texto) as { ok: boolean; value?: unknown; error?: unknown }
      recibidas.set(m.id, Array.isArray(sobre.value) ? sobre.value : [])
      return
    }
    const filas = recibidas.get(m.id) ?? []
    recibidas.delete(m.id)
    const base64 = libroEnBase64(m.libro, filas, m.extra, (fase) => alcance.postMessage({ id: m.id, fase }))
    alcance.postMessage({ id: m.id, base64 })
  } catch (falla) {
    recibidas.delete(m.id)
    alcance.postMessage({ id: m.id, error: falla instanceof Error ? falla.message : String(falla) })
  }
}
