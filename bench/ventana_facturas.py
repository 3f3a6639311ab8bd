#!/usr/bin/env python3
"""The invoices screen and a detail export in the real window, at a bookkeeper's volume.

Seeds a data folder with generated CFDIs through corvan-invoke (sembrar_cfdis.py), starts the real
window through WebKitWebDriver (under xvfb-run when no display is set) and prints, measured inside
the page from the event to the next painted frame:
  - Facturas: first rows on screen after the sidebar click (cold: nothing loaded yet);
  - Inicio after a start: the month figures on screen;
  - Reportes, first visit after a start: the IVA table of the newest year with data on screen, and
    whether a "No hay…" notice showed on the way;
  - a search keystroke, a period button and a year choice, to the re-drawn table;
  - scrolling the table from top to bottom: the longest frame;
  - 700-px scroll steps, Facturas against a static table of plain rows in a box of the same place
    and size: the median, 95th percentile and longest frame;
  - Exportar Excel, "Conceptos (Filas)" over all years: time to the save dialog, and the longest
    time the page did not answer (a 10 ms heartbeat) from the click to the dialog;
  - the web process's peak resident memory (VmHWM).

    ventana_facturas.py [CFDIS] [TAXPAYERS] [DATA_DIR]

The issue's table: `ventana_facturas.py 100000` and `ventana_facturas.py 1000000 10`.
CORVAN_BENCH_SOLO_PASOS=ROUNDS times the first rows and then only the 700-px scroll steps against
the static table, ROUNDS times; CORVAN_BENCH_VARIANTES=FILE.json ({"name": "CSS", ...}) adds, in each
round, the table under each of those style sheets (row containment, a header that is no layer of
its own, plainer cells...). CORVAN_APP picks the window's binary (to time two builds back to back).

The figures are for the first taxpayer (TAX010101AB1). Not a test: no limits are checked."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(AQUI, "..", "tests", "ventana"))
sys.path.insert(0, AQUI)

from sembrar_cfdis import rfc_contribuyente, sembrar  # noqa: E402
from ventana_corvan import ORIGEN, Controlador, ErrorWebDriver, puerto_libre  # noqa: E402
from test_recarga import procesos_web  # noqa: E402

RFC = rfc_contribuyente(0)

# Waits for the next painted frame after the work the event started, then answers the time since t0.
TRAS_PINTAR = "setTimeout(() => requestAnimationFrame(() => setTimeout(() => listo(performance.now() - t0), 0)), 0)"

CLIC_FACTURAS = """
const listo = arguments[0];
const t0 = performance.now();
document.querySelector('nav a[href="/facturas"]').click();
(function ver() {
  if (document.querySelector('tr[data-uuid]')) requestAnimationFrame(() => listo(performance.now() - t0));
  else setTimeout(ver, 5);
})();
"""

CIFRAS_INICIO = """
const listo = arguments[0];
(function ver() {
  if (document.querySelector('[data-prueba="tarjeta"]')) requestAnimationFrame(() => listo(performance.now()));
  else setTimeout(ver, 5);
})();
"""

REPORTES = """
const listo = arguments[0];
let aviso = false;
const t0 = performance.now();
const observador = new MutationObserver(() => {
  if ([...document.querySelectorAll('[data-prueba="aviso"]')].some((a) => a.textContent.includes('No hay'))) aviso = true;
});
observador.observe(document.body, { childList: true, subtree: true, characterData: true });
document.querySelector('nav a[href="/reportes"]').click();
(function ver() {
  if (document.querySelector('[data-prueba="tabla-iva"] tbody tr')) requestAnimationFrame(() => {
    observador.disconnect();
    listo({ ms: performance.now() - t0, aviso, anio: document.querySelector('select[aria-label="Año fiscal"]')?.value ?? null });
  });
  else setTimeout(ver, 5);
})();
"""

# A real key press through WebDriver; the page times it from the keydown event to the painted frame.
ESCUCHAR_TECLA = """
window.__tecla = null;
const campo = document.querySelector('input[aria-label="Buscar"]');
campo.focus();
campo.addEventListener('keydown', (e) => {
  const t0 = e.timeStamp;
  const listo = (ms) => (window.__tecla = ms);
  """ + TRAS_PINTAR + """;
}, { once: true });
"""

CLIC_BOTON = """
const [texto, listo] = arguments;
const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === texto);
const t0 = performance.now();
b.click();
""" + TRAS_PINTAR

ELEGIR = """
const [etiqueta, valor, listo] = arguments;
const s = document.querySelector(`select[aria-label="${etiqueta}"]`);
const poner = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
const t0 = performance.now();
poner.call(s, valor);
s.dispatchEvent(new Event('change', { bubbles: true }));
""" + TRAS_PINTAR

DESPLAZAR = """
// Either `pasos` equal jumps from top to bottom, or 600 frames of `px` pixels each.
const [pasos, px, listo] = arguments;
const caja = document.querySelector('[data-prueba="caja-facturas"]');
caja.scrollTop = 0;
const paso = pasos ? Math.ceil((caja.scrollHeight - caja.clientHeight) / pasos) : px;
let quedan = pasos ? Infinity : 600;
const huecos = [];
let antes = null;
function cuadro(ahora) {
  if (antes !== null) huecos.push(ahora - antes);
  antes = ahora;
  if (caja.scrollTop + caja.clientHeight >= caja.scrollHeight - 1 || quedan-- <= 0) {
    huecos.sort((a, b) => a - b);
    return listo({ cuadros: huecos.length, paso, max: huecos[huecos.length - 1], p95: huecos[Math.floor(huecos.length * 0.95)],
                   filas: document.querySelectorAll('tr[data-uuid]').length, alto: caja.scrollHeight });
  }
  caja.scrollTop += paso;
  requestAnimationFrame(cuadro);
}
requestAnimationFrame(cuadro);
"""

# `cuadros` frames, each moving the box `px` pixels further (back to the top at the bottom): the
# frame intervals, sorted.
PASOS = """
const [selector, px, cuadros, listo] = arguments;
const caja = document.querySelector(selector);
caja.scrollTop = 0;
const huecos = [];
let antes = null;
function cuadro(ahora) {
  if (antes !== null) huecos.push(ahora - antes);
  antes = ahora;
  if (huecos.length >= cuadros) {
    huecos.sort((a, b) => a - b);
    const q = (f) => huecos[Math.min(huecos.length - 1, Math.floor(huecos.length * f))];
    return listo({ p50: q(0.5), p95: q(0.95), max: huecos[huecos.length - 1] });
  }
  caja.scrollTop = caja.scrollTop + caja.clientHeight >= caja.scrollHeight - 1 ? 0 : caja.scrollTop + px;
  requestAnimationFrame(cuadro);
}
requestAnimationFrame(cuadro);
"""

# The yardstick: a box of the same place and size as the invoices' box over a static table of plain
# rows of the same height and columns, every row in the document, nothing drawn on scroll.
TABLA_FIJA = """
const [filas, alto] = arguments;
const caja = document.querySelector('[data-prueba="caja-facturas"]');
const r = caja.getBoundingClientRect();
const otra = document.createElement('div');
otra.dataset.prueba = 'caja-fija';
otra.style.cssText = `position:fixed;left:${r.left}px;top:${r.top}px;width:${r.width}px;height:${r.height}px;` +
  'overflow:auto;z-index:30;background:#0f172a';
const anchos = [...caja.querySelectorAll('thead th')].map((th) => th.getBoundingClientRect().width);
let html = '<table style="width:100%;table-layout:fixed;border-collapse:collapse;font-size:14px"><tbody>';
for (let i = 0; i < filas; i++) {
  html += `<tr style="height:${alto}px">` + anchos.map((a) => `<td style="width:${a}px">fila ${i} texto</td>`).join('') + '</tr>';
}
otra.innerHTML = html + '</tbody></table>';
document.body.appendChild(otra);
"""

# The save dialog is answered in the page (as if cancelled) at the moment it is asked for; a 10 ms
# heartbeat records the longest time the page did not run anything.
EXPORTAR = """
const [boton, listo] = arguments;
const h = window.webkit.messageHandlers.corvan;
const original = h.postMessage.bind(h);
let hueco = 0, ultimo = performance.now();
const latido = setInterval(() => { const a = performance.now(); hueco = Math.max(hueco, a - ultimo); ultimo = a; }, 10);
const t0 = performance.now();
let filas = null;
h.postMessage = (texto) => {
  const m = JSON.parse(texto);
  if (m.cmd === 'dialog.save') {
    const a = performance.now();
    hueco = Math.max(hueco, a - ultimo);
    clearInterval(latido);
    h.postMessage = original;
    setTimeout(() => listo({ dialogo: a - t0, hueco, respuesta: filas, nombre: m.args.defaultPath }), 0);
    return Promise.resolve('{"ok":true,"value":null}');
  }
  const p = original(texto);
  if (m.cmd === 'obtener_conceptos_detalle') p.then(() => (filas = performance.now() - t0));
  return p;
};
[...document.querySelectorAll('button')].find((x) => x.textContent.trim() === boton).click();
"""


def memoria_pico(pids):
    pico = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as f:
                for linea in f:
                    if linea.startswith("VmHWM:"):
                        pico = max(pico, int(linea.split()[1]))
        except OSError:
            pass
    return pico / 1024


def almacen_con_rfc(rfc):
    estado = {"fieles": [], "fielActivaId": None, "fielInfo": None, "cerPath": "", "keyPath": "", "rfcActivo": rfc}
    return json.dumps({"state": estado, "version": 0})


# A style sheet of the page's own, replaced for each variant of the table's CSS measured.
ESTILO = """
let e = document.getElementById('__variante');
if (!e) { e = document.createElement('style'); e.id = '__variante'; document.head.appendChild(e); }
e.textContent = arguments[0];
"""


def comparar_pasos(s, px, cuadros, rondas, variantes=None):
    """Facturas (as built, then under each of `variantes`, {name: CSS}) and the static table scrolled
    by the same steps, one after the other, `rondas` times."""
    fmt = lambda d: f"p50 {d['p50']:5.1f}  p95 {d['p95']:5.1f}  max {d['max']:6.1f}"  # noqa: E731
    with open("/proc/loadavg") as f:
        carga = f.read().split()[0]
    s.ejecutar_async(CLIC_BOTON, "Todo", tiempo=120)
    for k in range(rondas):
        for nombre, css in (variantes or {}).items():
            s.ejecutar(ESTILO, css)
            v = s.ejecutar_async(PASOS, '[data-prueba="caja-facturas"]', px, cuadros, tiempo=600)
            print(f"{px}-px steps, {cuadros} frames, round {k + 1}: Facturas with {nombre}: {fmt(v)} ms")
        s.ejecutar(ESTILO, "")
        f = s.ejecutar_async(PASOS, '[data-prueba="caja-facturas"]', px, cuadros, tiempo=600)
        s.ejecutar(TABLA_FIJA, 2000, 53)
        t = s.ejecutar_async(PASOS, '[data-prueba="caja-fija"]', px, cuadros, tiempo=600)
        s.ejecutar("document.querySelector('[data-prueba=\"caja-fija\"]').remove()")
        print(f"{px}-px steps, {cuadros} frames, round {k + 1}: Facturas {fmt(f)} ms | static table {fmt(t)} ms"
              f" | ratio p50 {f['p50'] / t['p50']:.1f}x p95 {f['p95'] / t['p95']:.1f}x   (load {carga})")


def medir(n, contribuyentes, dato_dir):
    sembrar(dato_dir, n, contribuyentes)
    tmp = tempfile.mkdtemp(prefix="corvan-bench-ventana-")
    entorno = dict(os.environ, XDG_DATA_HOME=dato_dir, HOME=tmp, XDG_CACHE_HOME=os.path.join(tmp, "cache"),
                   XDG_CONFIG_HOME=os.path.join(tmp, "config"), NO_AT_BRIDGE="1",
                   CORVAN_CONNECT_TO=f"actualizaciones.corvan.app:443:127.0.0.1:{puerto_libre()}")
    registro = open(os.path.join(tmp, "driver.log"), "w+b")
    driver = Controlador(entorno, registro)
    try:
        s = driver.sesion()
        s.esperar("return document.readyState === 'complete'")
        s.ejecutar("localStorage.setItem('corvan-fiel-v2', arguments[0])", almacen_con_rfc(RFC))
        # A route that loads no CFDIs, so the sidebar click finds nothing loaded.
        s.ir(ORIGEN + "/exportar")
        s.esperar("return !!document.querySelector('nav a[href=\"/facturas\"]')")
        pids = procesos_web(driver.proc.pid)
        print(f"\n{n:,} CFDIs stored, {contribuyentes} taxpayer(s); figures for {RFC}")

        primeras = s.ejecutar_async(CLIC_FACTURAS, tiempo=600)
        subtitulo = s.ejecutar("return document.querySelector('[data-prueba=\"subtitulo\"]').textContent")
        print(f"Facturas, sidebar click -> first rows on screen (cold): {primeras:8.0f} ms   [{subtitulo}]")
        pids = set(pids) | set(procesos_web(driver.proc.pid))
        print(f"web process peak resident memory once the list is loaded (VmHWM): {memoria_pico(pids):,.0f} MB")
        if os.environ.get("CORVAN_BENCH_SOLO_PASOS"):
            # Only the scroll steps against the static table, for trying one change at a time.
            variantes = os.environ.get("CORVAN_BENCH_VARIANTES")
            with open(variantes or os.devnull) as f:
                variantes = json.loads(f.read() or "{}")
            comparar_pasos(s, 700, 120, int(os.environ["CORVAN_BENCH_SOLO_PASOS"]), variantes)
            s.terminar()
            return

        teclas = []
        for tecla in ["s", "e", "r", "\uE003", "\uE003", "\uE003"]:
            s.ejecutar(ESCUCHAR_TECLA)
            s.pedir("POST", "/actions", {"actions": [{"type": "key", "id": "teclado", "actions": [
                {"type": "keyDown", "value": tecla}, {"type": "keyUp", "value": tecla}]}]})
            teclas.append(s.esperar("return window.__tecla", tiempo=120))
        print("search keystrokes (s, e, r, 3 x Backspace) -> re-drawn table:  " + "  ".join(f"{t:.0f}" for t in teclas)
              + f" ms   (max {max(teclas):.0f})")

        periodos = [("Mes anterior", s.ejecutar_async(CLIC_BOTON, "Mes anterior", tiempo=120)),
                    ("Todo", s.ejecutar_async(CLIC_BOTON, "Todo", tiempo=120)),
                    ("year 2023", s.ejecutar_async(ELEGIR, "Año", "2023", tiempo=120)),
                    ("Todo", s.ejecutar_async(CLIC_BOTON, "Todo", tiempo=120))]
        print("period buttons -> re-drawn table:  " + "  ".join(f"{k} {t:.0f}" for k, t in periodos) + " ms")
        ordenar = s.ejecutar_async(CLIC_BOTON, "Total", tiempo=120)
        print(f"sort by Total -> re-drawn table: {ordenar:.0f} ms")
        s.ejecutar_async(CLIC_BOTON, "Fecha", tiempo=120)

        d = s.ejecutar_async(DESPLAZAR, 200, 0, tiempo=900)
        print(f"scroll top to bottom as by the scroll bar, {d['cuadros']} frames of {d['paso']:,} px: longest frame "
              f"{d['max']:.1f} ms, 95th percentile {d['p95']:.1f} ms, rows in the document {d['filas']}")
        d = s.ejecutar_async(DESPLAZAR, 0, 120, tiempo=900)
        print(f"scroll as by the wheel, {d['cuadros']} frames of {d['paso']} px: longest frame "
              f"{d['max']:.1f} ms, 95th percentile {d['p95']:.1f} ms")

        comparar_pasos(s, 700, 120, 3)

        pids = set(pids) | set(procesos_web(driver.proc.pid))
        print(f"web process peak resident memory before the export (VmHWM): {memoria_pico(pids):,.0f} MB")
        s.ejecutar("document.querySelector('nav a[href=\"/exportar\"]').click()")
        s.esperar("return !!document.querySelector('select[aria-label=\"Año\"]')")
        s.ejecutar_async(ELEGIR, "Año", "", tiempo=60)
        e = s.ejecutar_async(EXPORTAR, "Exportar Conceptos (Filas)", tiempo=600)
        # No reply of obtener_conceptos_detalle seen before the dialog: nothing to time.
        respuesta = "n/a" if e['respuesta'] is None else f"{e['respuesta']:.0f} ms"
        print(f"Exportar Excel, Conceptos (Filas), all years: rows answered at {respuesta}, save dialog at "
              f"{e['dialogo']:.0f} ms, longest unresponsive gap {e['hueco']:.0f} ms   [{e['nombre']}]")

        # Inicio after a start: a fresh page on "/" loads its own figures.
        s.ir(ORIGEN + "/")
        t0 = s.ejecutar("return performance.now()")
        t1 = s.ejecutar_async(CIFRAS_INICIO, tiempo=600)
        print(f"Inicio after a start -> month figures on screen: {t1 - t0:.0f} ms after the page was up"
              f" ({t1:.0f} ms from the page's start)")
        r = s.ejecutar_async(REPORTES, tiempo=600)
        print(f"Reportes, first visit -> IVA table of {r['anio']} on screen: {r['ms']:.0f} ms"
              f" ({'a' if r['aviso'] else 'no'} \"No hay…\" notice on the way)")

        pids = set(pids) | set(procesos_web(driver.proc.pid))
        print(f"web process peak resident memory (VmHWM): {memoria_pico(pids):,.0f} MB")
        s.terminar()
    finally:
        driver.cerrar()
        registro.close()
        shutil.rmtree(tmp, ignore_errors=True)


def en_xvfb():
    """Runs this benchmark again under an X server of its own when it was started without one."""
    if not os.environ.get("DISPLAY") and not os.environ.get("CORVAN_BENCH_XVFB"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "env", "CORVAN_BENCH_XVFB=1",
                                sys.executable] + sys.argv)


if __name__ == "__main__":
    en_xvfb()
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    k = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    d = sys.argv[3] if len(sys.argv) > 3 else os.path.join(tempfile.gettempdir(), f"corvan-bench-ventana-{n}-{k}")
    medir(n, k, d)
