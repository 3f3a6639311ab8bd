import { afterEach, describe, expect, it, vi } from 'vitest'
import { invocar, invocarConCanal } from './puente'

/** A stand-in for the window's `corvan` handler: `responder` gets the parsed message. */
function instalarManejador(responder: (m: { cmd: string; args: Record<string, unknown> }) => unknown) {
  const postMessage = vi.fn(async (texto: string) => responder(JSON.parse(texto)))
  window.webkit = { messageHandlers: { corvan: { postMessage } } }
  return postMessage
}

afterEach(() => {
  delete window.webkit
  delete window.__corvanCanal
})

describe('invocar', () => {
  it('sends the JSON text of {cmd, args} and gives the value with its key order', async () => {
    const post = instalarManejador(() => '{"ok":true,"value":{"rfc":"A","rfc_representante":null,"nombre":"N","zeta":1,"alfa":2}}')
    const r = await invocar<Record<string, unknown>>('validar_fiel', { cerPath: '/c', keyPath: '/k', password: 'p' })
    expect(post).toHaveBeenCalledWith('{"cmd":"validar_fiel","args":{"cerPath":"/c","keyPath":"/k","password":"p"}}')
    expect(Object.keys(r)).toEqual(['rfc', 'rfc_representante', 'nombre', 'zeta', 'alfa'])
  })

  it.each([
    ['null', '{"ok":true,"value":null}', null],
    ['a count', '{"ok":true,"value":42}', 42],
    ['a pair', '{"ok":true,"value":[3,1]}', [3, 1]],
    ['a text', '{"ok":true,"value":"C:/datos"}', 'C:/datos'],
  ])('passes %s through', async (_, texto, valor) => {
    instalarManejador(() => texto)
    await expect(invocar('x')).resolves.toEqual(valor)
  })

  it('sends an empty object for a command without arguments', async () => {
    const post = instalarManejador(() => '{"ok":true,"value":[]}')
    await invocar('obtener_cfdis')
    expect(post).toHaveBeenCalledWith('{"cmd":"obtener_cfdis","args":{}}')
  })

  it('rejects with the error text unchanged', async () => {
    instalarManejador(() => JSON.stringify({ ok: false, error: 'invalid args `uuid` for command `obtener_cfdi_detalle`: x' }))
    await expect(invocar('obtener_cfdi_detalle', { uuid: null })).rejects.toBe(
      'invalid args `uuid` for command `obtener_cfdi_detalle`: x',
    )
  })

  it('rejects with the message when the bridge itself fails', async () => {
    window.webkit = {
      messageHandlers: { corvan: { postMessage: () => Promise.reject(new Error('The page is being closed')) } },
    }
    await expect(invocar('obtener_cfdis')).rejects.toBe('The page is being closed')
  })

  it('rejects with a text when there is no bridge at all', async () => {
    await expect(invocar('obtener_cfdis')).rejects.toBe('El puente con la aplicación no está disponible')
  })
})

describe('invocarConCanal', () => {
  it('routes each event of its own channel, in order, before the answer', async () => {
    const canales: number[] = []
    instalarManejador(({ args }) => {
      const canal = args.canal as number
      canales.push(canal)
      window.__corvanCanal!(canal, { event: 'Started', data: { contentLength: 10 } })
      window.__corvanCanal!(canal + 1000, { event: 'Ajeno' })
      window.__corvanCanal!(canal, { event: 'Finished' })
      return '{"ok":true,"value":null}'
    })
    const a: unknown[] = []
    const b: unknown[] = []
    await invocarConCanal('updater.download_and_install', { id: 3 }, (e) => a.push(e))
    await invocarConCanal('updater.download_and_install', { id: 3 }, (e) => b.push(e))
    expect(canales[0]).not.toBe(canales[1])
    expect(a).toEqual([{ event: 'Started', data: { contentLength: 10 } }, { event: 'Finished' }])
    expect(b).toEqual(a)
  })

  it('stops listening once the call is answered, also on failure', async () => {
    let canal = 0
    instalarManejador(({ args }) => {
      canal = args.canal as number
      return '{"ok":false,"error":"signature verification failed"}'
    })
    const eventos: unknown[] = []
    await expect(invocarConCanal('updater.download_and_install', { id: 1 }, (e) => eventos.push(e))).rejects.toBe(
      'signature verification failed',
    )
    window.__corvanCanal!(canal, { event: 'Finished' })
    expect(eventos).toEqual([])
  })
})
