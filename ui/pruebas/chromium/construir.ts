// Before any browser test: the page under test is the page of the sources as they are. When
// ui/dist is missing or older than any file it is built from, it is built again first, so a bare
// `npx vitest run` can never test an old page.
import { readdirSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { build } from 'vite'

const UI = fileURLToPath(new URL('../..', import.meta.url))
const FUENTES = ['src', 'public', 'index.html', 'package.json', 'package-lock.json', 'vite.config.ts', 'avisosTerceros.ts', 'tsconfig.json']

/** The newest modification time under a file or folder (test files do not go into the page). */
export function masReciente(ruta: string): number {
  const s = statSync(ruta, { throwIfNoEntry: false })
  if (!s) return 0
  if (!s.isDirectory()) return /\.test\.tsx?$/.test(ruta) ? 0 : s.mtimeMs
  return readdirSync(ruta).reduce((m, n) => Math.max(m, masReciente(join(ruta, n))), s.mtimeMs)
}

export function distVigente(ui = UI): boolean {
  const construida = statSync(join(ui, 'dist', 'index.html'), { throwIfNoEntry: false })
  if (!construida) return false
  return FUENTES.every((f) => masReciente(join(ui, f)) <= construida.mtimeMs)
}

export default async function construirSiHaceFalta() {
  if (distVigente()) return
  // The same build as `npm run build` without its type check, which `scripts/test-ui` runs anyway.
  // Vitest runs with NODE_ENV "test", which would give React's development build (strict mode
  // running every effect twice): the page under test must be the production page.
  const antes = process.env.NODE_ENV
  process.env.NODE_ENV = 'production'
  try {
    await build({ root: UI, configFile: join(UI, 'vite.config.ts'), mode: 'production', logLevel: 'warn' })
  } finally {
    process.env.NODE_ENV = antes
  }
  if (!distVigente()) throw new Error('ui/dist sigue siendo más vieja que sus fuentes después de construirla')
}
