#!/usr/bin/env python3
"""When the invoices screen reaches the screen, not only the document, after a start of the window.

Seeds a data folder (sembrar_cfdis.py), then starts the real window more than once with the same
home, cache and configuration folders (a person's second start) and times, from the click:
  - Facturas, first visit: the first rows in the document (the page's clock) and on screen (the
    window's pixels read back from the X server, pantalla_x.py);
  - Facturas again after leaving it;
  - the first detail drawer, from the click on a row, and a second one.
"On screen" follows only the window's lines that show the rows (or the drawer's header): when they
first changed after the click, and when they first showed their final pixels.

    ventana_pintura.py [CFDIS] [STARTS] [VAR=VALUE ...]

VAR=VALUE pairs go into the window's environment (to try WebKit's or Mesa's own switches); a pair
written `2:VAR=VALUE` applies to the second start only. Not a test: no limits are checked."""
import os
import shutil
import sys
import tempfile
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(AQUI, "..", "tests", "ventana"))
sys.path.insert(0, AQUI)

from pantalla_x import Vigia  # noqa: E402
from sembrar_cfdis import rfc_contribuyente, sembrar  # noqa: E402
from ventana_corvan import ORIGEN, Controlador, puerto_libre  # noqa: E402
from ventana_facturas import almacen_con_rfc, en_xvfb  # noqa: E402

RFC = rfc_contribuyente(0)

# Clicks, then answers the wall-clock time of the click and the page's time to the element.
CLIC_HASTA = """
const [clic, buscado, listo] = arguments;
const t0 = performance.now();
const reloj = Date.now();
document.querySelector(clic).click();
(function ver() {
  if (document.querySelector(buscado)) requestAnimationFrame(() => listo({ reloj, doc: performance.now() - t0 }));
  else setTimeout(ver, 5);
})();
"""

GEOMETRIA = "return [window.screenX, window.screenY, window.innerWidth, window.innerHeight]"


# The lines of the window the drawn rows take (the first rows down to the box's bottom edge), and
# those of the drawer's header.
LINEAS_FILAS = """
const caja = document.querySelector('[data-prueba="caja-facturas"]').getBoundingClientRect();
const fila = document.querySelector('tr[data-uuid]').getBoundingClientRect();
return [Math.round(fila.top), Math.round(Math.min(caja.bottom, fila.top + 10 * fila.height))];
"""
LINEAS_CAJON = """
const r = document.querySelector('.entrar-derecha header').getBoundingClientRect();
return [Math.round(r.top), Math.round(r.bottom)];
"""


def quieto(vigia, minimo, calma, tope):
    """Waits at least `minimo` s, then until the screen has not changed for `calma` s (at most `tope`)."""
    inicio = time.time()
    time.sleep(minimo)
    while time.time() - inicio < tope:
        if time.time() - (vigia.ultimo_cambio() or inicio) >= calma:
            return
        time.sleep(0.1)


def medir_clic(s, rect, clic, buscado, lineas):
    """The page's time to `buscado` after clicking `clic`, and when the window's lines that the
    script `lineas` names first changed on screen and when they settled (ms after the click)."""
    v = Vigia(*rect)
    time.sleep(0.3)
    r = s.ejecutar_async(CLIC_HASTA, clic, buscado, tiempo=600)
    # Long enough for a list reloaded behind the drawn rows to have come and gone.
    quieto(v, 4.0, 2.0, 60.0)
    v.parar()
    desde, hasta = s.ejecutar(lineas)
    clic_s = r["reloj"] / 1000
    cambio, asentado = v.lineas(desde, hasta, clic_s)
    ms = lambda t: float("nan") if t is None else (t - clic_s) * 1000  # noqa: E731
    return r["doc"], ms(cambio), ms(asentado)


def un_arranque(entorno, n):
    registro = open(os.path.join(entorno["HOME"], f"driver-{n}.log"), "w+b")
    driver = Controlador(entorno, registro)
    try:
        t0 = time.time()
        s = driver.sesion()
        s.esperar("return document.readyState === 'complete'")
        listo = time.time() - t0
        s.ejecutar("localStorage.setItem('corvan-fiel-v2', arguments[0])", almacen_con_rfc(RFC))
        s.ir(ORIGEN + "/exportar")
        s.esperar("return !!document.querySelector('nav a[href=\"/facturas\"]')")
        rect = tuple(s.ejecutar(GEOMETRIA))
        print(f"start {n}: window at {rect}, load average {carga()}")
        time.sleep(1.0)
        fila = []
        fila.append(("Facturas, first visit",) + medir_clic(s, rect, 'nav a[href="/facturas"]', "tr[data-uuid]",
                                                             LINEAS_FILAS))
        s.ejecutar("document.querySelector('nav a[href=\"/exportar\"]').click()")
        s.esperar("return !!document.querySelector('select[aria-label=\"Año\"]')")
        time.sleep(1.0)
        fila.append(("Facturas, second visit",) + medir_clic(s, rect, 'nav a[href="/facturas"]', "tr[data-uuid]",
                                                              LINEAS_FILAS))
        fila.append(("first detail drawer",) + medir_clic(s, rect, "tr[data-uuid]", '[data-prueba="fondo-detalle"]',
                                                          LINEAS_CAJON))
        s.ejecutar("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))")
        time.sleep(1.0)
        fila.append(("second detail drawer",) + medir_clic(s, rect, "tr[data-uuid]:nth-child(4)",
                                                           '[data-prueba="fondo-detalle"]', LINEAS_CAJON))
        print(f"  page loaded {listo * 1000:.0f} ms after the session was asked for")
        for nombre, doc, cambio, asentado in fila:
            print(f"  {nombre:24s} in the document {doc:7.0f} ms   on screen: first change {cambio:7.0f} ms,"
                  f" settled {asentado:7.0f} ms")
        s.terminar()
    finally:
        driver.cerrar()
        registro.close()


def carga():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def principal(n, arranques, pares):
    dato_dir = os.environ.get("CORVAN_BENCH_DATOS") or os.path.join(tempfile.gettempdir(), f"corvan-bench-ventana-{n}-1")
    sembrar(dato_dir, n, 1)
    tmp = tempfile.mkdtemp(prefix="corvan-bench-pintura-")
    try:
        base = dict(os.environ, XDG_DATA_HOME=dato_dir, HOME=tmp, XDG_CACHE_HOME=os.path.join(tmp, "cache"),
                    XDG_CONFIG_HOME=os.path.join(tmp, "config"), NO_AT_BRIDGE="1",
                    CORVAN_CONNECT_TO=f"actualizaciones.corvan.app:443:127.0.0.1:{puerto_libre()}")
        print(f"{n:,} CFDIs; home, cache and configuration folders kept across {arranques} starts in {tmp}")
        for k in range(1, arranques + 1):
            entorno = dict(base)
            for par in pares:
                cual, _, par = par.rpartition(":") if ":" in par.split("=")[0] else ("", "", par)
                if cual and int(cual) != k:
                    continue
                var, _, valor = par.partition("=")
                entorno[var] = valor
            un_arranque(entorno, k)
            print(f"  cache folder now holds: {', '.join(sorted(os.listdir(entorno['XDG_CACHE_HOME'])))}"
                  if os.path.isdir(entorno["XDG_CACHE_HOME"]) else "  no cache folder")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    en_xvfb()
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    k = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    principal(n, k, sys.argv[3:])
