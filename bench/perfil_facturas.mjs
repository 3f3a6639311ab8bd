#!/usr/bin/env node
// Where the invoices screen spends its time and memory, in Chromium through the DevTools protocol
// (WebKit's window gives no profiler): the built page (ui/dist) served as the shell serves it, its
// bridge answered by corvan-invoke over a seeded data folder, so every reply is the native one.
//
//   node bench/perfil_facturas.mjs DATA_DIR [RFC]
//
// Prints, for entering Facturas, scrolling and a search keystroke: the time, the functions with
// the most self time, the JS heap after a full collection, the allocations by function (sampling
// heap profiler) and the renderer's peak resident memory. Not a test: nothing is checked.
import { createRequire } from 'node:module'
import { createServer } from 'node:http'
import { readFile, stat } from 'node:fs/promises'
import { readFileSync } from 'node:fs'
import { execFile } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, extname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const RAIZ = resolve(dirname(fileURLToPath(import.meta.url)), '..')
const require = createRequire(join(RAIZ, 'ui', 'package.json'))
const { chromium } = require('playwright-core')
const DIST = process.env.CORVAN_DIST ?? join(RAIZ, 'ui', 'dist')
const INVOKE = process.env.CORVAN_INVOKE ?? join(RAIZ, 'build', 'corvan-invoke')
const [datos, RFC = 'TAX010101AB1'] = process.argv.slice(2)
if (!datos) throw new Error('uso: perfil_facturas.mjs DATA_DIR [RFC]')

function invocar(cmd, args) {
  return new Promise((listo) => {
    const hijo = execFile(INVOKE, [cmd, '-'], { env: { ...process.env, XDG_DATA_HOME: datos }, maxBuffer: 1 << 30 }, (err, out) => {
      const texto = out.trim()
      listo(err ? `{"ok":false,"error":${texto || '"falla"'}}` : `{"ok":true,"value":${texto}}`)
    })
    hijo.stdin.end(JSON.stringify(args))
  })
}

const TIPOS = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.woff2': 'font/woff2' }
const servidor = createServer(async (pet, res) => {
  const camino = new URL(pet.url, 'http://x').pathname
  if (camino === '/__invocar') {
    let cuerpo = ''
    for await (const trozo of pet) cuerpo += trozo
    const { cmd, args } = JSON.parse(cuerpo)
    res.writeHead(200, { 'content-type': 'text/plain; charset=utf-8' })
    return res.end(await invocar(cmd, args))
  }
  let ruta = join(DIST, camino)
  try {
    if (!(await stat(ruta)).isFile()) ruta = join(DIST, 'index.html')
  } catch {
    ruta = join(DIST, 'index.html')
  }
  res.writeHead(200, { 'content-type': TIPOS[extname(ruta)] ?? 'application/octet-stream' })
  res.end(await readFile(ruta))
})
await new Promise((r) => servidor.listen(0, '127.0.0.1', r))
const ORIGEN = `http://127.0.0.1:${servidor.address().port}`

// The bridge: every command goes to corvan-invoke; the reply text reaches the page as the shell's does.
function puente() {
  const w = window
  w.webkit = {
    messageHandlers: {
      corvan: {
        async postMessage(texto) {
          const m = JSON.parse(texto)
          if (m.cmd.includes('.')) return '{"ok":true,"value":null}'
          const r = await fetch('/__invocar', { method: 'POST', body: texto })
          return r.text()
        },
      },
    },
  }
}

const perfil = mkdtempSync(join(tmpdir(), 'corvan-perfil-'))
const contexto = await chromium.launchPersistentContext(perfil, {
  executablePath: process.env.CORVAN_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1280, height: 800 },
  args: ['--no-sandbox', '--disable-gpu', '--js-flags=--expose-gc'],
})
const p = await contexto.newPage()
await p.addInitScript(puente)
await p.goto(ORIGEN + '/favicon.svg')
await p.evaluate((rfc) => {
  localStorage.setItem('corvan-fiel-v2', JSON.stringify({ state: { fieles: [], fielActivaId: null, fielInfo: null, cerPath: '', keyPath: '', rfcActivo: rfc }, version: 0 }))
}, RFC)
await p.goto(ORIGEN + '/exportar')
await p.locator('nav a[href="/facturas"]').waitFor()
const cdp = await contexto.newCDPSession(p)
await cdp.send('Performance.enable')
await cdp.send('Profiler.enable')
await cdp.send('HeapProfiler.enable')

const mb = (b) => (b / 1048576).toFixed(0) + ' MB'
async function heap() {
  await cdp.send('HeapProfiler.collectGarbage')
  const m = await cdp.send('Performance.getMetrics')
  return m.metrics.find((x) => x.name === 'JSHeapUsedSize').value
}

function pidsRenderer() {
  const salida = require('node:child_process').execSync('ps -eo pid,args').toString()
  return salida.split('\n').filter((l) => l.includes('--type=renderer') && l.includes(perfil)).map((l) => parseInt(l))
}
function picoRenderer() {
  let pico = 0
  for (const pid of pidsRenderer()) {
    try {
      const linea = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmHWM'))
      pico = Math.max(pico, parseInt(linea.split(/\s+/)[1]) * 1024)
    } catch {}
  }
  return pico
}

// Self time by function over a CPU profile, largest first.
function resumenCpu(perfilCpu, n = 8) {
  const porNodo = new Map(perfilCpu.nodes.map((x) => [x.id, x]))
  const tiempo = new Map()
  const dt = perfilCpu.timeDeltas
  for (let i = 0; i < perfilCpu.samples.length; i++) {
    const nodo = porNodo.get(perfilCpu.samples[i])
    const f = nodo.callFrame
    const clave = `${f.functionName || '(anónima)'} ${f.url ? f.url.split('/').pop() + ':' + (f.lineNumber + 1) : ''}`.trim()
    tiempo.set(clave, (tiempo.get(clave) ?? 0) + (dt[i] ?? 0))
  }
  const total = [...tiempo.values()].reduce((a, b) => a + b, 0)
  return { total: total / 1000, arriba: [...tiempo].sort((a, b) => b[1] - a[1]).slice(0, n).map(([k, v]) => `${(v / 1000).toFixed(0).padStart(6)} ms  ${k}`) }
}

function resumenHeap(perfilHeap, n = 8) {
  const porFuncion = new Map()
  const recorrer = (nodo) => {
    const f = nodo.callFrame
    const clave = `${f.functionName || '(anónima)'} ${f.url ? f.url.split('/').pop() + ':' + (f.lineNumber + 1) : ''}`.trim()
    porFuncion.set(clave, (porFuncion.get(clave) ?? 0) + nodo.selfSize)
    for (const h of nodo.children) recorrer(h)
  }
  recorrer(perfilHeap.head)
  return [...porFuncion].sort((a, b) => b[1] - a[1]).slice(0, n).map(([k, v]) => `${mb(v).padStart(7)}  ${k}`)
}

// The renderer's own work on the main thread from a trace: time per event name (style, layout,
// paint, script, collections), counting only events that are not inside another one.
let eventos = []
cdp.on('Tracing.dataCollected', (d) => eventos.push(...d.value))
function resumenTraza(n = 10) {
  const hilo = eventos.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain')
  const propios = eventos.filter((e) => hilo && e.tid === hilo.tid && e.pid === hilo.pid && e.ph === 'X' && e.dur).sort((a, b) => a.ts - b.ts)
  const porNombre = new Map()
  let fin = 0
  for (const e of propios) {
    if (e.ts < fin) continue // inside an event already counted
    fin = e.ts + e.dur
    porNombre.set(e.name, (porNombre.get(e.name) ?? 0) + e.dur)
  }
  return [...porNombre].sort((a, b) => b[1] - a[1]).slice(0, n).map(([k, v]) => `${(v / 1000).toFixed(0).padStart(6)} ms  ${k}`)
}
// Time per event name including nested ones, for the kinds that matter (layout, style, paint, GC).
function resumenAnidado() {
  const hilo = eventos.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain')
  const porNombre = new Map()
  for (const e of eventos)
    if (hilo && e.tid === hilo.tid && e.ph === 'X' && e.dur && /^(Layout|UpdateLayoutTree|Paint|PrePaint|MinorGC|MajorGC|V8.GC_MARK_COMPACTOR|FunctionCall|ParseHTML|Layerize|HitTest|ScheduleStyleRecalculation|v8.run)$/.test(e.name))
      porNombre.set(e.name, (porNombre.get(e.name) ?? 0) + e.dur)
  return [...porNombre].sort((a, b) => b[1] - a[1]).map(([k, v]) => `${k} ${(v / 1000).toFixed(0)} ms`).join(', ')
}

async function medir(nombre, accion) {
  eventos = []
  await cdp.send('Tracing.start', { categories: 'devtools.timeline,disabled-by-default-devtools.timeline,v8,v8.gc,blink', transferMode: 'ReportEvents' })
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 })
  await cdp.send('Profiler.start')
  await cdp.send('HeapProfiler.startSampling', { samplingInterval: 16384 })
  const t0 = Date.now()
  const extra = await accion()
  const ms = Date.now() - t0
  const { profile } = await cdp.send('Profiler.stop')
  const { profile: ph } = await cdp.send('HeapProfiler.stopSampling')
  const completa = new Promise((r) => cdp.once('Tracing.tracingComplete', r))
  await cdp.send('Tracing.end')
  await completa
  const cpu = resumenCpu(profile)
  console.log(`\n== ${nombre}: ${ms} ms${extra ? ' ' + extra : ''}; sampled CPU ${cpu.total.toFixed(0)} ms`)
  console.log('  self time:\n    ' + cpu.arriba.join('\n    '))
  console.log('  renderer main thread, outermost events:\n    ' + resumenTraza().join('\n    '))
  console.log('  of which: ' + resumenAnidado())
  console.log('  allocations still live at the end (sampled):\n    ' + resumenHeap(ph).join('\n    '))
  console.log(`  JS heap after a full GC: ${mb(await heap())}; renderer peak resident (VmHWM): ${mb(picoRenderer())}`)
}

console.log(`JS heap before Facturas: ${mb(await heap())}`)
await medir('Facturas, sidebar click -> first rows', async () => {
  await p.locator('nav a[href="/facturas"]').click()
  await p.locator('tr[data-uuid]').first().waitFor({ timeout: 120_000 })
  return `[${await p.locator('[data-prueba="subtitulo"]').innerText()}]`
})

await medir('scrolling 200 frames of 120 px, then 200 jumps to the bottom', async () => {
  const r = await p.evaluate(async () => {
    const caja = document.querySelector('[data-prueba="caja-facturas"]')
    const huecos = []
    for (const [n, paso] of [[200, 120], [200, Math.ceil(caja.scrollHeight / 200)]]) {
      caja.scrollTop = 0
      let antes = await new Promise(requestAnimationFrame)
      for (let i = 0; i < n; i++) {
        caja.scrollTop += paso
        const ahora = await new Promise(requestAnimationFrame)
        huecos.push(ahora - antes)
        antes = ahora
      }
    }
    huecos.sort((a, b) => a - b)
    return `longest frame ${huecos.at(-1).toFixed(0)} ms, p95 ${huecos[Math.floor(huecos.length * 0.95)].toFixed(0)} ms`
  })
  return r
})

await medir('search keystrokes s, e, r, 3 x Backspace', async () => {
  const campo = p.locator('input[aria-label="Buscar"]')
  await campo.focus()
  const tiempos = []
  for (const tecla of ['s', 'e', 'r', 'Backspace', 'Backspace', 'Backspace']) {
    await p.evaluate(() => {
      window.__t = null
      document.querySelector('input[aria-label="Buscar"]').addEventListener('keydown', (e) => {
        const t0 = e.timeStamp
        setTimeout(() => requestAnimationFrame(() => setTimeout(() => (window.__t = performance.now() - t0), 0)), 0)
      }, { once: true })
    })
    await p.keyboard.press(tecla)
    await p.waitForFunction(() => window.__t !== null)
    tiempos.push(await p.evaluate(() => window.__t))
  }
  return tiempos.map((t) => t.toFixed(0)).join(' ') + ' ms'
})

await contexto.close()
servidor.close()
rmSync(perfil, { recursive: true, force: true })
