"""A payment CFDI's amounts in the real window.

A payment CFDI carries currency XXX ("no currency") and a zero total. The window's engine
(WebKitGTK) formats XXX with the generic currency sign, "¤0.00"; the invoices list, the cancelled
CFDIs and the black-list alerts must write that zero as a peso zero, "$0.00", exactly as they write
an amount in pesos, and no screen may show "¤" anywhere. Screenshots of the three tables are kept
under build/ventana-pantallas/ for people to look at."""
import base64
import os
import sqlite3
import sys
import unittest
from datetime import date

from ventana_corvan import PONER, RAIZ, CasoVentana

sys.path.insert(0, os.path.join(RAIZ, "tests", "blackbox"))
from cfdi_xml import Concepto, DocPagado, factura, iva, pago  # noqa: E402

ARTEFACTOS = os.environ.get("CORVAN_ARTEFACTOS", os.path.join(RAIZ, "build", "ventana-pantallas"))

YO = "YOY880808AB1"
PROVEEDOR = "PRX880808AB1"  # on the 69-B list: everything it issues raises an alert
FACTURA = "B0000000-0000-4000-8000-000000000001"
DOLARES = "B0000000-0000-4000-8000-000000000002"
PAGO = "B0000000-0000-4000-8000-000000000003"
PAGO_CANCELADO = "B0000000-0000-4000-8000-000000000004"
CANCELADA = "B0000000-0000-4000-8000-000000000005"

# The texts of the cells of a table's row, by the row's UUID where the table marks it, else by the
# first row whose text holds the key (a date).
CELDAS = r"""
const [tabla, clave] = arguments;
const filas = [...document.querySelectorAll(`[data-prueba=${tabla}] tbody tr:not([data-relleno])`)];
const fila = filas.find((f) => f.dataset.uuid === clave) ?? filas.find((f) => f.innerText.includes(clave));
return fila ? [...fila.cells].map((c) => c.innerText.trim()) : null;
"""


def cfdis(hoy):
    """This month of a taxpayer who buys from a listed supplier: an invoice in pesos paid by a
    payment CFDI, an invoice in dollars, and a payment and an invoice later cancelled."""
    mes = f"{hoy.year}-{hoy.month:02d}"
    de_proveedor = dict(rfc_emisor=PROVEEDOR, nombre_emisor="PROVEEDORA LISTADA", rfc_receptor=YO,
                        nombre_receptor="YO MISMO")
    return [
        factura(FACTURA, 1000, [iva(0.16, 1000)], fecha=f"{mes}-02T10:00:00", metodo_pago="PPD", **de_proveedor),
        factura(DOLARES, 100, [iva(0.16, 100)], fecha=f"{mes}-03T10:00:00", moneda="USD", tipo_cambio=17.5,
                **de_proveedor),
        pago(PAGO, f"{mes}-04T10:00:00", [DocPagado(FACTURA, 1, 1160, 1160, 0)], **de_proveedor),
        pago(PAGO_CANCELADO, f"{mes}-05T10:00:00", [DocPagado(FACTURA, 2, 0, 1, 0)], **de_proveedor),
        factura(CANCELADA, 500, [iva(0.16, 500)], fecha=f"{mes}-06T10:00:00", **de_proveedor,
                conceptos=[Concepto("Papelería", 500)]),
    ]


class ImportesDePago(CasoVentana):
    def setUp(self):
        super().setUp()
        if not os.path.exists(os.path.join(RAIZ, "ui", "dist", "index.html")):
            self.skipTest("the build embedded the test page, not the front end")
        os.makedirs(ARTEFACTOS, exist_ok=True)
        self.importar(cfdis(date.today()), [(PROVEEDOR, "PROVEEDORA LISTADA")])
        # Cancellations come from the SAT's metadata; the database is told directly, as the download would.
        with sqlite3.connect(os.path.join(self.xdg, "com.corvan.app", "corvan.db")) as db:
            db.executemany("UPDATE cfdi SET estatus = 'Cancelado' WHERE upper(uuid) = ?", [(PAGO_CANCELADO,), (CANCELADA,)])

    def abrir(self):
        s = self.abrir_sin_fiel(YO)
        return s

    def ir(self, s, ruta):
        s.ir_a(ruta)
        s.esperar_asentada()

    def pulsar(self, s, texto):
        s.esperar("return [...document.querySelectorAll('main button')].some((x) => x.innerText.trim() === arguments[0])", texto)
        ok = s.ejecutar("""const b = [...document.querySelectorAll('main button')].find((x) => x.innerText.trim() === arguments[0]);
            if (b) b.click(); return Boolean(b);""", texto)
        self.assertTrue(ok, f"no hay botón «{texto}»")
        s.esperar_asentada()

    def fila(self, s, tabla, clave):
        s.esperar_elemento(f"[data-prueba={tabla}] tbody tr")
        s.esperar_asentada()
        celdas = s.ejecutar(CELDAS, tabla, clave)
        self.assertIsNotNone(celdas, f"{tabla}: no hay fila de {clave}")
        return celdas

    def captura(self, s, nombre):
        with open(os.path.join(ARTEFACTOS, nombre + ".png"), "wb") as f:
            f.write(base64.b64decode(s.captura()))

    def test_un_pago_en_xxx_se_lee_como_cero_en_pesos(self):
        hoy = date.today()
        dia = lambda n: f"{n:02d}/{hoy.month:02d}/{hoy.year}"  # noqa: E731 - how the tables write the n-th of this month
        s = self.abrir()
        # The engine's own format of XXX is the generic sign: what the screens must not show.
        self.assertIn("¤", s.ejecutar("return new Intl.NumberFormat('es-MX', {style: 'currency', currency: 'XXX'}).format(0)"))
        genericos = {}

        self.ir(s, "/facturas")
        pago_ = self.fila(s, "tabla-facturas", PAGO)
        self.assertIn("$0.00", pago_)
        self.assertIn("XXX", pago_)
        self.assertIn("$1,160.00", self.fila(s, "tabla-facturas", FACTURA))
        self.assertIn("USD\u00a0116.00", self.fila(s, "tabla-facturas", DOLARES))
        genericos["facturas"] = s.ejecutar("return document.querySelector('main').innerText.includes('¤')")
        self.captura(s, "pago-xxx-facturas")

        self.ir(s, "/reportes")
        self.pulsar(s, "Canceladas")
        s.esperar_elemento("main input[aria-label=RFC]")
        self.assertTrue(s.ejecutar(PONER, "main input[aria-label=RFC]", YO))
        self.pulsar(s, "Consultar")
        # Subtotal, Total, Moneda: the payment's zero as pesos, next to an invoice in pesos.
        self.assertEqual(self.fila(s, "tabla-canceladas", dia(5))[5:8], ["$0.00", "$0.00", "XXX"])
        self.assertEqual(self.fila(s, "tabla-canceladas", dia(6))[5:8], ["$500.00", "$580.00", "MXN"])
        genericos["canceladas"] = s.ejecutar("return document.querySelector('main').innerText.includes('¤')")
        self.captura(s, "pago-xxx-canceladas")

        self.ir(s, "/listas")
        self.assertIn("$0.00", self.fila(s, "tabla-alertas", dia(4)))
        self.assertIn("$1,160.00", self.fila(s, "tabla-alertas", dia(2)))
        self.assertIn("USD\u00a0116.00", self.fila(s, "tabla-alertas", dia(3)))
        genericos["listas"] = s.ejecutar("return document.querySelector('main').innerText.includes('¤')")
        self.captura(s, "pago-xxx-alertas")

        self.assertEqual(genericos, {"facturas": False, "canceladas": False, "listas": False})


if __name__ == "__main__":
    unittest.main()
