import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { llamadas, papelDe, respondidas, temporizadorPuesto } from './ayudas'
import { iniciar, type Entorno } from './entorno'
import type { Respuesta } from './puenteSimulado'

let e: Entorno
beforeAll(async () => {
  e = await iniciar()
})
afterAll(async () => {
  await e?.cerrar()
})
afterEach(() => {
  expect(e.errores).toEqual([])
})

const OFERTA = { id: 11, version: '1.4.0', currentVersion: '1.3.1', body: 'Corrige la DIOT\nY más', date: null }
const aviso = (p: Page) => p.locator('[data-prueba="aviso-actualizacion"]')

/** Opens the page with the page's clock under the test's control, once the page has set its wait. */
async function abrirEsperando(respuestas: Record<string, Respuesta> = {}) {
  const p = await e.abrir('/', { respuestas, reloj: true })
  await temporizadorPuesto(p, 3000)
  return p
}

/** The same, with the 3 s gone by. */
async function abrirConReloj(respuestas: Record<string, Respuesta>) {
  const p = await abrirEsperando(respuestas)
  await p.clock.runFor(3000)
  return p
}

describe('AvisoActualizacion in the browser', () => {
  it('shows nothing without an update, and asks only once', async () => {
    const p = await abrirEsperando()
    await p.clock.runFor(2900)
    expect((await llamadas(p)).map((l) => l.cmd)).toEqual([])
    await p.clock.runFor(100)
    await p.clock.runFor(60_000)
    expect((await llamadas(p)).map((l) => l.cmd)).toEqual(['updater.check'])
    await respondidas(p)
    expect(await aviso(p).count()).toBe(0)
    expect(await p.locator('main').boundingBox()).toMatchObject({ y: 0 })
  })

  it('stays hidden with one console warning when the updater cannot reach its server', async () => {
    const avisos: string[] = []
    const p = await abrirEsperando({ 'updater.check': { error: 'error sending request' } })
    p.on('console', (m) => m.type() === 'warning' && avisos.push(m.text()))
    await p.clock.runFor(3000)
    await expect.poll(() => avisos).toEqual(['Update check failed: error sending request'])
    expect(await aviso(p).count()).toBe(0)
  })

  it('offers the update above the main area, downloads with progress and restarts', async () => {
    const p = await abrirConReloj({
      'updater.check': { ok: OFERTA },
      'updater.download_and_install': {
        ok: null,
        eventos: [
          { event: 'Started', data: { contentLength: 1000 } },
          { event: 'Progress', data: { chunkLength: 333 } },
          { event: 'Progress', data: { chunkLength: 667 } },
          { event: 'Finished' },
        ],
      },
      'process.restart': { nunca: true },
    })
    await aviso(p).waitFor()
    expect(await aviso(p).innerText()).toContain('Corvan v1.4.0 disponible — Corrige la DIOT')
    expect(await aviso(p).innerText()).not.toContain('Y más')
    const cajaAviso = (await aviso(p).boundingBox())!
    const cajaMain = (await p.locator('main').boundingBox())!
    expect(cajaMain.y).toBeCloseTo(cajaAviso.y + cajaAviso.height, 0)
    expect(cajaAviso.x).toBe(224)

    await p.getByText('Actualizar ahora').click()
    await p.getByText('Instalando... la app se reiniciará en un momento.').waitFor()
    const l = await llamadas(p)
    expect(l.map((x) => x.cmd)).toEqual(['updater.check', 'updater.download_and_install', 'process.restart'])
    expect(l[1].args).toEqual({ id: 11, canal: expect.any(Number) })
    expect(l[2].args).toEqual({})
  })

  it('shows a refused download with "Reintentar", which checks again', async () => {
    const p = await abrirConReloj({
      'updater.check': { ok: OFERTA },
      'updater.download_and_install': { error: 'the signature does not verify' },
    })
    await p.getByText('Actualizar ahora').click()
    await p.getByText('the signature does not verify').waitFor()
    // The failure reads in red.
    expect(await papelDe(p, await aviso(p).evaluate((d) => getComputedStyle(d).color))).toBe('rojo')
    await p.getByText('Reintentar').click()
    await p.getByText('Actualizar ahora').waitFor()
    expect((await llamadas(p)).map((x) => x.cmd)).toEqual(['updater.check', 'updater.download_and_install', 'updater.check'])
  })

  it('closing hides it for as long as the page lives', async () => {
    const p = await abrirConReloj({ 'updater.check': { ok: OFERTA } })
    await p.getByLabel('Cerrar').click()
    expect(await aviso(p).count()).toBe(0)
    await p.locator('nav a', { hasText: 'Facturas' }).click()
    await p.clock.runFor(10_000)
    expect(await aviso(p).count()).toBe(0)
    // The invoices screen asks for its list; the updater is not asked again.
    expect((await llamadas(p)).map((x) => x.cmd).filter((c) => c.startsWith('updater.'))).toEqual(['updater.check'])
  })
})
