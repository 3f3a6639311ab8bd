import { existsSync, mkdirSync, mkdtempSync, rmSync, utimesSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
import { distVigente } from './construir'

describe('the page under test is never older than its sources', () => {
  const carpetas: string[] = []
  afterEach(() => carpetas.splice(0).forEach((c) => rmSync(c, { recursive: true, force: true })))

  const ui = (dist: number | null, fuentes: Record<string, number>) => {
    const raiz = mkdtempSync(join(tmpdir(), 'corvan-dist-'))
    carpetas.push(raiz)
    const escribir = (ruta: string, segundos: number) => {
      const completa = join(raiz, ruta)
      mkdirSync(join(completa, '..'), { recursive: true })
      writeFileSync(completa, 'x')
      utimesSync(completa, segundos, segundos)
    }
    for (const [ruta, t] of Object.entries(fuentes)) escribir(ruta, t)
    if (dist !== null) escribir('dist/index.html', dist)
    // Only the files' own times matter here: the folders are made to look untouched.
    for (const c of ['src', 'src/pantallas', 'public', 'dist']) if (existsSync(join(raiz, c))) utimesSync(join(raiz, c), 1, 1)
    return raiz
  }

  it.each([
    ['no build at all', null, {}, false],
    ['built after every source', 2000, { 'src/pantallas/a.tsx': 1000, 'public/i.svg': 900, 'index.html': 500 }, true],
    ['a screen changed since', 2000, { 'src/pantallas/a.tsx': 3000 }, false],
    ['the package list changed since', 2000, { 'src/pantallas/a.tsx': 1000, 'package-lock.json': 2500 }, false],
    ['only a test changed since', 2000, { 'src/pantallas/a.tsx': 1000, 'src/pantallas/a.test.tsx': 3000 }, true],
  ] as const)('%s', (_, dist, fuentes, vigente) => {
    const raiz = ui(dist, { 'src/main.tsx': 100, 'public/f.svg': 100, ...fuentes })
    expect(distVigente(raiz)).toBe(vigente)
  })
})
