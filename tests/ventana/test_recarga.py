"""The real window brings its page back when WebKit's web process ends under it."""
import os
import signal
import time
import unittest

from ventana_corvan import RAIZ, CasoVentana, ErrorWebDriver


def descendientes(pid):
    """Every process below `pid`, found through /proc."""
    hijos = {}
    for entrada in os.listdir("/proc"):
        if not entrada.isdigit():
            continue
        try:
            with open(f"/proc/{entrada}/stat") as f:
                campos = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        hijos.setdefault(int(campos[1]), []).append(int(entrada))
    todos, pendientes = [], [pid]
    while pendientes:
        for h in hijos.get(pendientes.pop(), []):
            todos.append(h)
            pendientes.append(h)
    return todos


def procesos_web(pid):
    def nombre(p):
        try:
            with open(f"/proc/{p}/comm") as f:
                return f.read().strip()
        except OSError:
            return ""
    return [p for p in descendientes(pid) if nombre(p).startswith("WebKitWebProces")]


class Recarga(CasoVentana):
    def esperar_tolerante(self, s, condicion_js, tiempo=40):
        """Like `esperar`, but a driver error while the page is being replaced counts as not yet."""
        limite = time.monotonic() + tiempo
        while time.monotonic() < limite:
            try:
                if s.ejecutar(condicion_js):
                    return
            except ErrorWebDriver:
                pass
            time.sleep(0.2)
        raise AssertionError(f"no se cumplió a tiempo: {condicion_js}")

    def test_pagina_recargada_en_su_ruta_tras_terminar_el_proceso_web(self):
        if not os.path.exists(os.path.join(RAIZ, "ui", "dist", "index.html")):
            self.skipTest("the build embedded the test page, not the front end")
        s = self.sesion()
        s.esperar("return !!document.querySelector('nav a[href=\"/facturas\"]')")
        s.ejecutar("document.querySelector('nav a[href=\"/facturas\"]').click(); window.__antes = 1;")
        s.esperar("return location.pathname === '/facturas'")
        self.assertEqual(s.ejecutar("return document.querySelectorAll('[data-prueba=\"aviso-recarga\"]').length"), 0)

        web = procesos_web(self.driver.proc.pid)
        self.assertTrue(web, "no web process found under the driver")
        for pid in web:
            os.kill(pid, signal.SIGKILL)

        # A new page (the mark of the old one is gone) on the same route, with the message.
        self.esperar_tolerante(s, "return window.__antes === undefined && location.pathname === '/facturas'"
                                  " && !!document.querySelector('[data-prueba=\"aviso-recarga\"]')")
        self.assertIn("La página dejó de responder y se volvió a cargar.",
                      s.ejecutar("return document.querySelector('[data-prueba=\"aviso-recarga\"]').innerText"))
        # The reason is on the program's standard error, which the driver's log collects.
        limite = time.monotonic() + 5
        while "[ventana] web process ended" not in self.registro_driver() and time.monotonic() < limite:
            time.sleep(0.1)
        self.assertIn("[ventana] web process ended (crashed); reloading app://localhost/facturas", self.registro_driver())


if __name__ == "__main__":
    unittest.main()
