"""The real window brings its page back when WebKit's web process ends under it."""
import os
import signal
import unittest

from ventana_corvan import ORIGEN, RAIZ, CasoVentana, esperar_que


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
    def esperar_registro(self, texto):
        try:
            esperar_que(lambda: texto in self.registro_driver(), f"{texto!r} en el registro")
        except AssertionError:
            raise AssertionError(f"not in the program's log: {texto!r}\n{self.registro_driver()[-2000:]}") from None

    def test_pagina_recargada_en_su_ruta_tras_terminar_el_proceso_web(self):
        if not os.path.exists(os.path.join(RAIZ, "ui", "dist", "index.html")):
            self.skipTest("the build embedded the test page, not the front end")
        s = self.sesion()
        s.ir_a("/facturas")
        # The window loads again the address it knows, which it learns from the page a moment
        # after the page changed it; the driver's answer is the window's.
        esperar_que(lambda: s.url() == ORIGEN + "/facturas", "la ventana en /facturas")
        self.assertEqual(s.ejecutar("return document.querySelectorAll('[data-prueba=\"aviso-recarga\"]').length"), 0)

        antes = procesos_web(self.driver.proc.pid)
        self.assertTrue(antes, "no web process found under the driver")
        for pid in antes:
            os.kill(pid, signal.SIGKILL)

        # WebDriver ends its session when the page's process dies; the program goes on, says why on
        # its standard error, starts a new web process and loads the same route again.
        self.esperar_registro("[ventana] web process ended (crashed); reloading app://localhost/facturas")
        self.esperar_registro("[ventana] page loaded again: app://localhost/facturas")
        despues = procesos_web(self.driver.proc.pid)
        self.assertTrue(despues)
        self.assertFalse(set(despues) & set(antes))


if __name__ == "__main__":
    unittest.main()
