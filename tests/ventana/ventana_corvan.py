"""Drives the real Corvan window through WebKitWebDriver (W3C WebDriver over HTTP on 127.0.0.1).

Each test gets its own XDG_DATA_HOME, so its own corvan.db and web storage. The window is started
by the driver with --automation, the only way WebKit automation is switched on."""
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CORVAN = os.environ.get("CORVAN_APP", os.path.join(RAIZ, "build", "corvan"))
FIRMA = os.environ.get("CORVAN_FIRMA", os.path.join(RAIZ, "build", "corvan-firma"))
DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"
HOST_ACTUALIZACIONES = os.environ.get("CORVAN_HOST_ACTUALIZACIONES", "actualizaciones.corvan.app")
ORIGEN = "app://localhost"
INVOKE = os.environ.get("CORVAN_INVOKE", os.path.join(RAIZ, "build", "corvan-invoke"))

# How long a test waits for what it is about to use. An idle machine answers in milliseconds; one
# busy with other builds can take many seconds, and a wait that runs out there fails a good program.
ESPERA = 90

# Sets a field or a select the way typing or choosing does, through React's own listeners, so the
# page hears it.
PONER = r"""
const [css, valor] = arguments;
const e = document.querySelector(css);
if (!e) return false;
const proto = e.tagName === 'SELECT' ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
Object.getOwnPropertyDescriptor(proto, 'value').set.call(e, valor);
e.dispatchEvent(new Event(e.tagName === 'SELECT' ? 'change' : 'input', {bubbles: true}));
return e.value === valor;
"""

# Runs a bridge call from the page and hands back the parsed envelope.
LLAMAR = """
const [cmd, args, listo] = arguments;
window.webkit.messageHandlers.corvan.postMessage(JSON.stringify({cmd, args}))
  .then(t => listo(JSON.parse(t)), e => listo({rechazo: String(e && e.message || e)}));
"""

# WebKitWebDriver's screenshot waits for the window's next painted frame. A window without a GPU
# paints the page on the processor, and there a page with nothing to redraw never paints again, so
# the screenshot never came: while one is taken, the window's top left pixel is repainted on every
# frame, darkened by at most one level out of 255.
PULSO = """
let p = document.getElementById('__pulso');
if (!p) {
  p = document.createElement('div');
  p.id = '__pulso';
  p.setAttribute('aria-hidden', 'true');
  p.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
  document.documentElement.appendChild(p);
}
let k = 0;
const latir = () => {
  if (!p.isConnected) return;
  p.style.backgroundColor = k++ % 2 ? 'rgba(0, 0, 0, 0.004)' : 'rgba(0, 0, 0, 0)';
  requestAnimationFrame(latir);
};
requestAnimationFrame(latir);
"""
SIN_PULSO = "document.getElementById('__pulso')?.remove()"

# Answers once the page has drawn `cuadros` frames in a row with its fonts loaded, nothing in its
# body changed and nothing scrolled: the effects and answers a change set off have landed and been
# drawn. Counted in frames, not in time, so a slow machine waits longer rather than looking too
# soon. (The pulse above lives outside the body.)
QUIETA = """
const [cuadros, listo] = arguments;
let cambios = false, seguidos = 0, antes = null;
const vigia = new MutationObserver(() => { cambios = true; });
vigia.observe(document.body, {subtree: true, childList: true, attributes: true, characterData: true});
// A scroll still under way changes no element, only where they are.
const desplazado = () => [scrollX, scrollY, ...[...document.querySelectorAll('main, main *')]
  .filter((e) => e.scrollTop || e.scrollLeft).map((e) => `${e.scrollTop},${e.scrollLeft}`)].join(' ');
const paso = () => {
  const ahora = desplazado();
  if (cambios || ahora !== antes || document.fonts.status !== 'loaded') seguidos = 0;
  else seguidos += 1;
  cambios = false;
  antes = ahora;
  if (seguidos >= cuadros) { vigia.disconnect(); listo(true); } else requestAnimationFrame(paso);
};
requestAnimationFrame(paso);
"""

# The texts a screen shows while it waits for an answer.
OCUPADA = "Cargando|Calculando|Generando|Verificando"

# Whether the main area shows nothing still on its way: no text matching the expression given and
# no element marked busy.
LIBRE = """
const m = document.querySelector('main');
return m !== null && !new RegExp(arguments[0]).test(m.innerText)
  && document.querySelector('main [aria-busy=true], [data-prueba=panel-detalle] [aria-busy=true]') === null;
"""

# What a failed wait shows of the page, to tell a slow page from a wrong one.
ESTADO = """
const m = document.querySelector('main');
return {ruta: location.pathname, listo: document.readyState,
        principal: m ? m.innerText.replace(/\\s+/g, ' ').trim().slice(0, 400) : null};
"""


def esperar_que(condicion, que, tiempo=ESPERA):
    """Calls `condicion` until it returns a true value, and hands that value back; `que` names what
    was awaited when the time runs out."""
    limite = time.monotonic() + tiempo
    while True:
        valor = condicion()
        if valor:
            return valor
        if time.monotonic() > limite:
            raise AssertionError(f"no se cumplió en {tiempo} s: {que}")
        time.sleep(0.1)


def puerto_libre():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ErrorWebDriver(Exception):
    pass


class Controlador:
    """One WebKitWebDriver process; sessions start the window in their own process each."""

    def __init__(self, entorno, registro):
        self.puerto = puerto_libre()
        self.base = f"http://127.0.0.1:{self.puerto}"
        self.proc = subprocess.Popen([DRIVER, f"--port={self.puerto}"], env=entorno,
                                     stdout=registro, stderr=subprocess.STDOUT)
        limite = time.monotonic() + ESPERA
        while True:
            try:
                self._pedir("GET", "/status")
                return
            except (urllib.error.URLError, ConnectionError, ErrorWebDriver):
                if time.monotonic() > limite or self.proc.poll() is not None:
                    raise RuntimeError("WebKitWebDriver no arrancó")
                time.sleep(0.1)

    def _pedir(self, metodo, ruta, cuerpo=None, tiempo=2 * ESPERA):
        datos = None if cuerpo is None else json.dumps(cuerpo).encode()
        req = urllib.request.Request(self.base + ruta, data=datos, method=metodo,
                                     headers={"Content-Type": "application/json; charset=utf-8"})
        try:
            with urllib.request.urlopen(req, timeout=tiempo) as r:
                return json.loads(r.read().decode())["value"]
        except urllib.error.HTTPError as e:
            try:
                valor = json.loads(e.read().decode())["value"]
            except Exception:  # noqa: BLE001 - an unreadable error body is reported as is
                raise ErrorWebDriver(f"{metodo} {ruta}: HTTP {e.code}") from None
            raise ErrorWebDriver(f"{metodo} {ruta}: {valor.get('error')}: {valor.get('message')}") from None

    def sesion(self, binario=CORVAN):
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binario, "args": ["--automation"]}}}}
        # Starting the window's processes is the slowest step of all on a loaded machine.
        valor = self._pedir("POST", "/session", caps, tiempo=2 * ESPERA)
        return Sesion(self, valor["sessionId"])

    def cerrar(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Sesion:
    def __init__(self, controlador, ident):
        self.c = controlador
        self.ruta = f"/session/{ident}"
        self.abierta = True

    def pedir(self, metodo, sub, cuerpo=None, tiempo=2 * ESPERA):
        return self.c._pedir(metodo, self.ruta + sub, cuerpo, tiempo)

    def ejecutar(self, script, *args):
        return self.pedir("POST", "/execute/sync", {"script": script, "args": list(args)})

    def captura(self):
        """The window's screenshot, a PNG in base64."""
        self.ejecutar(PULSO)
        try:
            return self.pedir("GET", "/screenshot")
        finally:
            self.ejecutar(SIN_PULSO)

    def ejecutar_async(self, script, *args, tiempo=ESPERA):
        self.pedir("POST", "/timeouts", {"script": int(tiempo * 1000)})
        return self.pedir("POST", "/execute/async", {"script": script, "args": list(args)}, tiempo=tiempo + 30)

    def llamar(self, cmd, args=None, tiempo=ESPERA):
        return self.ejecutar_async(LLAMAR, cmd, {} if args is None else args, tiempo=tiempo)

    def ir(self, url):
        self.pedir("POST", "/url", {"url": url})

    def url(self):
        return self.pedir("GET", "/url")

    def esperar(self, condicion_js, *args, tiempo=ESPERA):
        """Runs the script `condicion_js` (given `args`) until it returns a true value, and hands
        that value back. A script that fails, as one reading an element not drawn yet does, has
        not held yet; the last failure is told if the time runs out."""
        limite = time.monotonic() + tiempo
        fallo = None
        while True:
            try:
                valor = self.ejecutar(condicion_js, *args)
                if valor:
                    return valor
            except ErrorWebDriver as e:
                if "javascript error" not in str(e):
                    raise
                fallo = e
            if time.monotonic() > limite:
                try:
                    estado = self.ejecutar(ESTADO)
                except ErrorWebDriver as e:
                    estado = str(e)
                raise AssertionError(f"no se cumplió en {tiempo} s: {condicion_js}"
                                     + (f" {args!r}" if args else "")
                                     + (f"\núltimo error: {fallo}" if fallo else "")
                                     + f"\npágina: {estado}")
            time.sleep(0.1)

    def esperar_elemento(self, css, tiempo=ESPERA):
        """Waits until an element matching `css` is drawn in the page."""
        self.esperar("return document.querySelector(arguments[0]) !== null", css, tiempo=tiempo)

    def esperar_quieta(self, cuadros=3, tiempo=ESPERA):
        """Waits until the page has stopped changing: what a change set off has been drawn."""
        try:
            self.ejecutar_async(QUIETA, cuadros, tiempo=tiempo)
        except ErrorWebDriver as e:
            if "timeout" not in str(e):
                raise
            raise AssertionError(f"la página no dejó de cambiar en {tiempo:.0f} s\npágina: {self.ejecutar(ESTADO)}") from None

    def esperar_asentada(self, ocupada=OCUPADA, tiempo=ESPERA):
        """Waits until the screen has settled: it has stopped changing and shows nothing still
        loading (no text matching the regular expression `ocupada` in the main area, no busy
        element). A screen that starts loading a moment after a change shows no such text at
        first, so both must hold at once."""
        limite = time.monotonic() + tiempo
        while True:
            self.esperar_quieta(tiempo=max(1, limite - time.monotonic()))
            if self.ejecutar(LIBRE, ocupada):
                return
            if time.monotonic() > limite:
                raise AssertionError(f"la pantalla sigue ocupada tras {tiempo} s\npágina: {self.ejecutar(ESTADO)}")
            self.esperar(LIBRE, ocupada, tiempo=max(1, limite - time.monotonic()))

    def ir_a(self, ruta):
        """Opens `ruta` from its link in the sidebar, as the user does, and waits until the page
        has drawn its screen. The address changes as the link is followed, but the screen is
        drawn in a later turn, which a loaded machine delays: the address alone says nothing of
        it. The sidebar marks the link of the screen drawn in the same update."""
        css = f"aside a[href='{ruta}']"
        self.esperar_elemento(css)
        self.ejecutar("document.querySelector(arguments[0]).click()", css)
        self.esperar("return location.pathname === arguments[0]"
                     " && document.querySelector(arguments[1])?.getAttribute('aria-current') === 'page'", ruta, css)

    def cerrar_ventana(self):
        """Closes the window the way the user does; the program ends and the session with it."""
        try:
            self.pedir("DELETE", "/window")
        except ErrorWebDriver:
            pass
        self.terminar()

    def terminar(self):
        if self.abierta:
            self.abierta = False
            try:
                self.pedir("DELETE", "")
            except (ErrorWebDriver, urllib.error.URLError, ConnectionError):
                pass


def procesos_con(variable, valor):
    """The ids of the running processes whose environment holds variable=valor."""
    buscado = f"{variable}={valor}".encode()
    pids = []
    for nombre in os.listdir("/proc"):
        if not nombre.isdigit():
            continue
        try:
            with open(f"/proc/{nombre}/environ", "rb") as f:
                if buscado in f.read().split(b"\0"):
                    pids.append(int(nombre))
        except OSError:  # ended meanwhile, or another user's
            pass
    return pids


def borrar_carpeta_de_prueba(carpeta, variable, valor):
    """Removes a test's folder once the processes started with its environment (marked by
    variable=valor) have ended. The window's web processes outlive it for a moment, and a message
    bus or settings service a dialog started lives on; they write their caches into the folder
    as they go, which would make it again after it was removed."""
    for senal, espera in ((None, 5), (signal.SIGTERM, 3), (signal.SIGKILL, 3)):
        vivos = procesos_con(variable, valor)
        for pid in vivos if senal else []:
            try:
                os.kill(pid, senal)
            except ProcessLookupError:
                pass
        limite = time.monotonic() + espera
        while vivos and time.monotonic() < limite:
            time.sleep(0.1)
            vivos = procesos_con(variable, valor)
        if not vivos:
            break
    shutil.rmtree(carpeta, ignore_errors=True)
    if os.path.exists(carpeta):
        shutil.rmtree(carpeta)  # once more, now saying what could not be removed


def entrar_como(s, rfc, fiel=None, ruta="/"):
    """Loads the page at `ruta` with `rfc` as the taxpayer chosen and, given `fiel` (a stored
    e.firma entry: id, fielInfo, cerPath, keyPath), that e.firma loaded and active."""
    activa = fiel or {"id": None, "fielInfo": None, "cerPath": "", "keyPath": ""}
    almacen = {"state": {"fieles": [fiel] if fiel else [], "fielActivaId": activa["id"], "fielInfo": activa["fielInfo"],
                         "cerPath": activa["cerPath"], "keyPath": activa["keyPath"], "rfcActivo": rfc}, "version": 0}
    s.ejecutar("localStorage.setItem('corvan-fiel-v2', arguments[0])", json.dumps(almacen))
    s.ir(ORIGEN + ruta)
    s.esperar("return document.querySelector('aside') !== null")


class CasoVentana(unittest.TestCase):
    """A driver and a private data folder for each test."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="corvan-ventana-")
        self.xdg = os.path.join(self.tmp, "datos")
        # The last cleanup, also when the test fails: after the window and the driver are closed.
        self.addCleanup(borrar_carpeta_de_prueba, self.tmp, "XDG_DATA_HOME", self.xdg)
        self.home = os.path.join(self.tmp, "casa")
        os.makedirs(self.home)
        # The page asks the updater a few seconds after it starts: that request goes to a closed
        # port on 127.0.0.1, never to the real update server.
        self.entorno = dict(os.environ, XDG_DATA_HOME=self.xdg, HOME=self.home,
                            XDG_CACHE_HOME=os.path.join(self.tmp, "cache"),
                            XDG_CONFIG_HOME=os.path.join(self.tmp, "config"), NO_AT_BRIDGE="1",
                            CORVAN_CONNECT_TO=f"{HOST_ACTUALIZACIONES}:443:127.0.0.1:{puerto_libre()}")
        self.registro = open(os.path.join(self.tmp, "driver.log"), "w+b")
        self.addCleanup(self.registro.close)
        self.driver = None

    def arrancar_driver(self, **extra):
        self.entorno.update(extra)
        self.driver = Controlador(self.entorno, self.registro)
        self.addCleanup(self.driver.cerrar)
        return self.driver

    def sesion(self, binario=CORVAN):
        if self.driver is None:
            self.arrancar_driver()
        s = self.driver.sesion(binario)
        self.addCleanup(s.terminar)
        s.esperar("return document.readyState === 'complete'")
        return s

    def abrir_sin_fiel(self, rfc):
        """A window on its first screen with `rfc` as the taxpayer chosen and no e.firma loaded."""
        s = self.sesion()
        entrar_como(s, rfc)
        return s

    def invocar(self, cmd, args):
        """A command through corvan-invoke on the test's data folder; it must succeed."""
        r = subprocess.run([INVOKE, cmd, json.dumps(args)], env=self.entorno, capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, f"{cmd}: {r.stdout}{r.stderr}")
        return json.loads(r.stdout)

    def importar(self, cfdis, listados=()):
        """The CFDIs imported from a folder of their XML, and the (RFC, name) pairs as the 69-B list."""
        carpeta = os.path.join(self.tmp, "xml")
        os.makedirs(carpeta)
        for c in cfdis:
            with open(os.path.join(carpeta, c.uuid + ".xml"), "w", encoding="utf-8") as f:
                f.write(c.a_xml())
        self.invocar("reimportar_directorio", {"dirPath": carpeta})
        if listados:
            lista = os.path.join(self.tmp, "69b.csv")
            with open(lista, "w", encoding="utf-8") as f:
                f.write("No,RFC,Nombre,Situación del contribuyente\n")
                f.writelines(f"{i},{rfc},{nombre},Definitivo\n" for i, (rfc, nombre) in enumerate(listados, 1))
            self.invocar("importar_lista_negra", {"tipo": "69-B", "csvPath": lista})

    def registro_driver(self):
        self.registro.flush()
        self.registro.seek(0)
        return self.registro.read().decode(errors="replace")
