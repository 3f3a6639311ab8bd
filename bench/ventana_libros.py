#!/usr/bin/env python3
"""Workbooks saved from the real window at a bookkeeper's volume.

Seeds a data folder with generated CFDIs (sembrar_cfdis.py), starts the real window through
WebKitWebDriver (under xvfb-run when no display is set) and exports, for the first taxpayer:
  - Facturas, "Exportar Excel" with every invoice listed ("Todo"): the page builds the rows'
    text and hands it to guardar_libro; run VECES times in one window, the first one in a fresh
    window (env VECES, default 3);
  - Exportar, "Conceptos (Filas)" over all years (exportar_libro: the rows never reach the page),
    VECES times.
Then the Facturas message once more, sent to a name no command has: what the bridge alone costs.
Each run prints, measured inside the page: click to file written (the command's answer, which
comes once the file is renamed into place) and its parts — click to the save dialog, the rows'
text built, the message handed to the bridge (the page is held while the call copies it), the
native half's work to the answer —; the longest time the page ran nothing (a heartbeat of
requestAnimationFrame and a 10 ms timer) and the phase it fell in; and the web process's growth
in resident memory over the run (its peak, reset before the click through /proc/PID/clear_refs,
less its size before the click).

The save dialog is answered inside the page, with the path, the moment the page asks for it: the
time a person takes in the dialog is not the program's, and so it is left out of the figures.

    ventana_libros.py [CFDIS] [DATA_DIR]

Not a test: no limits are checked."""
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
from test_recarga import procesos_web  # noqa: E402
from ventana_facturas import almacen_con_rfc, en_xvfb  # noqa: E402

RFC = rfc_contribuyente(0)
VECES = int(os.environ.get("VECES", "3"))

# Clicks `boton` and follows the export through the bridge until its answer. The heartbeat notes
# the longest pause between two of its beats and the phase in which that pause ended.
EXPORTAR = """
const [boton, ruta, sinComando, listo] = arguments;
const h = window.webkit.messageHandlers.corvan;
const original = h.postMessage.bind(h);
let fase = 'clic', vivo = true;
// Two beats: a frame (the window drew) and a 10 ms timer (the page's thread ran); each keeps
// its longest pause overall and per phase.
const beat = () => ({ ultimo: performance.now(), max: 0, en: '', fases: {} });
const cuadros = beat(), reloj = beat();
const latir = (b) => {
  const a = performance.now(), d = a - b.ultimo;
  if (d > b.max) { b.max = d; b.en = fase; }
  b.fases[fase] = Math.round(Math.max(b.fases[fase] || 0, d));
  b.ultimo = a;
};
const latido = setInterval(() => latir(reloj), 10);
const cuadro = () => { latir(cuadros); if (vivo) requestAnimationFrame(cuadro); };
requestAnimationFrame(cuadro);
const t = {};
const t0 = performance.now();
const marca = (k) => (t[k] = performance.now() - t0);
function fin(extra) {
  latir(reloj);
  vivo = false;
  clearInterval(latido);
  h.postMessage = original;
  listo(Object.assign({ t, cuadros, reloj }, extra));
}
h.postMessage = (texto) => {
  const cabeza = texto.slice(0, 80);
  if (cabeza.startsWith('{"cmd":"dialog.save"')) {
    marca('dialogo');
    fase = 'armado';
    return Promise.resolve(JSON.stringify({ ok: true, value: ruta }));
  }
  if (!/^\\{"cmd":"(guardar_libro|exportar_libro)"/.test(cabeza)) return original(texto);
  marca('envio');
  fase = 'envio';
  const largo = texto.length;
  // The control: the same message to a name no command has, so only the bridge's part remains.
  if (sinComando) texto = '{"cmd":"sin_comando"' + texto.slice(texto.indexOf(','));
  const p = original(texto);
  marca('enviado');
  fase = 'nativo';
  p.then((r) => { marca('respuesta'); fin({ largo, respuesta: String(r).slice(0, 300) }); },
         (e) => { marca('respuesta'); fin({ largo, respuesta: 'rechazo: ' + String(e) }); });
  return p;
};
const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === boton);
if (!b) fin({ respuesta: 'no hay botón ' + boton });
else b.click();
"""


def leer_status(pid, campo):
    try:
        with open(f"/proc/{pid}/status") as f:
            for linea in f:
                if linea.startswith(campo + ":"):
                    return int(linea.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def reiniciar_pico(pid):
    """Sets the process's VmHWM back to its present size; False when the kernel refuses."""
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


def exportar(s, pids, boton, ruta, etiqueta, sin_comando=False):
    if os.path.exists(ruta):
        os.unlink(ruta)
    antes = {p: leer_status(p, "VmRSS") for p in pids}
    pico_exacto = all(reiniciar_pico(p) for p in pids)
    r = s.ejecutar_async(EXPORTAR, boton, ruta, sin_comando, tiempo=900)
    crece = max(leer_status(p, "VmHWM") - antes[p] for p in pids)
    t = r["t"]
    escrito = os.path.exists(ruta)
    tam = os.path.getsize(ruta) / 2**20 if escrito else 0
    partes = (f"dialog {t.get('dialogo', float('nan')):6.0f}, text built {t['envio'] - t.get('dialogo', 0):6.0f}, "
              f"handed over {t['enviado'] - t['envio']:5.0f}, native {t['respuesta'] - t['enviado']:6.0f}")
    c, k = r["cuadros"], r["reloj"]
    print(f"{etiqueta}: click -> file written {t['respuesta'] / 1000:.2f} s  ({partes} ms); "
          f"message {r.get('largo', 0) / 2**20:.1f} MiB; file {tam:.1f} MiB;\n"
          f"    longest pause between frames {c['max']:.0f} ms (in '{c['en']}'; by phase {c['fases']}), "
          f"of the page's timer {k['max']:.0f} ms (in '{k['en']}'; {k['fases']}); "
          f"web process +{crece:,.0f} MB{'' if pico_exacto else ' (peak not resettable: VmHWM since start)'}")
    if not sin_comando and (not escrito or '"ok":true' not in r.get("respuesta", "")):
        print(f"    answer: {r.get('respuesta')}")
    s.esperar(f"return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === {boton!r} && !b.disabled)",
              tiempo=120)
    return t["respuesta"], max(c["max"], k["max"]), crece


def medir(n, dato_dir):
    sembrar(dato_dir, n, 1)
    tmp = tempfile.mkdtemp(prefix="corvan-bench-libros-")
    salida = os.path.join(tmp, "libros")
    os.makedirs(salida)
    entorno = dict(os.environ, XDG_DATA_HOME=dato_dir, HOME=tmp, XDG_CACHE_HOME=os.path.join(tmp, "cache"),
                   XDG_CONFIG_HOME=os.path.join(tmp, "config"), NO_AT_BRIDGE="1",
                   CORVAN_CONNECT_TO=f"actualizaciones.corvan.app:443:127.0.0.1:{puerto_libre()}")
    registro = open(os.path.join(tmp, "driver.log"), "w+b")
    driver = Controlador(entorno, registro)
    try:
        s = driver.sesion()
        s.esperar("return document.readyState === 'complete'")
        s.ejecutar("localStorage.setItem('corvan-fiel-v2', arguments[0])", almacen_con_rfc(RFC))
        s.ir(ORIGEN + "/facturas")
        s.esperar("return !!document.querySelector('tr[data-uuid]')", tiempo=600)
        s.ejecutar("[...document.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Todo').click()")
        s.esperar("return /^([0-9,.\\s]+) de \\1 CFDIs/.test(document.querySelector('[data-prueba=\"subtitulo\"]').textContent)",
                  tiempo=120)
        time.sleep(1)
        subtitulo = s.ejecutar("return document.querySelector('[data-prueba=\"subtitulo\"]').textContent")
        pids = procesos_web(driver.proc.pid)
        print(f"\n{n:,} CFDIs stored; {RFC}; Facturas shows [{subtitulo}]; load: {os.getloadavg()[0]:.1f}")
        for i in range(VECES):
            exportar(s, pids, "Exportar Excel", os.path.join(salida, f"facturas{i}.xlsx"),
                     f"Facturas (guardar_libro) #{i + 1}")
        exportar(s, pids, "Exportar Excel", os.path.join(salida, "control.xlsx"),
                 "Facturas' message to a name no command has (the bridge alone)", sin_comando=True)

        s.ejecutar("document.querySelector('nav a[href=\"/exportar\"]').click()")
        s.esperar("return document.querySelectorAll('[data-prueba=tarjeta-exportar]').length === 5", tiempo=120)
        s.esperar("return !!document.querySelector('select[aria-label=\"Año\"]')")
        s.ejecutar("""const s = document.querySelector('select[aria-label="Año"]');
            Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, '');
            s.dispatchEvent(new Event('change', { bubbles: true }));""")
        time.sleep(0.5)
        for i in range(VECES):
            exportar(s, pids, "Exportar Conceptos (Filas)", os.path.join(salida, f"conceptos{i}.xlsx"),
                     f"Conceptos (Filas), all years #{i + 1}")
        print(f"load after: {os.getloadavg()[0]:.1f}")
        s.terminar()
    finally:
        driver.cerrar()
        registro.close()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    en_xvfb()
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    d = sys.argv[2] if len(sys.argv) > 2 else os.path.join(tempfile.gettempdir(), f"corvan-bench-libros-{n}")
    medir(n, d)
