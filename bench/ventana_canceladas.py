#!/usr/bin/env python3
"""Reportes → Canceladas → Consultar in the real window, at a bookkeeper's volume.

Seeds a data folder with generated CFDIs through corvan-invoke (sembrar_cfdis.py; about 3 % of
them cancelled), starts the real window through WebKitWebDriver (under xvfb-run when no display is
set) and prints, measured inside the page from the click on "Consultar":
  - the rows on screen: the first row of the table in the document and the next frame painted;
    and when the reply's text reached the page (before the bridge parses it), with its size;
  - the longest frame (gap between animation frames) and the longest time the page ran nothing
    (a 10 ms heartbeat), from the click until a second after the rows are on screen;
  - the rows in the document, against the rows listed;
  - the web process's resident memory before the click and after, and its peak (VmHWM);
  - scrolling the table from top to bottom in JUMPS jumps (200 unless given; 0 skips it): the longest frame;
first with the RFC field empty (every RFC), then with the first taxpayer's RFC (TAX010101AB1).
With SCREENSHOT_DIR set, a screenshot of the tab with its rows is saved there.

    ventana_canceladas.py [CFDIS] [TAXPAYERS] [DATA_DIR] [REPEATS] [JUMPS]

The issue's figures: `ventana_canceladas.py 1000000 10`. CORVAN_APP picks another window binary.

Not a test: no limits are checked."""
import base64
import os
import shutil
import sys
import tempfile
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(AQUI, "..", "tests", "ventana"))
sys.path.insert(0, AQUI)

from sembrar_cfdis import rfc_contribuyente, sembrar  # noqa: E402
from ventana_corvan import ORIGEN, Controlador, puerto_libre  # noqa: E402
from ventana_facturas import almacen_con_rfc, en_xvfb, memoria_pico  # noqa: E402
from test_recarga import procesos_web  # noqa: E402

RFC = rfc_contribuyente(0)

# Sets the RFC field as typing would (React reads the native setter's value on the input event).
PONER_RFC = """
const campo = document.querySelector('input[aria-label="RFC"]');
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(campo, arguments[0]);
campo.dispatchEvent(new Event('input', { bubbles: true }));
"""

CONSULTAR = """
const listo = arguments[0];
const cuadros = [];
let antes = null, seguir = true;
(function cuadro(ahora) {
  if (antes !== null) cuadros.push(ahora - antes);
  antes = ahora;
  if (seguir) requestAnimationFrame(cuadro);
})(performance.now());
let hueco = 0, ultimo = performance.now();
const latido = setInterval(() => { const a = performance.now(); hueco = Math.max(hueco, a - ultimo); ultimo = a; }, 10);
// When the reply's text reaches the page, before the bridge parses it.
const h = window.webkit.messageHandlers.corvan;
const original = h.postMessage.bind(h);
let respuesta = null;
h.postMessage = (texto) => {
  const p = original(texto);
  if (JSON.parse(texto).cmd === 'obtener_canceladas') {
    h.postMessage = original;
    return p.then((r) => { respuesta = { ms: performance.now() - t0, mb: r.length / 1e6 }; return r; });
  }
  return p;
};
const boton = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Consultar');
const t0 = performance.now();
boton.click();
(function ver() {
  const fila = document.querySelector('[data-prueba="tabla-canceladas"] tbody tr:not([data-relleno])');
  const aviso = !fila && !document.querySelector('[data-prueba="aviso"]')?.textContent.includes('Cargando');
  if (!fila && !aviso) return setTimeout(ver, 5);
  requestAnimationFrame(() => {
    const enPantalla = performance.now() - t0;
    setTimeout(() => {
      seguir = false;
      clearInterval(latido);
      const a = performance.now();
      hueco = Math.max(hueco, a - ultimo);
      listo({
        enPantalla, maxCuadro: Math.max(...cuadros), hueco, respuesta,
        resumen: document.querySelector('[data-prueba="resumen-canceladas"]')?.textContent ?? null,
        filasDom: document.querySelectorAll('[data-prueba="tabla-canceladas"] tbody tr:not([data-relleno])').length,
      });
    }, 1000);
  });
})();
"""

DESPLAZAR = """
const [saltos, listo] = arguments;
// The table's own scrolling box, or (a table drawn whole) the nearest box that scrolls it.
let caja = document.querySelector('[data-prueba="tabla-canceladas"]');
while (caja && !(caja.scrollHeight > caja.clientHeight + 1 && /auto|scroll/.test(getComputedStyle(caja).overflowY))) caja = caja.parentElement;
caja = caja ?? document.scrollingElement;
caja.scrollTop = 0;
const paso = Math.ceil((caja.scrollHeight - caja.clientHeight) / saltos);
const huecos = [];
let antes = null, quedan = 400;
function cuadro(ahora) {
  if (antes !== null) huecos.push(ahora - antes);
  antes = ahora;
  if (caja.scrollTop + caja.clientHeight >= caja.scrollHeight - 1 || quedan-- <= 0) {
    huecos.sort((a, b) => a - b);
    return listo({ cuadros: huecos.length, paso, max: huecos[huecos.length - 1], p95: huecos[Math.floor(huecos.length * 0.95)] });
  }
  caja.scrollTop += paso;
  requestAnimationFrame(cuadro);
}
requestAnimationFrame(cuadro);
"""


def memoria_actual(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as f:
                for linea in f:
                    if linea.startswith("VmRSS:"):
                        total += int(linea.split()[1])
        except OSError:
            pass
    return total / 1024


def consultar(s, pids, rfc, etiqueta, capturas):
    s.ejecutar(PONER_RFC, rfc)
    s.esperar(f"return document.querySelector('input[aria-label=\"RFC\"]').value === {rfc!r}")
    antes = memoria_actual(pids)
    r = s.ejecutar_async(CONSULTAR, tiempo=900)
    despues = memoria_actual(pids)
    respuesta = r["respuesta"] and f"reply's text in the page at {r['respuesta']['ms']:.0f} ms ({r['respuesta']['mb']:.1f} MB)"
    print(f"{etiqueta}: rows on screen {r['enPantalla']:7.0f} ms; longest frame {r['maxCuadro']:6.0f} ms; "
          f"longest gap of the page {r['hueco']:6.0f} ms; rows in the document {r['filasDom']}   [{r['resumen']}]")
    print(f"    {respuesta or 'no reply seen'}")
    print(f"    web process resident memory {antes:,.0f} MB before the click, {despues:,.0f} MB a second after the rows"
          f" (+{despues - antes:,.0f} MB); peak so far (VmHWM) {memoria_pico(pids):,.0f} MB")
    if capturas:
        os.makedirs(capturas, exist_ok=True)
        nombre = os.path.join(capturas, f"canceladas-{'todos' if not rfc else rfc}.png")
        with open(nombre, "wb") as f:
            f.write(base64.b64decode(s.captura()))
        print(f"    screenshot: {nombre}")
    return r


def medir(n, contribuyentes, dato_dir, repeticiones, saltos):
    sembrar(dato_dir, n, contribuyentes)
    tmp = tempfile.mkdtemp(prefix="corvan-bench-canceladas-")
    entorno = dict(os.environ, XDG_DATA_HOME=dato_dir, HOME=tmp, XDG_CACHE_HOME=os.path.join(tmp, "cache"),
                   XDG_CONFIG_HOME=os.path.join(tmp, "config"), NO_AT_BRIDGE="1",
                   CORVAN_CONNECT_TO=f"actualizaciones.corvan.app:443:127.0.0.1:{puerto_libre()}")
    registro = open(os.path.join(tmp, "driver.log"), "w+b")
    driver = Controlador(entorno, registro)
    capturas = os.environ.get("SCREENSHOT_DIR")
    try:
        s = driver.sesion(os.environ.get("CORVAN_APP", os.path.join(AQUI, "..", "build", "corvan")))
        s.esperar("return document.readyState === 'complete'")
        s.ejecutar("localStorage.setItem('corvan-fiel-v2', arguments[0])", almacen_con_rfc(RFC))
        s.ir(ORIGEN + "/reportes")
        s.esperar("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Canceladas')")
        s.ejecutar("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Canceladas').click()")
        s.esperar("return !!document.querySelector('input[aria-label=\"RFC\"]')")
        pids = procesos_web(driver.proc.pid)
        print(f"\n{n:,} CFDIs stored, {contribuyentes} taxpayer(s); window {s.ejecutar('return `${innerWidth}x${innerHeight}`')}")
        for k in range(repeticiones):
            consultar(s, pids, "", f"Consultar, every RFC, run {k + 1}", capturas if k == 0 else None)
        d = saltos and s.ejecutar_async(DESPLAZAR, saltos, tiempo=900)
        if d:
            print(f"scroll top to bottom, {d['cuadros']} frames of {d['paso']:,} px: longest frame {d['max']:.1f} ms,"
                  f" 95th percentile {d['p95']:.1f} ms")
        for k in range(repeticiones):
            consultar(s, pids, RFC, f"Consultar, {RFC}, run {k + 1}", capturas if k == 0 else None)
        s.terminar()
    finally:
        driver.cerrar()
        registro.close()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    en_xvfb()
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    k = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    d = sys.argv[3] if len(sys.argv) > 3 else os.path.join(tempfile.gettempdir(), f"corvan-bench-ventana-{n}-{k}")
    sys.stdout.reconfigure(line_buffering=True)
    medir(n, k, d, int(sys.argv[4]) if len(sys.argv) > 4 else 2, int(sys.argv[5]) if len(sys.argv) > 5 else 200)
