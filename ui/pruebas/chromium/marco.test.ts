import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join, relative } from 'node:path'
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import { DIST, iniciar, type Entorno } from './entorno'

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

const ETIQUETAS = [
  'Inicio',
  'Descarga Masiva',
  'Facturas',
  'Reportes IVA / ISR',
  'Conciliación PPD',
  'Nómina',
  'DIOT',
  'Listas Negras',
  'Exportar Excel',
  'Configuración',
]
const RUTAS = ['/', '/descarga', '/facturas', '/reportes', '/conciliacion', '/nomina', '/diot', '/listas', '/exportar', '/config']

function archivos(dir: string): string[] {
  return readdirSync(dir).flatMap((n) => {
    const r = join(dir, n)
    return statSync(r).isDirectory() ? archivos(r) : [relative(DIST, r)]
  })
}

describe('built assets', () => {
  it('are exactly the page, one bundle, one style sheet, two icons, the three font files the sheet names and the notices', () => {
    const lista = archivos(DIST).sort()
    expect(lista).toHaveLength(10)
    expect(lista).toContain('avisos-terceros.txt')
    expect(lista).toContain('avisos-terceros.json')
    expect(lista.filter((a) => /^assets\/index-[\w-]+\.js$/.test(a))).toHaveLength(1)
    const [hoja] = lista.filter((a) => /^assets\/index-[\w-]+\.css$/.test(a))
    expect(lista).toContain('index.html')
    expect(lista.filter((a) => /^[^/]+\.svg$/.test(a))).toHaveLength(2)
    const fuentes = lista.filter((a) => /^assets\/[\w-]+\.woff2$/.test(a))
    expect(fuentes).toHaveLength(3)
    const css = readFileSync(join(DIST, hoja), 'utf8')
    for (const f of fuentes) expect(css).toContain(`/${f}`)
  })

  it('the entry page names its own bundle and style sheet and holds only the root', async () => {
    const html = readFileSync(join(DIST, 'index.html'), 'utf8')
    const lista = archivos(DIST)
    const js = lista.find((a) => a.endsWith('.js'))!
    const css = lista.find((a) => a.endsWith('.css'))!
    const pagina = await e.abrir('/')
    const forma = await pagina.evaluate(async (texto) => {
      const d = new DOMParser().parseFromString(texto, 'text/html')
      const icono = d.head.querySelector('link[rel="icon"]')
      const guiones = [...d.head.querySelectorAll('script')]
      const hojas = [...d.head.querySelectorAll('link[rel="stylesheet"]')]
      return {
        lang: d.documentElement.lang,
        charset: d.characterSet,
        icono: [icono?.getAttribute('type'), icono?.getAttribute('href')],
        viewport: d.head.querySelector('meta[name="viewport"]')?.getAttribute('content'),
        titulo: d.title,
        guiones: guiones.map((g) => [g.type, g.getAttribute('src'), g.hasAttribute('crossorigin')]),
        hojas: hojas.map((h) => [h.getAttribute('href'), h.hasAttribute('crossorigin')]),
        cuerpo: d.body.innerHTML.trim(),
      }
    }, html)
    expect(forma).toEqual({
      lang: 'es',
      charset: 'UTF-8',
      icono: ['image/svg+xml', forma.icono[1]],
      viewport: 'width=device-width, initial-scale=1.0',
      titulo: 'Corvan',
      guiones: [['module', `/${js}`, true]],
      hojas: [[`/${css}`, true]],
      cuerpo: '<div id="root"></div>',
    })
    expect(archivos(DIST)).toContain(forma.icono[1]!.slice(1))
    expect(html.startsWith('<!doctype html>')).toBe(true)
  })
})

describe('navigation shell', () => {
  const marcados = (p: import('playwright-core').Page) =>
    p.locator('nav a.bg-blue-600').allTextContents()

  it('starts on / with only "Inicio" marked, the links in order and the version line', async () => {
    const p = await e.abrir('/')
    expect(new URL(p.url()).pathname).toBe('/')
    expect(await p.locator('nav a').allTextContents()).toEqual(ETIQUETAS)
    expect(await p.locator('nav a').evaluateAll((as) => as.map((a) => a.getAttribute('href')))).toEqual(RUTAS)
    expect(await marcados(p)).toEqual(['Inicio'])
    expect(await p.locator('aside').getByText(/^Corvan v/).textContent()).toBe('Corvan v1.3.1')
    expect(await p.locator('aside').innerText()).toMatch(/^Corvan\n+Gestor de CFDIs\n/)
    expect(await p.title()).toBe('Corvan')
  })

  it('marks only the current link as the user moves around, without reloading the page', async () => {
    const p = await e.abrir('/')
    await p.evaluate(() => ((window as unknown as { sinRecargar: boolean }).sinRecargar = true))
    for (const [i, etiqueta] of ETIQUETAS.entries()) {
      await p.locator('nav a', { hasText: etiqueta }).click()
      // Each route now draws its screen, so the new mark may land a moment after the click.
      await expect.poll(() => marcados(p)).toEqual([etiqueta])
      expect(new URL(p.url()).pathname).toBe(RUTAS[i])
    }
    expect(await p.evaluate(() => (window as unknown as { sinRecargar?: boolean }).sinRecargar)).toBe(true)
  })

  it('marks the current link in the accent colour and leaves the others slate', async () => {
    const p = await e.abrir('/descarga')
    const fondo = (texto: string) =>
      p.locator('nav a', { hasText: texto }).evaluate((a) => getComputedStyle(a).backgroundColor)
    const color = (texto: string) => p.locator('nav a', { hasText: texto }).evaluate((a) => getComputedStyle(a).color)
    expect(await fondo('Descarga Masiva')).toBe('rgb(100, 145, 16)')
    expect(await color('Descarga Masiva')).toBe('rgb(255, 255, 255)')
    expect(await fondo('Inicio')).toBe('rgba(0, 0, 0, 0)')
    expect(await p.locator('aside span.bg-blue-600').evaluate((s) => getComputedStyle(s).backgroundColor)).toBe(
      'rgb(100, 145, 16)',
    )
    expect(await p.getByText('Corvan', { exact: true }).evaluate((s) => getComputedStyle(s).color)).toBe('rgb(150, 197, 32)')
  })

  it.each([
    ['a path no route has', '/no-existe', []],
    ['a route under another', '/descarga/algo', []],
    ['another case', '/Descarga', []],
  ])('%s shows the sidebar with an empty main area', async (_, ruta, marcas) => {
    const p = await e.abrir(ruta)
    expect(await p.locator('nav a').count()).toBe(10)
    expect(await marcados(p)).toEqual(marcas)
    expect(await p.locator('main').innerHTML()).toBe('')
  })

  it('a reload on a route shows that route again', async () => {
    const p = await e.abrir('/facturas')
    expect(await marcados(p)).toEqual(['Facturas'])
    expect(await p.locator('main h1').innerText()).toBe('Facturas')
  })
})
