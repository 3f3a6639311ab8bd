// The notices of everything the page carries from others. The licences of the npm packages and
// fonts bundled into the page ask for their notices to travel with the program, so the build
// writes them beside the page: the executable embeds them with it, and the Debian package installs
// them and names each component in its copyright file.
//
// What is bundled is read from the build itself, never from a list kept by hand: the scripts are
// the packages whose code ends up in the bundle (rollup-plugin-license, which skips modules that
// tree-shaking dropped), and the fonts are the packages whose files the style sheet ships.
import { existsSync, readdirSync, readFileSync } from 'node:fs'
import { dirname, join, relative, resolve, sep } from 'node:path'
import license, { type Dependency } from 'rollup-plugin-license'
import type { Plugin } from 'vite'

/** The notices as people read them. */
export const AVISOS_TEXTO = 'avisos-terceros.txt'
/** The same components for tools: the Debian package's copyright file is written from it. */
export const AVISOS_JSON = 'avisos-terceros.json'

export interface Componente {
  nombre: string
  version: string
  /** SPDX expression from the package's own manifest. */
  licencia: string
  /** The copyright lines of its licence text (its author when the text names nobody). */
  copyright: string[]
  origen: string | null
  /** The package's folder relative to ui/, where its files sit in the source tree. */
  carpeta: string
  texto: string
  aviso: string | null
}

const ARCHIVO_LICENCIA = /^(licen[cs]e|copying)(\.(md|txt))?$/i
const ARCHIVO_AVISO = /^notice(\.(md|txt))?$/i

function leerPrimero(carpeta: string, patron: RegExp): string | null {
  const nombre = readdirSync(carpeta).sort().find((n) => patron.test(n))
  return nombre ? readFileSync(join(carpeta, nombre), 'utf8').trim() : null
}

/** The copyright notices of a licence text, one each, without the templates' blanks. */
export function lineasCopyright(texto: string): string[] {
  const lineas = texto
    .split(/\r?\n/)
    .map((l) => l.trim().replace(/\s+/g, ' '))
    // Some fonts' licences run the notice of each of their files together on one line
    // ("Copyright 2016 … Inter-Italic[opsz,wght].ttf: Copyright 2016 …"): one notice a line.
    .flatMap((l) => l.split(/ (?=[^\s:]+\.\w+: Copyright )/))
    // "Copyright" followed by a year or a sign, after the name of the file it covers if any: the
    // licence's own wording ("copyright notice", "Copyright [yyyy] [name of copyright owner]")
    // does not name anyone.
    .filter((l) => /^([^\s:]+\.\w+: )?(Copyright (\([cC]\) |© )?\d{4}|Copyright (\([cC]\)|©) \S|©\s*\d{4})/.test(l))
  return [...new Set(lineas)]
}

function nombreAutor(autor: unknown): string | null {
  if (typeof autor === 'string') return autor.replace(/\s*[<(].*$/, '').trim() || null
  if (autor && typeof autor === 'object' && 'name' in autor && typeof autor.name === 'string') return autor.name
  return null
}

function direccion(repositorio: unknown, inicio: unknown): string | null {
  if (typeof inicio === 'string' && inicio) return inicio
  const url = typeof repositorio === 'string' ? repositorio : (repositorio as { url?: string } | null)?.url
  return url ? url.replace(/^git\+/, '').replace(/\.git$/, '') : null
}

function componente(
  raiz: string,
  carpeta: string,
  manifiesto: Record<string, unknown>,
  texto: string | null,
  aviso: string | null,
): Componente {
  const nombre = String(manifiesto.name)
  texto = texto?.trim() || null
  if (!texto) throw new Error(`${nombre}: the package ships no licence text to pass on`)
  const licencia = typeof manifiesto.license === 'string' ? manifiesto.license : null
  if (!licencia) throw new Error(`${nombre}: the package names no licence`)
  const autor = nombreAutor(manifiesto.author)
  const copyright = lineasCopyright(texto)
  return {
    nombre,
    version: String(manifiesto.version),
    licencia,
    copyright: copyright.length ? copyright : [autor ? `Copyright ${autor}` : `The authors of ${nombre}`],
    origen: direccion(manifiesto.repository, manifiesto.homepage),
    carpeta: relative(raiz, carpeta).split(sep).join('/'),
    texto,
    aviso,
  }
}

/** The package a file inside node_modules belongs to: the nearest folder with a named manifest. */
function paqueteDe(archivo: string): string | null {
  let carpeta = dirname(archivo)
  while (carpeta.includes(`${sep}node_modules${sep}`)) {
    const manifiesto = join(carpeta, 'package.json')
    if (existsSync(manifiesto) && JSON.parse(readFileSync(manifiesto, 'utf8')).name) return carpeta
    carpeta = dirname(carpeta)
  }
  return null
}

/** A bundled package's folder and manifest: rollup-plugin-license reports the manifest alone. */
function instalado(raiz: string, d: Dependency): [string, Record<string, unknown>] {
  const carpeta = join(raiz, 'node_modules', ...String(d.name).split('/'))
  const manifiesto = JSON.parse(readFileSync(join(carpeta, 'package.json'), 'utf8'))
  // npm installs flat whatever it can; a bundled copy nested elsewhere would need its own folder.
  if (manifiesto.version !== d.version) throw new Error(`${d.name} ${d.version} is bundled but ${carpeta} holds ${manifiesto.version}`)
  return [carpeta, manifiesto]
}

export function textoAvisos(componentes: Componente[]): string {
  const raya = '='.repeat(78)
  const partes = [
    'Avisos de terceros de Corvan',
    '',
    'Corvan incluye los componentes siguientes, cada uno bajo su propia licencia. Sus avisos y',
    'licencias van aquí tal como los publican sus autores.',
    '',
    ...componentes.map((c) => `  ${c.nombre} ${c.version} (${c.licencia})`),
  ]
  for (const c of componentes) {
    partes.push('', raya, `${c.nombre} ${c.version}`, `Licencia: ${c.licencia}`)
    if (c.origen) partes.push(`Origen: ${c.origen}`)
    partes.push(raya, '', c.texto)
    if (c.aviso) partes.push('', c.aviso)
  }
  return partes.join('\n') + '\n'
}

/** The plug-ins that write the notices into the build output (production builds only). */
export function avisosTerceros(raiz: string): Plugin[] {
  let dependencias: Dependency[] = []
  const recolector = license({
    cwd: raiz,
    thirdParty: (lista) => {
      dependencias = lista
    },
  }) as Plugin
  return [
    { ...recolector, apply: 'build' },
    {
      name: 'corvan-avisos-terceros',
      apply: 'build',
      // After the collector above, which hands over its list in its own generateBundle.
      enforce: 'post',
      generateBundle(_, bundle) {
        const componentes = new Map<string, Componente>()
        for (const d of dependencias) {
          const [carpeta, manifiesto] = instalado(raiz, d)
          componentes.set(d.name!, componente(raiz, carpeta, manifiesto, d.licenseText, d.noticeText))
        }
        for (const salida of Object.values(bundle)) {
          if (salida.type !== 'asset') continue
          for (const original of salida.originalFileNames ?? []) {
            const carpeta = paqueteDe(resolve(raiz, original))
            if (!carpeta) continue
            const manifiesto = JSON.parse(readFileSync(join(carpeta, 'package.json'), 'utf8'))
            if (componentes.has(manifiesto.name)) continue
            componentes.set(
              manifiesto.name,
              componente(raiz, carpeta, manifiesto, leerPrimero(carpeta, ARCHIVO_LICENCIA), leerPrimero(carpeta, ARCHIVO_AVISO)),
            )
          }
        }
        const lista = [...componentes.values()].sort((a, b) => (a.nombre < b.nombre ? -1 : a.nombre > b.nombre ? 1 : 0))
        if (!lista.length) this.error('no third-party component found in the bundle')
        this.emitFile({ type: 'asset', fileName: AVISOS_TEXTO, source: textoAvisos(lista) })
        this.emitFile({ type: 'asset', fileName: AVISOS_JSON, source: JSON.stringify(lista, null, 2) + '\n' })
      },
    },
  ]
}
