import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { almacen, EMPRESA, entrada, PERSONA } from './datos'
import { enPantalla } from './ayudas'
import { iniciar, type Entorno } from './entorno'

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

const boton = (p: Page) => p.locator('[data-prueba="selector-fiel"] > button')
const lista = (p: Page) => p.locator('[data-prueba="lista-fieles"]')
const filas = (p: Page) => p.locator('[data-prueba="fila-fiel"]')
const guardado = (p: Page) =>
  p.evaluate(() => JSON.parse(localStorage.getItem('corvan-fiel-v2') ?? 'null'))
const estadoHistoria = (p: Page) =>
  p.evaluate(() => (history.state as { usr?: unknown } | null)?.usr ?? null)

describe('SelectorFiel', () => {
  it('without e.firmas: "Sin FIEL activa", and the list holds the note and the add button only', async () => {
    const p = await e.abrir('/')
    expect(await boton(p).innerText()).toBe('Sin FIEL activa')
    expect(await lista(p).count()).toBe(0)
    await boton(p).click()
    expect((await lista(p).innerText()).replace(/\n+/g, '\n')).toBe('No hay FIELs guardadas.\nAgregar / cargar FIEL')
    expect(await lista(p).getByRole('button').count()).toBe(1)
    await boton(p).click()
    expect(await lista(p).count()).toBe(0)
  })

  it('with one e.firma: its type, RFC and name, no count badge and no delete button', async () => {
    const p = await e.abrir('/', { almacen: almacen([PERSONA], PERSONA) })
    expect(await boton(p).innerText()).toBe('Persona Física\nPEGJ800101XY2\nJuana Pérez García')
    expect(await p.locator('[data-prueba="contador-fieles"]').count()).toBe(0)
    expect(await boton(p).locator('svg.lucide-user').count()).toBe(1)
    expect(await boton(p).locator('span.bg-blue-700').count()).toBe(1)
    expect(await boton(p).locator('[title="Juana Pérez García"]').count()).toBe(1)
    await boton(p).click()
    expect(await filas(p).count()).toBe(1)
    expect(await p.getByTitle('Eliminar FIEL').count()).toBe(0)
    expect(await filas(p).first().locator('svg.lucide-check').count()).toBe(1)
  })

  it('with two: the badge shows 2, each row can be deleted, a click on a row activates it and closes the list', async () => {
    const p = await e.abrir('/', { almacen: almacen([EMPRESA, PERSONA], EMPRESA) })
    expect(await p.locator('[data-prueba="contador-fieles"]').innerText()).toBe('2')
    expect(await boton(p).innerText()).toMatch(/^Persona Moral\n2\nEMP010101AB1\nEmpresa Ejemplo SA de CV$/)
    expect(await boton(p).locator('svg.lucide-building-2').count()).toBe(1)
    await boton(p).click()
    expect(await filas(p).allInnerTexts()).toEqual([
      'EMP010101AB1\nEmpresa Ejemplo SA de CV',
      'PEGJ800101XY2\nJuana Pérez García',
    ])
    expect(await p.getByTitle('Eliminar FIEL').count()).toBe(2)
    expect(await filas(p).nth(0).locator('svg.lucide-check').count()).toBe(1)
    expect(await filas(p).nth(1).locator('svg.lucide-check').count()).toBe(0)

    await filas(p).nth(1).click()
    expect(await lista(p).count()).toBe(0)
    expect(await boton(p).innerText()).toMatch(/^Persona Física\n2\nPEGJ800101XY2\nJuana Pérez García$/)
    const item = await guardado(p)
    expect([item.state.fielActivaId, item.state.rfcActivo, item.state.cerPath]).toEqual([
      'id-persona',
      'PEGJ800101XY2',
      PERSONA.cerPath,
    ])
  })

  it('deleting the active entry makes the first remaining one active at once and keeps the list open', async () => {
    const OTRA = entrada('id-otra', 'OTR010101AA3', 'Otra Persona')
    const p = await e.abrir('/', { almacen: almacen([EMPRESA, PERSONA, OTRA], OTRA) })
    await boton(p).click()
    await filas(p).nth(2).hover()
    await filas(p).nth(2).getByTitle('Eliminar FIEL').click()
    expect(await lista(p).isVisible()).toBe(true)
    expect(await filas(p).count()).toBe(2)
    expect(await boton(p).innerText()).toMatch(/^Persona Moral\n2\nEMP010101AB1\n/)
    expect(await filas(p).nth(0).locator('svg.lucide-check').count()).toBe(1)

    // Down to one: the badge and the delete buttons go.
    await filas(p).nth(1).hover()
    await filas(p).nth(1).getByTitle('Eliminar FIEL').click()
    expect(await filas(p).count()).toBe(1)
    expect(await p.getByTitle('Eliminar FIEL').count()).toBe(0)
    expect(await p.locator('[data-prueba="contador-fieles"]').count()).toBe(0)

    // What was stored survives a reload.
    await p.reload()
    expect(await boton(p).innerText()).toBe('Persona Moral\nEMP010101AB1\nEmpresa Ejemplo SA de CV')
    expect((await guardado(p)).state.fieles.map((f: { id: string }) => f.id)).toEqual(['id-empresa'])
  })

  it('shows a changed rfcActivo with the active e.firma type and name', async () => {
    const p = await e.abrir('/', { almacen: almacen([EMPRESA, PERSONA], EMPRESA, 'REPR800101AB9') })
    expect(await boton(p).innerText()).toMatch(/^Persona Moral\n2\nREPR800101AB9\nEmpresa Ejemplo SA de CV$/)
  })

  it('closes on a press in the navigation or the main area, not on one inside the list', async () => {
    const p = await e.abrir('/', { almacen: almacen([EMPRESA, PERSONA], EMPRESA) })
    await boton(p).click()
    // A press on a delete button stays inside: the list stays open.
    await filas(p).nth(1).hover()
    await p.getByTitle('Eliminar FIEL').nth(1).click()
    expect(await lista(p).isVisible()).toBe(true)
    for (const donde of ['main', 'nav']) {
      await p.goto(e.url('/'))
      await boton(p).click()
      expect(await lista(p).isVisible()).toBe(true)
      const caja = (await p.locator(donde).boundingBox())!
      await p.mouse.move(caja.x + caja.width - 5, caja.y + caja.height - 5)
      await p.mouse.down()
      expect(await lista(p).count(), donde).toBe(0)
      await p.mouse.up()
    }
  })

  it('"Agregar / cargar FIEL" opens /descarga in adding mode, also from /descarga itself', async () => {
    const p = await e.abrir('/facturas', { almacen: almacen([PERSONA], PERSONA) })
    await boton(p).click()
    await p.getByText('Agregar / cargar FIEL').click()
    await enPantalla(p, '/descarga')
    expect(new URL(p.url()).pathname).toBe('/descarga')
    expect(await estadoHistoria(p)).toEqual({ agregarFiel: true })
    expect(await lista(p).count()).toBe(0)
    await expect.poll(() => p.locator('nav a.bg-blue-600').allTextContents()).toEqual(['Descarga Masiva'])

    // From the download screen itself: a new history entry with the same state.
    await p.locator('nav a', { hasText: 'Descarga Masiva' }).click()
    expect(await estadoHistoria(p)).toBeNull()
    await boton(p).click()
    await p.getByText('Agregar / cargar FIEL').click()
    await enPantalla(p, '/descarga')
    expect(new URL(p.url()).pathname).toBe('/descarga')
    expect(await estadoHistoria(p)).toEqual({ agregarFiel: true })
  })

  it('keeps its state and the sidebar when the route changes', async () => {
    const p = await e.abrir('/', { almacen: almacen([EMPRESA, PERSONA], EMPRESA) })
    await boton(p).click()
    // A click from script, with no mouse press, so only the route changes.
    await p.locator('nav a', { hasText: 'DIOT' }).evaluate((a) => (a as HTMLElement).click())
    await enPantalla(p, '/diot')
    expect(new URL(p.url()).pathname).toBe('/diot')
    expect(await lista(p).isVisible()).toBe(true)
  })
})
