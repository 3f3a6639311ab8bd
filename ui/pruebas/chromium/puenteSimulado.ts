// The stand-in for the desktop shell's bridge inside the test browser. PROVISIONAL transport.
export type Respuesta = { ok: unknown } | { error: unknown }

/** Runs in the page before its own script: answers calls from `respuestas` and records them. */
export function guionPuenteSimulado(respuestas: Record<string, Respuesta>) {
  const w = window as unknown as {
    __llamadas: { cmd: string; args: unknown }[]
    __respuestas: Record<string, Respuesta>
    webkit: unknown
  }
  w.__llamadas = []
  w.__respuestas = { 'plugin:updater|check': { ok: null }, ...respuestas }
  w.webkit = {
    messageHandlers: {
      corvan: {
        postMessage(m: { cmd: string; args: unknown }) {
          w.__llamadas.push(m)
          const r = w.__respuestas[m.cmd]
          if (!r) return Promise.reject(`Command ${m.cmd} not found`)
          return 'ok' in r ? Promise.resolve(JSON.stringify(r.ok)) : Promise.reject(r.error)
        },
      },
    },
  }
}
