"""The window on a common laptop screen of 1366x768, smaller than the window's usual first size:
the window opens wholly on the screen, the sidebar's footer included."""
import os
import shutil
import subprocess
import unittest

from ventana_corvan import RAIZ, CasoVentana

XVFB = shutil.which("Xvfb") or "/usr/bin/Xvfb"
ANCHO, ALTO = 1366, 768


class PantallaChica(CasoVentana):
    def setUp(self):
        super().setUp()
        # A display of its own with the laptop's screen, whatever display the suite runs under.
        leer, escribir = os.pipe()
        xvfb = subprocess.Popen([XVFB, "-displayfd", str(escribir), "-screen", "0", f"{ANCHO}x{ALTO}x24",
                                 "-nolisten", "tcp"], pass_fds=(escribir,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(escribir)

        def parar():
            xvfb.terminate()
            xvfb.wait(10)
        self.addCleanup(parar)
        with os.fdopen(leer) as f:
            numero = f.readline().strip()
        self.assertTrue(numero.isdigit(), "Xvfb no arrancó")
        self.entorno["DISPLAY"] = ":" + numero

    def test_ventana_entera_en_pantalla(self):
        s = self.sesion()
        rect = s.pedir("GET", "/window/rect")
        # As wide as usual; as tall as the screen allows.
        self.assertEqual((rect["width"], rect["height"]), (1280, ALTO))
        self.assertGreaterEqual(rect["x"], 0)
        self.assertGreaterEqual(rect["y"], 0)
        self.assertLessEqual(rect["x"] + rect["width"], ANCHO)
        self.assertLessEqual(rect["y"] + rect["height"], ALTO)
        self.assertEqual(s.ejecutar("return [innerWidth, innerHeight]"), [1280, ALTO])
        if not os.path.exists(os.path.join(RAIZ, "ui", "dist", "index.html")):
            self.skipTest("the build embedded the test page, not the front end")
        # The footer is the bottom of the sidebar: drawn in the page and on the screen.
        s.esperar("return document.body.innerText.includes('Corvan v')")
        pie = s.ejecutar("""const p = [...document.querySelectorAll('aside p')].find(e => e.innerText.startsWith('Corvan v'));
            const r = p.getBoundingClientRect();
            const encima = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            return {arriba: r.top, abajo: r.bottom, visible: encima === p || p.contains(encima)};""")
        self.assertTrue(pie["visible"], pie)
        self.assertGreater(pie["arriba"], ALTO / 2, pie)
        self.assertLessEqual(rect["y"] + pie["abajo"], ALTO, pie)


if __name__ == "__main__":
    unittest.main()
