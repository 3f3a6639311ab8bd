"""A mass download in the real window whose second package holds, beside two good CFDIs, one
stamped CFDI cut in half: the other eight are stored, the request is finished, and the final text
names the file the reader could not read, with its reason.

The page waits its real minute before it asks the SAT, so this test takes over one."""
import sqlite3

from descarga_sat import CONSULTA_SOLICITUD, MENSAJE, CasoDescarga
from cfdi_xml import Comprobante
from sat_falso import zip_paquete

UUIDS = [f"{i:08d}-AAAA-4BBB-8CCC-DDDDDDDDDDDD" for i in range(1, 10)]
XML = {u: Comprobante(u, subtotal=100, total=116).a_xml() for u in UUIDS}
CORTADO = UUIDS[5]
# Three packages of 3 files each; the last file of the second is the first half of its CFDI.
PAQUETES = {f"SOL-1_0{n}": zip_paquete([(u + ".xml", XML[u][:len(XML[u]) // 2] if u == CORTADO else XML[u])
                                        for u in UUIDS[3 * (n - 1):3 * n]])
            for n in (1, 2, 3)}


class DescargaConXmlIlegible(CasoDescarga):
    def test_xml_cortado_se_nombra_al_final(self):
        sat = self.preparar_sat(PAQUETES, len(UUIDS))
        s = self.pedir_marzo()
        s.esperar(f"return {MENSAJE}.startsWith('Descarga completa')", tiempo=300)
        self.assertRegex(s.ejecutar(f"return {MENSAJE}"),
                         r'^Descarga completa: 9 XMLs · 8 nuevos importados · 1 XML no leído: '
                         f'"{CORTADO}\\.xml": Error parseando XML: [^;]+$')
        with sqlite3.connect(self.ruta_db) as db:
            # Finished, not offered again: a new download would bring the same file.
            self.assertEqual(db.execute(CONSULTA_SOLICITUD).fetchall(), [("Terminada", 3, 3, 9)])
            self.assertEqual(sorted(u for (u,) in db.execute("SELECT uuid FROM cfdi")),
                             [u for u in UUIDS if u != CORTADO])
        self.assertEqual(sat.errores, [])
