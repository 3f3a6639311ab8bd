// The page's only way to the native half. PROVISIONAL transport until the shell's protocol lands.
interface Manejador {
  postMessage(mensaje: unknown): Promise<unknown>
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, Manejador | undefined> }
  }
}

function manejador(): Manejador {
  const m = window.webkit?.messageHandlers?.corvan
  if (!m) throw 'El puente con la aplicación no está disponible'
  return m
}

export async function invocar<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const respuesta = await manejador().postMessage({ cmd, args })
  return (typeof respuesta === 'string' ? JSON.parse(respuesta) : respuesta) as T
}
