"""The size cap of each SAT answer: 1 MiB for authentication, download request and verification,
whether the answer states its length or not; the package download keeps its own, larger cap."""
import unittest

from sat_falso import (RUTA_AUT, RUTA_DES, RUTA_SOL, RUTA_VER, CasoSat, Respuesta, b64, resp_paquete,
                       resp_solicitud, resp_token, resp_verificacion, zip_paquete)

TOKEN = "token-de-limites"
MIB = 1 << 20
EXCEDE = "La respuesta del SAT excede 1048576 bytes"
PARAMS = {"rfc": "EKU9003173C9", "es_emitidos": True, "fecha_inicio": "2024-01-01T00:00:00",
          "fecha_fin": "2024-01-31T23:59:59", "tipo_solicitud": "CFDI", "rfc_receptores": ["AAA010101AAA"]}


def a_medida(respuesta, largo):
    """The same answer padded with spaces after its envelope to exactly `largo` bytes."""
    falta = largo - len(respuesta.cuerpo)
    assert falta >= 0
    return respuesta.cuerpo + b" " * falta


class Limites(CasoSat):
    def setUp(self):
        super().setUp()
        self.sat.token = TOKEN

    def test_respuestas_cortas_hasta_un_mib(self):
        intercambios = [
            ("obtener_token_sat", RUTA_AUT, resp_token("tok"), lambda: self.fiel(),
             lambda v: self.assertEqual(v["token"], "tok")),
            ("solicitar_descarga", RUTA_SOL, resp_solicitud(id_solicitud="sol-1"),
             lambda: dict(self.fiel(token=TOKEN), params=PARAMS),
             lambda v: self.assertEqual(v["id_solicitud"], "sol-1")),
            ("verificar_solicitud", RUTA_VER, resp_verificacion(estado="2"),
             lambda: {"token": TOKEN, "idSolicitud": "s", **self.fiel(), "rfc": self.rfc},
             lambda v: self.assertEqual(v["estado"], "EnProceso")),
        ]
        for comando, ruta, respuesta, args, comprobar in intercambios:
            for accion in (None, "sin_largo"):
                for largo, cabe in ((MIB, True), (MIB + 1, False), (7 * MIB, False)):
                    with self.subTest(comando=comando, accion=accion, largo=largo):
                        self.sat.poner(ruta, Respuesta(a_medida(respuesta, largo), accion=accion))
                        r = self.sat_invocar(comando, args())
                        if cabe:
                            self.assertEqual(r.codigo, 0, r.salida)
                            comprobar(r.valor)
                        else:
                            self.assertEqual((r.codigo, r.valor), (1, EXCEDE))

    def test_el_paquete_conserva_su_limite(self):
        # A package answer far over 1 MiB is read whole (the padding follows the envelope).
        zip_bytes = zip_paquete([("a.xml", "<x/>")])
        respuesta = resp_paquete(b64(zip_bytes))
        for accion in (None, "sin_largo"):
            with self.subTest(accion=accion):
                self.sat.poner(RUTA_DES, Respuesta(a_medida(respuesta, 3 * MIB), accion=accion))
                v = self.sat_ok("descargar_paquete", {"token": TOKEN, "idPaquete": "P", **self.fiel(),
                                                      "rfc": self.rfc, "destinoDir": self.xdg + "/cfdis"})
                self.assertEqual((v["xmls_count"], v["bytes"]), (1, len(zip_bytes)))


if __name__ == "__main__":
    unittest.main()
