"""A whole mass download as the page drives it, against the fake SAT: token, request, its
bookkeeping, verification until finished, every package, then parsear_directorio over the folder."""
import os
import re
import unittest

from sat_falso import (RUTA_AUT, RUTA_DES, RUTA_SOL, RUTA_VER, CasoSat, b64, fixture, resp_paquete, resp_solicitud,
                       resp_token, resp_verificacion, zip_paquete)

CFDIS = ["cfdiutils_cfdi40-real.xml", "satcfdi_ingreso_iva16_stamped_pue.xml", "satcfdi_ingreso_iva16_stamped_ppd.xml",
         "jmd_factura_global.xml", "pycfdi_nomina12_40.xml"]


class DescargaCompleta(CasoSat):
    def test_de_punta_a_punta(self):
        rutas = [fixture("cfdi", n) for n in CFDIS]
        if not all(rutas):
            self.skipTest("sin fixtures")
        # The SAT's own test e.firma when present, as a user would load it.
        cer, key, pw = (fixture("efirma", n) for n in ("EKU9003173C9.cer", "EKU9003173C9.key",
                                                       "EKU9003173C9-password.txt"))
        if cer:
            with open(pw) as f:
                fiel = {"cerPath": cer, "keyPath": key, "password": f.read().strip()}
            with open(cer, "rb") as f:
                self.sat.cer = f.read()
        else:
            fiel = self.fiel()
        xmls = []
        for r in rutas:
            with open(r, "rb") as f:
                xmls.append((os.path.basename(r), f.read()))
        uuids = {re.search(rb'UUID="([^"]+)"', x).group(1).decode().upper() for _, x in xmls}
        paquetes = {"SOL-1_01": zip_paquete(xmls[:3], "deflate"), "SOL-1_02": zip_paquete(xmls[3:], "xz")}
        verificaciones = []

        def verificacion(p):
            verificaciones.append(p)
            if len(verificaciones) == 1:
                return resp_verificacion(estado="2", numero="0", mensaje="Solicitud en proceso")
            return resp_verificacion(estado="3", numero=str(len(xmls)), paquetes=list(paquetes))

        token = "tok-" + "x" * 40
        self.sat.poner(RUTA_AUT, resp_token(token))
        self.sat.poner(RUTA_SOL, resp_solicitud("SolicitaDescargaEmitidos", id_solicitud="SOL-1"))
        self.sat.poner(RUTA_VER, verificacion)
        self.sat.poner(RUTA_DES, lambda p: resp_paquete(b64(paquetes[p.datos["id_paquete"]])))

        t = self.sat_ok("obtener_token_sat", fiel)["token"]
        self.assertEqual(t, token)
        self.sat.token = token
        destino = self.sat_ok("obtener_ruta_cfdis", {"rfc": "EKU9003173C9", "anio": "2024", "mes": "enero"})
        params = {"rfc": "EKU9003173C9", "es_emitidos": True, "fecha_inicio": "2024-01-01T00:00:00",
                  "fecha_fin": "2024-01-31T23:59:59", "tipo_solicitud": "CFDI", "rfc_receptores": []}
        sol = self.sat_ok("solicitar_descarga", dict(fiel, token=t, params=params))
        self.assertEqual(sol["id_solicitud"], "SOL-1")
        self.assertIsNone(self.ok("guardar_solicitud", {"id": "SOL-1", "rfc": "EKU9003173C9", "tipo": "emitidos",
                                                        "fechaInicio": "2024-01-01", "fechaFin": "2024-01-31",
                                                        "destinoDir": destino}))
        args_ver = dict(fiel, token=t, idSolicitud="SOL-1", rfc="EKU9003173C9")
        while True:
            v = self.sat_ok("verificar_solicitud", args_ver)
            self.ok("actualizar_solicitud", {"id": "SOL-1", "estado": v["estado"], "totalPaquetes": v["total_paquetes"],
                                             "paquetesDescargados": 0, "xmlsProcesados": 0})
            if v["estado"] == "Terminada":
                break
            self.assertEqual(self.ok("obtener_solicitud_pendiente", {"rfc": "EKU9003173C9"})["estado"], "EnProceso")
        self.assertEqual(v["paquetes"], ["SOL-1_01", "SOL-1_02"])
        total = 0
        for i, paquete in enumerate(v["paquetes"], 1):
            r = self.sat_ok("descargar_paquete", dict(fiel, token=t, idPaquete=paquete, rfc="EKU9003173C9",
                                                      destinoDir=destino))
            self.assertEqual(r["bytes"], len(paquetes[paquete]))
            total += r["xmls_count"]
            self.ok("actualizar_solicitud", {"id": "SOL-1", "estado": "Descargando", "totalPaquetes": 2,
                                             "paquetesDescargados": i, "xmlsProcesados": total})
        self.assertEqual(sorted(os.listdir(destino)), sorted(n for n, _ in xmls))
        self.assertEqual(len(self.sat.peticiones), 6)

        r = self.invocar("parsear_directorio", {"dirPath": destino})
        if r.codigo == 2:
            self.skipTest("parsear_directorio no está en esta rama todavía")
        self.assertEqual(r.codigo, 0, r.salida)
        self.assertEqual({c["uuid"].upper() for c in r.valor}, uuids)
        guardados = self.ok("guardar_cfdis", {"cfdis": r.valor})
        self.assertEqual(guardados, len(xmls))
        self.ok("actualizar_solicitud", {"id": "SOL-1", "estado": "Terminada", "totalPaquetes": 2,
                                         "paquetesDescargados": 2, "xmlsProcesados": guardados})
        self.assertIsNone(self.ok("obtener_solicitud_pendiente", {"rfc": "EKU9003173C9"}))
        hist = self.ok("obtener_historial_solicitudes", {"rfc": "EKU9003173C9"})
        self.assertEqual([(h["id"], h["estado"], h["xmls_procesados"], h["destino_dir"]) for h in hist],
                         [("SOL-1", "Terminada", len(xmls), destino)])


if __name__ == "__main__":
    unittest.main()
