"""A mass download in the real window against the fake SAT, whose first package fails once: the
request stays resumable, the screen offers it at once, and "Reanudar" stores every CFDI once.

Each run waits the page's real minute before it asks the SAT, so this test takes over two."""
import os
import shutil
import sqlite3
import sys
import tempfile

from ventana_corvan import ORIGEN, PONER, RAIZ, CasoVentana, entrar_como

sys.path.insert(0, os.path.join(RAIZ, "tests", "blackbox"))
from cfdi_xml import Comprobante  # noqa: E402
from sat_falso import (RUTA_AUT, RUTA_DES, RUTA_SOL, RUTA_VER, SatFalso, b64, generar_efirma,  # noqa: E402
                       resp_fault, resp_paquete, resp_solicitud, resp_token, resp_verificacion, zip_paquete)

UUIDS = [f"{i:08d}-AAAA-4BBB-8CCC-DDDDDDDDDDDD" for i in range(1, 11)]
# Three packages of 4, 3 and 3 CFDIs.
PAQUETES = {f"SOL-1_0{n}": zip_paquete([(u + ".xml", Comprobante(u, subtotal=100, total=116).a_xml()) for u in grupo])
            for n, grupo in ((1, UUIDS[:4]), (2, UUIDS[4:7]), (3, UUIDS[7:]))}
FALLA = "Error al descargar paquete:  -  | Respuesta SAT: "

PULSAR = """const t = arguments[0];
const b = [...document.querySelectorAll('button')].find((x) => x.innerText.trim() === t && !x.disabled);
if (b) b.click(); return Boolean(b);"""

# Chooses a value in one select of the n-th date picker; true once the drawn select holds it.
FECHA = """const [n, titulo, v] = arguments;
const e = document.querySelectorAll(`select[title='${titulo}']`)[n];
if (!e || e.value === v) return Boolean(e);
if (![...e.options].some((o) => o.value === v)) return false;
Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(e, v);
e.dispatchEvent(new Event('change', {bubbles: true}));
return false;"""


class DescargaReanudada(CasoVentana):
    def test_primer_paquete_fallido_se_reanuda(self):
        dir_fiel = tempfile.mkdtemp(prefix="corvan-fiel-")
        self.addCleanup(shutil.rmtree, dir_fiel, ignore_errors=True)
        cer, key, password = generar_efirma(dir_fiel)
        sat = SatFalso().__enter__()
        self.addCleanup(sat.__exit__, None, None, None)
        with open(cer, "rb") as f:
            sat.cer = f.read()
        sat.token = "tok-" + "x" * 40
        pedidos = []

        def paquete(p):
            pedidos.append(p.datos["id_paquete"])
            if pedidos == ["SOL-1_01"]:
                return resp_fault("Internal Server Error")
            return resp_paquete(b64(PAQUETES[p.datos["id_paquete"]]))

        sat.poner(RUTA_AUT, resp_token(sat.token))
        sat.poner(RUTA_SOL, resp_solicitud("SolicitaDescargaRecibidos", id_solicitud="SOL-1"))
        sat.poner(RUTA_VER, resp_verificacion(estado="3", numero="10", paquetes=list(PAQUETES)))
        sat.poner(RUTA_DES, paquete)
        entorno = sat.entorno()
        entorno["CORVAN_CONNECT_TO"] += "," + self.entorno["CORVAN_CONNECT_TO"]
        self.entorno.update(entorno)

        info = self.invocar("validar_fiel", {"cerPath": cer, "keyPath": key, "password": password})
        s = self.sesion()
        entrar_como(s, info["rfc"], {"id": "f1", "fielInfo": info, "cerPath": cer, "keyPath": key}, "/descarga")
        # Each script acts as soon as the page lets it and answers true once it has.
        s.esperar(PONER, "input[aria-label='Contraseña de clave privada']", password)
        s.esperar(PULSAR, "Validar")
        s.esperar("return document.body.innerText.includes('2. Parámetros de descarga')")
        for n, dia in ((0, "01"), (1, "31")):
            for titulo, valor in (("Año", "2024"), ("Mes", "03"), ("Día", dia)):
                s.esperar(FECHA, n, titulo, valor)
        s.esperar(PULSAR, "Iniciar descarga")

        # A minute's wait, the check, and package 1 refused: the banner comes on the same screen.
        s.esperar("return document.querySelector('[data-prueba=pendiente]') !== null", tiempo=300)
        error = s.esperar("return document.querySelector('[data-prueba=caja-error]')?.innerText")
        self.assertTrue(error.startswith(FALLA) and "Internal Server Error" in error, error)
        ruta_db = os.path.join(self.xdg, "com.corvan.app", "corvan.db")
        consulta = "SELECT estado, total_paquetes, paquetes_descargados, xmls_procesados FROM solicitud_descarga"
        with sqlite3.connect(ruta_db) as db:
            self.assertEqual(db.execute(consulta).fetchall(), [("Descargando", 3, 0, 0)])

        s.esperar(PULSAR, "Reanudar")
        mensaje = "(document.querySelector('[data-prueba=mensaje-progreso]')?.innerText ?? '')"
        s.esperar(f"return {mensaje}.startsWith('Descarga completa')", tiempo=300)
        self.assertEqual(s.ejecutar(f"return {mensaje}"), "Descarga completa: 10 XMLs · 10 nuevos importados")
        with sqlite3.connect(ruta_db) as db:
            self.assertEqual(db.execute(consulta).fetchall(), [("Terminada", 3, 3, 10)])
            self.assertEqual(sorted(u for (u,) in db.execute("SELECT uuid FROM cfdi")), UUIDS)
        self.assertEqual(pedidos, ["SOL-1_01", "SOL-1_01", "SOL-1_02", "SOL-1_03"])
        self.assertEqual(sat.errores, [])
        self.assertTrue(s.url().startswith(ORIGEN + "/descarga"))
