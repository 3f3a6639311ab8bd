"""A mass download in the real window against the fake SAT, whose first package fails once: the
request stays resumable, the screen offers it at once, and "Reanudar" stores every CFDI once.

Each run waits the page's real minute before it asks the SAT, so this test takes over two."""
import sqlite3

from descarga_sat import CONSULTA_SOLICITUD, MENSAJE, PULSAR, CasoDescarga
from ventana_corvan import ORIGEN
from cfdi_xml import Comprobante
from sat_falso import b64, resp_fault, resp_paquete, zip_paquete

UUIDS = [f"{i:08d}-AAAA-4BBB-8CCC-DDDDDDDDDDDD" for i in range(1, 11)]
# Three packages of 4, 3 and 3 CFDIs.
PAQUETES = {f"SOL-1_0{n}": zip_paquete([(u + ".xml", Comprobante(u, subtotal=100, total=116).a_xml()) for u in grupo])
            for n, grupo in ((1, UUIDS[:4]), (2, UUIDS[4:7]), (3, UUIDS[7:]))}
FALLA = "Error al descargar paquete:  -  | Respuesta SAT: "


class DescargaReanudada(CasoDescarga):
    def test_primer_paquete_fallido_se_reanuda(self):
        pedidos = []

        def paquete(p):
            pedidos.append(p.datos["id_paquete"])
            if pedidos == ["SOL-1_01"]:
                return resp_fault("Internal Server Error")
            return resp_paquete(b64(PAQUETES[p.datos["id_paquete"]]))

        sat = self.preparar_sat(PAQUETES, len(UUIDS), paquete)
        s = self.pedir_marzo()

        # A minute's wait, the check, and package 1 refused: the banner comes on the same screen.
        s.esperar("return document.querySelector('[data-prueba=pendiente]') !== null", tiempo=300)
        error = s.esperar("return document.querySelector('[data-prueba=caja-error]')?.innerText")
        self.assertTrue(error.startswith(FALLA) and "Internal Server Error" in error, error)
        with sqlite3.connect(self.ruta_db) as db:
            self.assertEqual(db.execute(CONSULTA_SOLICITUD).fetchall(), [("Descargando", 3, 0, 0)])

        s.esperar(PULSAR, "Reanudar")
        s.esperar(f"return {MENSAJE}.startsWith('Descarga completa')", tiempo=300)
        self.assertEqual(s.ejecutar(f"return {MENSAJE}"), "Descarga completa: 10 XMLs · 10 nuevos importados")
        with sqlite3.connect(self.ruta_db) as db:
            self.assertEqual(db.execute(CONSULTA_SOLICITUD).fetchall(), [("Terminada", 3, 3, 10)])
            self.assertEqual(sorted(u for (u,) in db.execute("SELECT uuid FROM cfdi")), UUIDS)
        self.assertEqual(pedidos, ["SOL-1_01", "SOL-1_01", "SOL-1_02", "SOL-1_03"])
        self.assertEqual(sat.errores, [])
        self.assertTrue(s.url().startswith(ORIGEN + "/descarga"))
