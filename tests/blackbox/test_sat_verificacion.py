"""verificar_solicitud against the fake SAT: states, packages, counts, 5004 and the error texts."""
import unittest

from sat_falso import RUTA_VER, CasoSat, Respuesta, fixture, resp_fault, resp_verificacion, sobre

TOKEN = "token-de-verificacion"
ERROR_INTERNO = ("El SAT reportó un error interno al procesar la solicitud. Intenta con un rango de fechas más corto "
                 "(ej. 1 mes) o espera unos minutos antes de reintentar.")
RECHAZADA = ("Solicitud rechazada por el SAT. Causas más comunes: (1) solicitud duplicada — ya existe una pendiente "
             "con los mismos parámetros, espera a que termine o usa 'Reanudar'; (2) límite diario agotado — el SAT "
             "permite máx. 20 solicitudes/día por RFC; (3) el rango de fechas excede lo permitido.")
EXPIRADA = "Solicitud expirada. El SAT solo conserva las solicitudes ~72 horas. Inicia una nueva descarga."
EXPIRADA_5004 = "Solicitud expirada: el SAT solo conserva las solicitudes ~72 horas. Inicia una nueva descarga."
CLAVES = ["id_solicitud", "estado", "cod_estado_sol", "mensaje", "numero_cfdis", "total_paquetes", "paquetes",
          "sat_raw"]


class Verificacion(CasoSat):
    def setUp(self):
        super().setUp()
        self.sat.token = TOKEN

    def verificar(self, id_solicitud="sol-1", **extra):
        return self.sat_invocar("verificar_solicitud", dict({"token": TOKEN, "idSolicitud": id_solicitud,
                                                             **self.fiel(), "rfc": self.rfc}, **extra))

    def test_respuestas_reales(self):
        dos = fixture("sat-soap", "verify_response-2-packages.xml")
        if not dos:
            self.skipTest("sin fixtures")
        with open(dos, "rb") as f:
            cuerpo = f.read()
        self.sat.poner(RUTA_VER, Respuesta(cuerpo))
        r = self.verificar("4e80345d")
        self.assertEqual(r.codigo, 0, r.salida)
        self.assertEqual(list(r.valor), CLAVES)
        self.assertEqual(r.valor, {
            "id_solicitud": "4e80345d", "estado": "Terminada", "cod_estado_sol": "3", "mensaje": "Solicitud Aceptada",
            "numero_cfdis": 12345, "total_paquetes": 2,
            "paquetes": ["4e80345d-917f-40bb-a98f-4a73939343c5_01", "4e80345d-917f-40bb-a98f-4a73939343c5_02"],
            "sat_raw": cuerpo[:600].decode()})
        self.assertTrue(r.error.startswith("[verificacion] id=4e80345d estado=Terminada cod=3 msg=Solicitud Aceptada "
                                           "num_cfdis=12345 paquetes=2 | raw=<s:Envelope"), r.error)
        p = self.sat.ultima(RUTA_VER)
        self.assertEqual((p.datos["id_solicitud"], p.datos["rfc"]), ("4e80345d", self.rfc))
        with open(fixture("sat-soap", "verify_response-0-packages.xml"), "rb") as f:
            self.sat.poner(RUTA_VER, Respuesta(f.read()))
        v = self.verificar().valor
        self.assertEqual((v["estado"], v["cod_estado_sol"], v["mensaje"], v["paquetes"], v["total_paquetes"]),
                         ("Rechazada", "5", RECHAZADA, [], 0))

    def test_estados(self):
        casos = [("1", "Aceptada", "M"), ("2", "EnProceso", "M"), ("3", "Terminada", "M"), ("4", "Error", ERROR_INTERNO),
                 ("5", "Rechazada", RECHAZADA), ("6", "Error", EXPIRADA), (None, "EnProceso", "M")]
        for estado, palabra, mensaje in casos:
            with self.subTest(estado=estado):
                self.sat.poner(RUTA_VER, resp_verificacion(estado=estado, mensaje="M"))
                v = self.verificar().valor
                self.assertEqual((v["estado"], v["cod_estado_sol"], v["mensaje"]), (palabra, estado or "", mensaje))
        self.assertEqual(len(RECHAZADA.encode()), 296)
        self.assertEqual(len(ERROR_INTERNO.encode()), 155)
        self.assertEqual(len(EXPIRADA.encode()), 94)

    def test_el_nombre_de_atributo_va_completo(self):
        # CodigoEstadoSolicitud (5000) comes before EstadoSolicitud (3): the state is 3.
        cuerpo = sobre('<VerificaSolicitudDescargaResult CodigoEstadoSolicitud="5000" CodEstatus="5000" '
                       'EstadoSolicitud="3" NumeroCFDIs="1" Mensaje="Solicitud Aceptada"/>')
        self.sat.poner(RUTA_VER, Respuesta(cuerpo))
        self.assertEqual(self.verificar().valor["estado"], "Terminada")

    def test_paquetes_y_numero_de_cfdis(self):
        self.sat.poner(RUTA_VER, resp_verificacion(extra="", paquetes=["\n   P_01  \n", "", "\u3000P_02"]))
        v = self.verificar().valor
        self.assertEqual((v["paquetes"], v["total_paquetes"]), (["P_01", "", "P_02"], 3))
        for numero, esperado in [("+12", 12), ("0", 0), ("4294967295", 4294967295), (None, 0)]:
            with self.subTest(numero=numero):
                self.sat.poner(RUTA_VER, resp_verificacion(numero=numero))
                self.assertEqual(self.verificar().valor["numero_cfdis"], esperado)

    def test_estados_y_cuentas_fuera_de_rango(self):
        # A state or count the SAT never writes is an error that names it, never "in progress" or 0.
        casos = [("EstadoSolicitud", {"estado": e}, "no es un estado de solicitud conocido")
                 for e in ("-1", "0", "7", "12", "03", " 3", "", "4294967296")]
        casos += [("NumeroCFDIs", {"numero": n}, "no es un número de CFDIs")
                  for n in ("-5", "4294967296", "99999999999999999999", "12.5", " 12", "", "+", "1e3")]
        for atributo, campos, motivo in casos:
            valor = next(iter(campos.values()))
            with self.subTest(atributo=atributo, valor=valor):
                respuesta = resp_verificacion(**campos)
                self.sat.poner(RUTA_VER, respuesta)
                r = self.verificar()
                self.assertNotEqual(r.codigo, 0, r.salida)
                self.assertEqual(r.valor, f'Respuesta del SAT no válida: {atributo}="{valor}" {motivo} | Respuesta: '
                                 + respuesta.cuerpo.decode()[:500])

    def test_5004_no_es_error(self):
        cuerpo = sobre('<VerificaSolicitudDescargaResult CodEstatus="5004" Mensaje="No se encontró la solicitud">'
                       "<IdsPaquetes>no-cuenta</IdsPaquetes>" + "x" * 600 + "</VerificaSolicitudDescargaResult>")
        self.sat.poner(RUTA_VER, Respuesta(cuerpo))
        r = self.verificar("vieja")
        self.assertEqual(r.codigo, 0, r.salida)
        self.assertEqual(r.valor, {"id_solicitud": "vieja", "estado": "Error", "cod_estado_sol": "5004",
                                   "mensaje": EXPIRADA_5004, "numero_cfdis": 0, "total_paquetes": 0, "paquetes": [],
                                   "sat_raw": cuerpo.encode()[:400].decode()})
        self.assertEqual(r.error, "[verificacion] 5004 definitivo — solicitud expirada o inexistente. id=vieja\n")

    def test_errores_del_servicio(self):
        nada = Respuesta("<html>Servicio en mantenimiento</html>", estado=503, tipo="text/html")
        c300 = resp_verificacion(cod="300", mensaje="Usuario no válido", estado=None)
        falla = resp_fault("Token inválido")
        casos = [
            (nada, "Error del servicio SAT (CodEstatus=): | Respuesta: <html>Servicio en mantenimiento</html>"),
            (c300, "Error del servicio SAT (CodEstatus=300): Usuario no válido | Respuesta: " + c300.cuerpo.decode()),
            # A SOAP fault with status 500 is read like any answer.
            (falla, "Error del servicio SAT (CodEstatus=): Fault: Token inválido | Respuesta: " + falla.cuerpo.decode()),
        ]
        for respuesta, error in casos:
            with self.subTest(error=error[:45]):
                self.sat.poner(RUTA_VER, respuesta)
                self.assertEqual(self.verificar().valor, error)
        largo = "Q" * 700
        self.sat.poner(RUTA_VER, Respuesta(largo))
        self.assertEqual(self.verificar().valor, "Error del servicio SAT (CodEstatus=): | Respuesta: " + "Q" * 500)

    def test_bytes_que_no_son_utf8(self):
        cuerpo = sobre('<VerificaSolicitudDescargaResult CodEstatus="5000" EstadoSolicitud="2" '
                       'Mensaje="Solicitud en proceso \xe9\xff"/>'.encode("latin-1").decode("latin-1"))
        self.sat.poner(RUTA_VER, Respuesta(cuerpo.encode("latin-1")))
        v = self.verificar().valor
        self.assertEqual(v["mensaje"], "Solicitud en proceso \ufffd\ufffd")
        self.assertIn("\ufffd\ufffd", v["sat_raw"])

    def test_fallos_antes_de_la_red(self):
        self.assertEqual(self.verificar(cerPath="/no/existe.cer").valor, "No such file or directory (os error 2)")
        self.assertEqual(self.verificar(password="mala").valor, "Contraseña incorrecta para el archivo .key (PBES2)")
        self.assertEqual(self.sat.peticiones, [])


if __name__ == "__main__":
    unittest.main()
