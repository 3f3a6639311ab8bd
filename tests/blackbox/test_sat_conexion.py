"""probar_conexion_sat against the fake SAT: phrases of any answer, and the failure classes."""
import os
import socket
import unittest

from corvan import CasoCorvan
from sat_falso import RUTA_AUT, Respuesta, SatFalso


class Conexion(CasoCorvan):
    def setUp(self):
        super().setUp()
        self.sat = SatFalso().__enter__()
        self.addCleanup(self.sat.__exit__, None, None, None)

    def tearDown(self):
        self.assertEqual(self.sat.errores, [])

    def probar(self, **entorno):
        return self.invocar("probar_conexion_sat", **(entorno or self.sat.entorno()))

    def test_cualquier_respuesta_es_exito(self):
        for estado, texto in [(405, "405 Method Not Allowed"), (500, "500 Internal Server Error"), (200, "200 OK"),
                              (599, "599 <unknown status code>")]:
            with self.subTest(estado=estado):
                self.sat.poner(RUTA_AUT, Respuesta("x" * 100000, estado=estado, tipo="text/html"))
                r = self.probar()
                self.assertEqual((r.codigo, r.valor), (0, "Conexión exitosa. HTTP " + texto))
        self.assertEqual(len(self.sat.peticiones), 4)
        self.assertEqual(self.sat.ultima().metodo, "GET")

    def test_el_cuerpo_no_se_espera(self):
        # Headers arrive, the body never does: the status alone is the answer.
        self.sat.poner(RUTA_AUT, Respuesta("nunca llega", estado=200, accion="cuerpo_lento", espera=60))
        r = self.probar()
        self.assertEqual((r.codigo, r.valor), (0, "Conexión exitosa. HTTP 200 OK"))

    def test_fallos_de_conexion_y_de_peticion(self):
        libre = socket.socket()
        libre.bind(("127.0.0.1", 0))
        puerto = libre.getsockname()[1]
        libre.close()  # nothing listens there now
        r = self.probar(CORVAN_CONNECT_TO=f"cfdidescargamasivasolicitud.clouda.sat.gob.mx:443:127.0.0.1:{puerto}")
        self.assertEqual(r.codigo, 1)
        self.assertTrue(r.valor.startswith("Error de conexión TCP: "), r.valor)
        self.assertIn(str(puerto), r.valor)
        # Our CA is not trusted without the seam: TLS verification refuses the server.
        self.sat.poner(RUTA_AUT, Respuesta("ok", estado=200))
        r = self.probar(**self.sat.entorno(con_ca=False))
        self.assertEqual(r.codigo, 1)
        self.assertTrue(r.valor.startswith("Error de conexión TCP: "), r.valor)
        self.assertIn("certificate", r.valor)
        self.assertEqual(self.sat.peticiones, [])
        # Connected, request sent, connection closed with no answer.
        self.sat.poner(RUTA_AUT, Respuesta(accion="cerrar"))
        r = self.probar()
        self.assertEqual(r.codigo, 1)
        self.assertTrue(r.valor.startswith("Error en la petición: "), r.valor)


if __name__ == "__main__":
    unittest.main()
