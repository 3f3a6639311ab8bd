// The page's only way to the native half: the window's script message handler `corvan`, which
// takes the JSON text of {cmd, args} and answers the JSON text of {ok, value} or {ok, error}
// (src/shell/PROTOCOLO.md).

interface Manejador {
  postMessage(mensaje: string): Promise<unknown>
}

type OyenteCanal = (evento: unknown) => void

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, Manejador | undefined> }
    __corvanCanal?: (canal: number, evento: unknown) => void
  }
}

type Respuesta = { ok: true; value: unknown } | { ok: false; error: unknown }

/**
 * Calls a command of the program or a plug-in command. Resolves with its JSON result (parsed with
 * JSON.parse, so records keep the native key order); rejects with its error text unchanged.
 */
export async function invocar<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return invocarConTexto<T>(cmd, JSON.stringify(args))
}

/**
 * The same call with its arguments given as their JSON text already: for arguments the page
 * writes out a slice at a time (a workbook's rows), never held as one object.
 */
export async function invocarConTexto<T>(cmd: string, argsJson: string): Promise<T> {
  const manejador = window.webkit?.messageHandlers?.corvan
  if (!manejador) throw 'El puente con la aplicación no está disponible'
  let texto: unknown
  try {
    texto = await manejador.postMessage(`{"cmd":${JSON.stringify(cmd)},"args":${argsJson}}`)
  } catch (e) {
    // The bridge itself failed (the page is going away, for instance): its message is the text.
    throw e instanceof Error ? e.message : String(e)
  }
  const respuesta = JSON.parse(String(texto)) as Respuesta
  if (respuesta.ok) return respuesta.value as T
  throw respuesta.error
}

const oyentes = new Map<number, OyenteCanal>()
let ultimoCanal = 0

function recibirEvento(canal: number, evento: unknown) {
  oyentes.get(canal)?.(evento)
}

/**
 * A call that reports progress: `alEvento` receives, in order, every event the shell sends on the
 * call's own channel; all of them arrive before the call's answer.
 */
export async function invocarConCanal<T>(
  cmd: string,
  args: Record<string, unknown>,
  alEvento: OyenteCanal,
): Promise<T> {
  window.__corvanCanal = recibirEvento
  const canal = ++ultimoCanal
  oyentes.set(canal, alEvento)
  try {
    return await invocar<T>(cmd, { ...args, canal })
  } finally {
    oyentes.delete(canal)
  }
}
