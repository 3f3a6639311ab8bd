// What the screens' browser tests share: the calls the stub bridge recorded and the files written.
import { expect } from 'vitest'
import type { Locator, Page } from 'playwright-core'
import type { Celda, ColumnaLibro } from '../../src/lib/libro'
import { PERSONA } from './datos'
import type { Entorno } from './entorno'
import type { Respuesta } from './puenteSimulado'

export type Llamada = { cmd: string; args: Record<string, unknown> }

export const llamadas = (p: Page) => p.evaluate(() => (window as unknown as { __llamadas: Llamada[] }).__llamadas)

/** The arguments of every call of one command, in order. */
export const argsDe = async (p: Page, cmd: string) => (await llamadas(p)).filter((l) => l.cmd === cmd).map((l) => l.args)

/** The files the page wrote through the file-system plug-in: path and bytes. */
export async function escritos(p: Page): Promise<{ path: string; bytes: Buffer }[]> {
  return (await argsDe(p, 'fs.write_file')).map((a) => ({ path: a.path as string, bytes: Buffer.from(a.data as string, 'base64') }))
}

export interface LibroGuardado {
  ruta: string
  hojas: { nombre: string; columnas: ColumnaLibro[]; filas: Celda[][] }[]
}

/** The workbooks the page handed to the native writer, in order: path and sheets. */
export const librosGuardados = async (p: Page) => (await argsDe(p, 'guardar_libro')) as unknown as LibroGuardado[]

/** Every sheet of a workbook handed over, as its header row followed by its rows, by sheet name. */
export const tablas = (l: LibroGuardado): Record<string, Celda[][]> =>
  Object.fromEntries(l.hojas.map((h) => [h.nombre, [h.columnas.map((c) => c.titulo), ...h.filas]]))

/** Lets the answers of calls already made land. */
export const calma = (p: Page) => p.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(null))))

/**
 * Waits until every answer the stub bridge was asked for has been handed to the page (those
 * delayed on purpose too) and the page has drawn what came of them: what a test checks after a
 * late answer, it checks once that answer is in, however slow the machine.
 */
export async function respondidas(p: Page) {
  await expect.poll(() => p.evaluate(() => (window as unknown as { __enCamino: string[] }).__enCamino)).toEqual([])
  // Then two turns of the page's own task queue, where React renders, and which a stopped clock
  // does not hold up as it holds up frames and timers.
  for (let i = 0; i < 2; i++)
    await p.evaluate(
      () =>
        new Promise((listo) => {
          const canal = new MessageChannel()
          canal.port1.onmessage = () => listo(null)
          canal.port2.postMessage(null)
        }),
    )
}

/**
 * Waits until the page holds a pending timer of `ms` milliseconds: the test then moves the page's
 * clock knowing the timer that move is meant to fire is set, however late the page got to it.
 */
export const temporizadorPuesto = (p: Page, ms: number) =>
  expect
    .poll(() => p.evaluate(() => [...(window as unknown as { __temporizadores: Map<number, number> }).__temporizadores.values()]))
    .toContain(ms)

/** Waits until the screen of `ruta` is drawn: the sidebar marks its link in the same update. */
export const enPantalla = (p: Page, ruta: string) => p.locator(`nav a[href="${ruta}"][aria-current="page"]`).waitFor()

/** The text of an element with its line breaks collapsed: paragraphs and lines read alike. */
export const texto = async (l: Locator) => (await l.innerText()).replace(/\n+/g, '\n').trim()

/** The cells of a table row, each with its lines joined by one line feed. */
export const celdas = async (fila: Locator) =>
  (await fila.locator('td').allInnerTexts()).map((t) => t.replace(/\s*\n\s*/g, '\n').trim())

export type Papel = 'rojo' | 'ambar' | 'verde' | 'acento' | 'gris' | 'otro'

/**
 * The role a CSS colour plays on the page, from its hue, so that a test says "red" rather than
 * the exact shade a Tailwind release happens to define. The page converts the colour (oklch
 * included) to sRGB on a canvas.
 */
export async function papelDe(p: Page, color: string): Promise<Papel> {
  const [r, g, b] = await p.evaluate((c) => {
    const x = document.createElement('canvas').getContext('2d')!
    x.fillStyle = c
    x.fillRect(0, 0, 1, 1)
    return [...x.getImageData(0, 0, 1, 1).data.slice(0, 3)]
  }, color)
  const max = Math.max(r, g, b)
  const min = Math.min(r, g, b)
  if (max - min < 40) return 'gris'
  const d = max - min
  const h = max === r ? (((g - b) / d) % 6) * 60 : max === g ? ((b - r) / d + 2) * 60 : ((r - g) / d + 4) * 60
  const tono = (h + 360) % 360
  if (tono < 20 || tono >= 330) return 'rojo'
  if (tono < 55) return 'ambar'
  if (tono < 100) return 'acento'
  if (tono < 170) return 'verde'
  return 'otro'
}

/** The download screen with a stored e.firma, its password typed and validated. */
export async function descargaValidada(e: Entorno, almacenado: unknown, respuestas: Record<string, Respuesta> = {}, reloj = false) {
  const p = await e.abrir('/descarga', {
    almacen: almacenado,
    reloj,
    respuestas: {
      validar_fiel: { ok: PERSONA.fielInfo },
      obtener_solicitud_pendiente: { ok: null },
      obtener_historial_solicitudes: { ok: [] },
      ...respuestas,
    },
  })
  await p.getByLabel('Contraseña de clave privada').fill('secreta')
  await p.getByRole('button', { name: 'Validar', exact: true }).click()
  await p.getByRole('button', { name: 'Validada' }).waitFor()
  return p
}
