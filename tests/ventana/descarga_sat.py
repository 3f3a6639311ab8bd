"""What the window's download tests share: the e.firma and the fake SAT the download talks to, and
a request for March 2024 made from the download screen."""
import os
import shutil
import sys
import tempfile

from ventana_corvan import PONER, RAIZ, CasoVentana, entrar_como

sys.path.insert(0, os.path.join(RAIZ, "tests", "blackbox"))
from sat_falso import (RUTA_AUT, RUTA_DES, RUTA_SOL, RUTA_VER, SatFalso, b64, generar_efirma,  # noqa: E402
                       resp_paquete, resp_solicitud, resp_token, resp_verificacion)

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

# The progress text of the download screen.
MENSAJE = "(document.querySelector('[data-prueba=mensaje-progreso]')?.innerText ?? '')"

CONSULTA_SOLICITUD = "SELECT estado, total_paquetes, paquetes_descargados, xmls_procesados FROM solicitud_descarga"


class CasoDescarga(CasoVentana):
    """A test's fake SAT that accepts request SOL-1 for received CFDIs, has it ready at the first
    check with the packages `paquetes` (id → ZIP bytes) and hands them out, or answers each package
    request with `paquete(peticion)` when given; and the download screen that asks for it."""

    def preparar_sat(self, paquetes, cfdis, paquete=None):
        dir_fiel = tempfile.mkdtemp(prefix="corvan-fiel-")
        self.addCleanup(shutil.rmtree, dir_fiel, ignore_errors=True)
        self.cer, self.key, self.password = generar_efirma(dir_fiel)
        sat = SatFalso().__enter__()
        self.addCleanup(sat.__exit__, None, None, None)
        with open(self.cer, "rb") as f:
            sat.cer = f.read()
        sat.token = "tok-" + "x" * 40
        sat.poner(RUTA_AUT, resp_token(sat.token))
        sat.poner(RUTA_SOL, resp_solicitud("SolicitaDescargaRecibidos", id_solicitud="SOL-1"))
        sat.poner(RUTA_VER, resp_verificacion(estado="3", numero=str(cfdis), paquetes=list(paquetes)))
        sat.poner(RUTA_DES, paquete or (lambda p: resp_paquete(b64(paquetes[p.datos["id_paquete"]]))))
        entorno = sat.entorno()
        entorno["CORVAN_CONNECT_TO"] += "," + self.entorno["CORVAN_CONNECT_TO"]
        self.entorno.update(entorno)
        self.ruta_db = os.path.join(self.xdg, "com.corvan.app", "corvan.db")
        return sat

    def pedir_marzo(self):
        """The download screen with the e.firma validated, and a request for March 2024 started."""
        info = self.invocar("validar_fiel", {"cerPath": self.cer, "keyPath": self.key, "password": self.password})
        s = self.sesion()
        entrar_como(s, info["rfc"], {"id": "f1", "fielInfo": info, "cerPath": self.cer, "keyPath": self.key},
                    "/descarga")
        # Each script acts as soon as the page lets it and answers true once it has.
        s.esperar(PONER, "input[aria-label='Contraseña de clave privada']", self.password)
        s.esperar(PULSAR, "Validar")
        s.esperar("return document.body.innerText.includes('2. Parámetros de descarga')")
        for n, dia in ((0, "01"), (1, "31")):
            for titulo, valor in (("Año", "2024"), ("Mes", "03"), ("Día", dia)):
                s.esperar(FECHA, n, titulo, valor)
        s.esperar(PULSAR, "Iniciar descarga")
        return s
