// Debian's Chromium, driven by playwright-core, against the built page with a stubbed bridge.
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, afterEach, beforeAll, expect } from 'vitest'
import { chromium, type BrowserContext, type Page } from 'playwright-core'
import { guionPuenteSimulado, type Respuesta, type Simulador } from './puenteSimulado'
import { servir, type Servidor } from './servidor'

export const DIST = fileURLToPath(new URL('../../dist', import.meta.url))
const CHROMIUM = process.env.CORVAN_CHROMIUM ?? '/usr/bin/chromium'

/**
 * `CORVAN_PRUEBA_DEMORA_PUENTE=400` holds back every answer of the stand-in bridge 400 ms of real
 * time, as a busy machine holds back the shell's: a test that moves the page's clock before the
 * page has set its timer, or reads the screen before an answer landed, then fails every time.
 */
export const DEMORA_PUENTE = demoraDelEntorno(process.env.CORVAN_PRUEBA_DEMORA_PUENTE)

function demoraDelEntorno(texto: string | undefined): number {
  if (!texto) return 0
  const ms = Number(texto)
  if (!Number.isInteger(ms) || ms < 0) throw new Error(`CORVAN_PRUEBA_DEMORA_PUENTE: se esperaban milisegundos, no "${texto}"`)
  return ms
}

export interface Entorno {
  url(ruta?: string): string
  /** A fresh page on `ruta` with empty local storage, or with the given e.firma store item. */
  abrir(
    ruta?: string,
    opciones?: { almacen?: unknown; respuestas?: Record<string, Respuesta>; reloj?: boolean; simulador?: Simulador },
  ): Promise<Page>
  /** Uncaught errors of the pages opened since the last `abrir`. */
  errores: string[]
  cerrar(): Promise<void>
}

export async function iniciar(): Promise<Entorno> {
  const servidor: Servidor = await servir(DIST)
  const perfil = mkdtempSync(join(tmpdir(), 'corvan-chromium-'))
  const contexto: BrowserContext = await chromium.launchPersistentContext(perfil, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1280, height: 800 },
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  })
  contexto.setDefaultTimeout(30000)
  // Opening the page parses a bundle of most of a megabyte; on a machine busy with other builds
  // that alone can take longer than a step of a test is given.
  contexto.setDefaultNavigationTimeout(60000)
  // Nothing but our own server is ever reached.
  await contexto.route(/^(?!http:\/\/127\.0\.0\.1:)/, (r) => r.abort())

  const url = (ruta = '/') => servidor.url + ruta
  const errores: string[] = []
  return {
    url,
    errores,
    async abrir(ruta = '/', opciones = {}) {
      const pagina = await contexto.newPage()
      errores.length = 0
      pagina.on('pageerror', (e) => errores.push(String(e)))
      // The page's clock stands still until the test moves it.
      if (opciones.reloj) {
        // Installed, the clock runs on from `inicio` until it is paused a little later, before the
        // page's own script has set any timer. It is installed before the stand-in's script is
        // added, so that script runs after it in every document and sees the clock's timers.
        const inicio = new Date('2025-06-15T10:00:00-06:00')
        await pagina.clock.install({ time: inicio })
        await pagina.clock.pauseAt(new Date(inicio.getTime() + 60_000))
      }
      if (opciones.simulador) await pagina.exposeFunction('__simulador', opciones.simulador)
      if (DEMORA_PUENTE > 0)
        await pagina.exposeFunction('__demoraReal', (ms: number) => new Promise<void>((listo) => setTimeout(listo, ms)))
      await pagina.addInitScript(guionPuenteSimulado, { respuestas: opciones.respuestas ?? {}, demoraReal: DEMORA_PUENTE })
      await pagina.goto(url('/favicon.svg'))
      await pagina.evaluate((item) => {
        localStorage.clear()
        if (item !== undefined) localStorage.setItem('corvan-fiel-v2', JSON.stringify(item))
      }, opciones.almacen)
      await pagina.goto(url(ruta))
      await pagina.locator('aside').waitFor()
      return pagina
    },
    async cerrar() {
      await contexto.close()
      await servidor.cerrar()
      rmSync(perfil, { recursive: true, force: true })
    },
  }
}

/**
 * One browser for the tests of a file: started before them, closed after them, and after each
 * test no uncaught error of its pages. Call it at the top of a test file; the function gives the
 * running environment.
 */
export function usarEntorno(): () => Entorno {
  let e: Entorno | undefined
  beforeAll(async () => {
    e = await iniciar()
  })
  afterAll(async () => {
    await e?.cerrar()
  })
  afterEach(() => {
    expect(e?.errores).toEqual([])
  })
  return () => e!
}
