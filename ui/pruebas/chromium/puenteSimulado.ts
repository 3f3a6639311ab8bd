// The stand-in for the desktop shell's bridge inside the test browser, speaking the same protocol
// (src/shell/PROTOCOLO.md): a string message, a string reply, events through __corvanCanal.

/**
 * How the stand-in answers one name: a value (after `demora` ms), an error text, events first, or
 * never; or as the test's own simulation of the native half decides, call by call (`simulado`).
 */
export type Respuesta = Respondida | { simulado: true } | Cola

export type Respondida = { ok: unknown; eventos?: unknown[]; demora?: number } | { error: unknown; demora?: number } | { nunca: true }

/** A simulation of the native half kept by the test, outside the page: it outlives a reload. */
export type Simulador = (cmd: string, args: Record<string, unknown>) => Promise<Respondida>

/** Successive calls take the answers in turn; the last one keeps answering. */
export type Cola = { cola: Respuesta[] }

/** What the page's stand-in is given before the page's own script runs. */
export interface GuionPuente {
  respuestas: Record<string, Respuesta>
  /**
   * Milliseconds of real time each answer is held back, through the test process, so that the
   * page's stopped clock holds nothing up: what a busy machine does to the shell's answers.
   */
  demoraReal: number
}

/**
 * Runs in the page before its own script: answers calls from `respuestas` and records them, and
 * keeps the page's pending timers in `__temporizadores` (id → delay), so that a test moves the
 * page's clock only once the page has set the timer the move is meant to fire. It runs after the
 * clock the test may have installed, so the timers it sees are the ones that clock holds.
 */
export function guionPuenteSimulado({ respuestas, demoraReal }: GuionPuente) {
  type Llamada = { cmd: string; args: Record<string, unknown> }
  const w = window as unknown as {
    __llamadas: Llamada[]
    __enCamino: string[]
    __temporizadores: Map<number, number>
    __respuestas: Record<string, Respuesta>
    __corvanCanal?: (canal: number, evento: unknown) => void
    __simulador?: Simulador
    __demoraReal?: (ms: number) => Promise<void>
    webkit: unknown
  }
  const pendientes = new Map<number, number>()
  w.__temporizadores = pendientes
  const poner = window.setTimeout.bind(window)
  const quitar = window.clearTimeout.bind(window)
  window.setTimeout = ((fn: TimerHandler, ms?: number, ...args: unknown[]) => {
    // Code given as text is nobody's here; it goes through untracked.
    if (typeof fn !== 'function') return poner(fn, ms, ...args)
    const id: number = poner(() => {
      pendientes.delete(id)
      fn(...args)
    }, ms)
    pendientes.set(id, ms ?? 0)
    return id
  }) as typeof window.setTimeout
  window.clearTimeout = ((id?: number) => {
    if (id !== undefined) pendientes.delete(id)
    quitar(id)
  }) as typeof window.clearTimeout
  // A list of records given as the answer of obtener_cfdis or obtener_canceladas, in the compact
  // form the page asks for, as the native command writes it; CFDIs within the asked days.
  type Registro = Record<string, unknown>
  const COMPARTIDOS = ['tipo', 'estatus', 'serie', 'rfc_emisor', 'nombre_emisor', 'rfc_receptor', 'nombre_receptor', 'uso_cfdi', 'moneda', 'metodo_pago', 'forma_pago', 'lugar_expedicion']
  const PROPIOS = ['uuid', 'fecha', 'fecha_timbrado', 'folio', 'subtotal', 'descuento', 'total', 'tipo_cambio']
  const COMPARTIDOS_CANCELADAS = ['tipo', 'serie', 'rfc_emisor', 'nombre_emisor', 'rfc_receptor', 'nombre_receptor', 'moneda', 'metodo_pago']
  const PROPIOS_CANCELADAS = ['uuid', 'fecha', 'folio', 'subtotal', 'total', 'tipo_cambio']
  function enColumnas(cmd: string, lista: Registro[], args: Record<string, unknown>) {
    const cfdis = cmd === 'obtener_cfdis'
    const [COMPARTIDOS_DE, PROPIOS_DE] = cfdis ? [COMPARTIDOS, PROPIOS] : [COMPARTIDOS_CANCELADAS, PROPIOS_CANCELADAS]
    const desde = (cfdis && (args.fechaInicio as string)) || ''
    const hasta = cfdis && args.fechaFin ? `${args.fechaFin as string}~` : ''
    const filas = lista.filter((c) => (!desde || (c.fecha as string) >= desde) && (!hasta || (c.fecha as string) < hasta))
    const textos: string[] = []
    const lugar = new Map<string, number>()
    const columnas: Record<string, unknown[]> = {}
    for (const k of PROPIOS_DE) columnas[k] = filas.map((c) => c[k] ?? null)
    for (const k of COMPARTIDOS_DE)
      columnas[k] = filas.map((c) => {
        const v = c[k] as string | null | undefined
        if (v === null || v === undefined) return null
        if (!lugar.has(v)) lugar.set(v, textos.push(v) - 1)
        return lugar.get(v)
      })
    return { filas: filas.length, textos, columnas }
  }
  w.__llamadas = []
  // The names of the calls whose answer is still on its way (a call never answered is not there).
  w.__enCamino = []
  w.__respuestas = { 'updater.check': { ok: null }, ...respuestas }
  w.webkit = {
    messageHandlers: {
      corvan: {
        async postMessage(texto: string) {
          if (typeof texto !== 'string') return JSON.stringify({ ok: false, error: 'the message is not text' })
          const m = JSON.parse(texto) as Llamada
          w.__llamadas.push(m)
          let r: Respuesta | undefined = w.__respuestas[m.cmd]
          while (r && 'cola' in r) r = r.cola.length > 1 ? r.cola.shift() : r.cola[0]
          if (!r) return JSON.stringify({ ok: false, error: `Command ${m.cmd} not found` })
          if ('nunca' in r) return new Promise(() => {})
          w.__enCamino.push(m.cmd)
          try {
            if (demoraReal > 0) await w.__demoraReal!(demoraReal)
            const dada = 'simulado' in r ? await w.__simulador!(m.cmd, m.args) : r
            if ('nunca' in dada) return new Promise(() => {})
            if (dada.demora) await new Promise((listo) => setTimeout(listo, dada.demora))
            if ('error' in dada) return JSON.stringify({ ok: false, error: dada.error })
            for (const evento of dada.eventos ?? []) {
              // One event per turn, as they come from the shell; no timer, so a paused clock holds nothing up.
              await Promise.resolve()
              w.__corvanCanal!(m.args.canal as number, evento)
            }
            if (m.args.forma === 'columnas' && Array.isArray(dada.ok))
              return JSON.stringify({ ok: true, value: enColumnas(m.cmd, dada.ok, m.args) })
            return JSON.stringify({ ok: true, value: dada.ok })
          } finally {
            w.__enCamino.splice(w.__enCamino.indexOf(m.cmd), 1)
          }
        },
      },
    },
  }
}
