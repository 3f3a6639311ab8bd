"""The window and its file dialogs on screens smaller than the window's usual first size (a common
laptop's 1366x768, and 1024x600): the window opens wholly on the screen, the sidebar's footer
included, and the save and folder dialogs fit the screen too, however large GTK would make them."""
import os
import shutil
import subprocess
import unittest

from ventana_corvan import RAIZ, CasoVentana, Controlador, esperar_que

XVFB = shutil.which("Xvfb") or "/usr/bin/Xvfb"
XDOTOOL = shutil.which("xdotool")
ANCHO, ALTO = 1366, 768

# Starts a bridge call from the page and keeps its answer in the page, for a dialog that answers
# only once it is closed.
PEDIR = """window.__respuesta = undefined;
window.webkit.messageHandlers.corvan.postMessage(JSON.stringify({cmd: arguments[0], args: arguments[1]}))
  .then(t => { window.__respuesta = JSON.parse(t); }, e => { window.__respuesta = {rechazo: String(e)}; });"""


class PantallaChica(CasoVentana):
    def pantalla(self, ancho, alto):
        """A display of its own with a screen of that size, whatever display the suite runs under."""
        leer, escribir = os.pipe()
        xvfb = subprocess.Popen([XVFB, "-displayfd", str(escribir), "-screen", "0", f"{ancho}x{alto}x24",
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
        self.pantalla(ANCHO, ALTO)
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

    # -- the file dialogs ----------------------------------------------------------------------------

    def xdotool(self, *args):
        return subprocess.run([XDOTOOL, *args], env=self.entorno, capture_output=True, text=True, timeout=60).stdout

    def dialogo(self, titulo):
        ventanas = esperar_que(lambda: self.xdotool("search", "--onlyvisible", "--name", f"^{titulo}$").split(),
                               f"el diálogo «{titulo}» abierto")
        self.assertEqual(len(ventanas), 1)
        return ventanas[0]

    def geometria(self, ventana):
        """(x, y, width, height) of a window on the screen."""
        valores = dict(linea.split("=", 1) for linea in self.xdotool("getwindowgeometry", "--shell", ventana).split())
        return tuple(int(valores[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def geometria_final(self, ventana):
        """The geometry a window keeps: GTK may size a dialog again once it is shown, so it is
        read until five readings in a row agree."""
        lecturas = []

        def estable():
            lecturas.append(self.geometria(ventana))
            return len(lecturas) >= 5 and len(set(lecturas[-5:])) == 1 and lecturas[-1]
        return esperar_que(estable, f"el tamaño estable de la ventana {ventana}")

    @unittest.skipUnless(XDOTOOL, "sin xdotool")
    def test_dialogos_caben_en_pantalla(self):
        carpeta = os.path.join(self.home, "Documentos")
        os.makedirs(carpeta)
        dialogos = [
            # bridge command, its arguments (the title names the dialog's window)
            ("dialog.save", {"title": "Guardar Excel", "filters": [{"name": "Excel", "extensions": ["xlsx"]}],
                             "defaultPath": os.path.join(carpeta, "Facturas.xlsx")}),
            ("dialog.open", {"title": "Seleccionar carpeta", "directory": True, "defaultPath": carpeta}),
        ]
        for ancho, alto in ((ANCHO, ALTO), (1024, 600)):
            self.pantalla(ancho, alto)
            controlador = Controlador(self.entorno, self.registro)
            self.addCleanup(controlador.cerrar)
            s = controlador.sesion()
            self.addCleanup(s.terminar)
            s.esperar("return document.readyState === 'complete'")
            # Twice each: GTK sizes the second opening from the size it remembered of the first.
            for cmd, args in dialogos * 2:
                with self.subTest(pantalla=f"{ancho}x{alto}", dialogo=args["title"]):
                    s.ejecutar(PEDIR, cmd, args)
                    ventana = self.dialogo(args["title"])
                    # GTK may size the window again once it is shown; what stays is what the user sees.
                    x, y, w, h = self.geometria_final(ventana)
                    self.assertGreaterEqual(x, 0, (x, y, w, h))
                    self.assertGreaterEqual(y, 0, (x, y, w, h))
                    self.assertLessEqual(x + w, ancho, (x, y, w, h))
                    self.assertLessEqual(y + h, alto, (x, y, w, h))
                    # Still a dialog to work in: cut to the screen, not shrunk to nothing.
                    self.assertGreaterEqual(h, min(alto, 500), (x, y, w, h))
                    self.xdotool("windowfocus", "--sync", ventana)
                    self.xdotool("key", "--clearmodifiers", "Escape")
                    s.esperar("return window.__respuesta !== undefined")
                    self.assertEqual(s.ejecutar("return window.__respuesta"), {"ok": True, "value": None})
            s.terminar()


if __name__ == "__main__":
    unittest.main()
