"""An export card's message in the real window, and the RFC and year it spoke of.

A taxpayer with invoices in two years and no IEPS at all: the IEPS card, asked to export, gets the
program's own "no records" answer before any save dialog. That text speaks of the RFC and year it
was asked with; once either changes it must be gone, and it must not come back when the earlier
value is chosen again. Screenshots are kept under build/ventana-pantallas/ for people to look at."""
import base64
import os
import sys
import unittest
from datetime import date

from ventana_corvan import PONER, RAIZ, CasoVentana

sys.path.insert(0, os.path.join(RAIZ, "tests", "blackbox"))
from cfdi_xml import factura, iva  # noqa: E402

ARTEFACTOS = os.environ.get("CORVAN_ARTEFACTOS", os.path.join(RAIZ, "build", "ventana-pantallas"))

YO = "YOY880808AB1"
SIN_IEPS = "No se encontraron registros de IEPS para los filtros seleccionados."
BOTON = "Exportar IEPS Multi-Tasa"

# Whether the main area shows the button of that text, ready to be pressed.
BOTON_LIBRE = "return [...document.querySelectorAll('main button')].some((x) => x.innerText.trim() === arguments[0] && !x.disabled)"

# The messages on every export card: [card title, text] for each.
MENSAJES = r"""
return [...document.querySelectorAll('[data-prueba=tarjeta-exportar]')].flatMap((t) =>
  [...t.querySelectorAll('[data-prueba=error-exportar], [data-prueba=aviso-exportar]')]
    .map((m) => [t.querySelector('h2').innerText, m.innerText.trim()]));
"""


class ExportarAvisos(CasoVentana):
    def setUp(self):
        super().setUp()
        if not os.path.exists(os.path.join(RAIZ, "ui", "dist", "index.html")):
            self.skipTest("the build embedded the test page, not the front end")
        os.makedirs(ARTEFACTOS, exist_ok=True)
        self.anio = date.today().year
        self.importar([factura(f"C0000000-0000-4000-8000-00000000000{k}", 1000, [iva(0.16, 1000)],
                               fecha=f"{anio}-03-10T10:00:00", rfc_emisor=YO, nombre_emisor="YO MISMO")
                       for k, anio in enumerate((self.anio, self.anio - 1))])

    def abrir(self):
        s = self.abrir_sin_fiel(YO)
        s.ir_a("/exportar")
        s.esperar_asentada()
        return s

    def poner(self, s, css, valor):
        """Sets a field and waits until the screen has taken it in."""
        self.assertTrue(s.ejecutar(PONER, css, valor), f"no se pudo poner {valor!r} en {css}")
        s.esperar_asentada()

    def exportar_ieps(self, s):
        """Asks the IEPS card to export and waits for its answer."""
        s.esperar(BOTON_LIBRE, BOTON)
        s.ejecutar("[...document.querySelectorAll('main button')].find((x) => x.innerText.trim() === arguments[0]).click()", BOTON)
        s.esperar_elemento("[data-prueba=error-exportar]")
        s.esperar_asentada()

    def captura(self, s, nombre):
        with open(os.path.join(ARTEFACTOS, nombre + ".png"), "wb") as f:
            f.write(base64.b64decode(s.captura()))

    def test_el_mensaje_de_una_tarjeta_se_va_al_cambiar_rfc_o_anio(self):
        s = self.abrir()
        rfc, anio = "main input[aria-label=RFC]", "main select[aria-label='Año']"
        # Leaving the RFC field loads the years that have CFDIs.
        s.esperar_elemento(rfc)
        s.ejecutar("const e = document.querySelector(arguments[0]); e.focus(); e.blur();", rfc)
        s.esperar(f"return [...document.querySelectorAll(\"{anio} option\")].some((o) => o.value === '{self.anio - 1}')")
        s.esperar_asentada()
        self.assertEqual(s.ejecutar(f"return document.querySelector(\"{anio}\").value"), str(self.anio))
        vistos = {}

        self.exportar_ieps(s)
        titulo = "IEPS Multi-Tasa a Excel"
        vistos["con mensaje"] = s.ejecutar(MENSAJES)
        self.captura(s, "exportar-sin-ieps")
        self.poner(s, anio, str(self.anio - 1))
        vistos["otro año"] = s.ejecutar(MENSAJES)
        self.captura(s, "exportar-sin-ieps-otro-anio")
        self.poner(s, anio, str(self.anio))
        vistos["el año de antes"] = s.ejecutar(MENSAJES)

        self.exportar_ieps(s)
        vistos["otra vez"] = s.ejecutar(MENSAJES)
        self.poner(s, rfc, "OTR880808AB1")
        vistos["otro RFC"] = s.ejecutar(MENSAJES)
        self.captura(s, "exportar-sin-ieps-otro-rfc")
        self.poner(s, rfc, YO)
        vistos["el RFC de antes"] = s.ejecutar(MENSAJES)

        self.assertEqual(vistos, {
            "con mensaje": [[titulo, SIN_IEPS]],
            "otro año": [],
            "el año de antes": [],
            "otra vez": [[titulo, SIN_IEPS]],
            "otro RFC": [],
            "el RFC de antes": [],
        })


if __name__ == "__main__":
    unittest.main()
