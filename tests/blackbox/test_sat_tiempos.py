"""The overall time-outs, against a fake SAT that goes silent. One case per time-out length, run at
the same time so the suite takes about as long as the longest one (30 s)."""
import os
import threading
import time
import unittest

from sat_falso import RUTA_AUT, RUTA_VER, CasoSat, Respuesta


class Tiempos(CasoSat):
    def test_tiempos_agotados(self):
        # The same path serves the connection test (GET) and authentication (POST).
        self.sat.poner(RUTA_AUT, lambda p: Respuesta(accion="silencio", espera=40) if p.metodo == "GET"
                       else Respuesta("<s:Envelope>", accion="cuerpo_lento", espera=40))
        self.sat.poner(RUTA_VER, Respuesta(accion="silencio", espera=40))
        resultados = {}

        def correr(nombre, comando, args):
            # Each process its own data folder: three first starts at once would race on the schema.
            xdg = os.path.join(self.xdg, nombre)
            os.makedirs(xdg)
            inicio = time.monotonic()
            r = self.sat_invocar(comando, args, XDG_DATA_HOME=xdg)
            resultados[nombre] = (r.codigo, r.valor, time.monotonic() - inicio)

        hilos = [
            threading.Thread(target=correr, args=("prueba", "probar_conexion_sat", {})),
            threading.Thread(target=correr, args=("verificacion", "verificar_solicitud", {
                "token": "t", "idSolicitud": "s", **self.fiel(), "rfc": self.rfc})),
            threading.Thread(target=correr, args=("token", "obtener_token_sat", self.fiel())),
        ]
        for h in hilos:
            h.start()
        for h in hilos:
            h.join()
        codigo, valor, segundos = resultados["prueba"]
        self.assertEqual((codigo, valor), (1, "Timeout — el servidor no respondió en 15 segundos"))
        self.assertTrue(14 < segundos < 25, segundos)
        codigo, valor, segundos = resultados["verificacion"]
        self.assertEqual(codigo, 1)
        self.assertTrue(valor.startswith("Operation timed out after 30"), valor)
        self.assertTrue(29 < segundos < 40, segundos)
        # Headers arrived, the body never finished: the client's text without the network prefix.
        codigo, valor, segundos = resultados["token"]
        self.assertEqual(codigo, 1)
        self.assertTrue(valor.startswith("Operation timed out after 30"), valor)
        self.assertTrue(29 < segundos < 40, segundos)


if __name__ == "__main__":
    unittest.main()
