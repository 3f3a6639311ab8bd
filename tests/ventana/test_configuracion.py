"""The settings screen's database card in the real window."""
import os
import re
import unittest

from ventana_corvan import ORIGEN, RAIZ, CasoVentana


class Configuracion(CasoVentana):
    def setUp(self):
        super().setUp()
        if not os.path.exists(os.path.join(RAIZ, "ui", "dist", "index.html")):
            self.skipTest("the build embedded the test page, not the front end")

    def test_tamano_bd_cuenta_el_wal(self):
        s = self.sesion()
        # Writes of the running application stay in corvan.db-wal until a checkpoint.
        self.assertEqual(s.llamar("set_config", {"key": "relleno", "value": "x" * 800_000}), {"ok": True, "value": None})
        db = os.path.join(self.xdg, "com.corvan.app", "corvan.db")
        tam_db, tam_wal = os.path.getsize(db), os.path.getsize(db + "-wal")
        self.assertGreater(tam_wal, 800_000)
        s.ir(ORIGEN + "/config")
        s.esperar("const b = document.querySelector('[data-prueba=base-datos]'); return b && b.innerText.includes('Tamaño BD')")
        fila = s.ejecutar("""return [...document.querySelectorAll('[data-prueba=base-datos] *')]
            .find(e => e.children.length > 0 && e.innerText.startsWith('Tamaño BD')).innerText""")
        cifra = re.fullmatch(r"Tamaño BD\s+([\d,]+) KB", fila.strip())
        self.assertIsNotNone(cifra, fila)
        self.assertEqual(int(cifra.group(1).replace(",", "")), (tam_db + tam_wal) // 1024)
        self.assertEqual((os.path.getsize(db), os.path.getsize(db + "-wal")), (tam_db, tam_wal))


if __name__ == "__main__":
    unittest.main()
