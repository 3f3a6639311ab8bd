"""obtener_token_sat against the fake SAT: the signed request, the token, and every failure."""
import datetime
import os
import socket
import unittest

from sat_falso import (RUTA_AUT, CasoSat, Peticion, Respuesta, Verificador, fixture, resp_token, sobre)


def puerto_libre():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    puerto = s.getsockname()[1]
    s.close()
    return puerto


class Token(CasoSat):
    def test_token_de_una_respuesta_real(self):
        ruta = fixture("sat-soap", "authenticate_response-with-token.xml")
        if not ruta:
            self.skipTest("sin fixtures")
        with open(ruta, "rb") as f:
            respuesta = f.read()
        self.sat.poner(RUTA_AUT, Respuesta(respuesta))
        r = self.sat_invocar("obtener_token_sat", self.fiel())
        self.assertEqual(r.codigo, 0, r.salida)
        token = respuesta.decode().split("<AutenticaResult>")[1].split("</AutenticaResult>")[0]
        self.assertEqual(list(r.valor), ["token", "expira"])
        self.assertEqual(r.valor["token"], token)
        # expira is the request's own Expires, Created + 300 s, whatever the SAT answers.
        pet = self.sat.ultima(RUTA_AUT)
        self.assertEqual(r.valor["expira"], pet.datos["expira"])
        creado = datetime.datetime.strptime(pet.datos["creado"], "%Y-%m-%dT%H:%M:%S.%fZ")
        self.assertEqual(datetime.datetime.strptime(r.valor["expira"], "%Y-%m-%dT%H:%M:%S.%fZ") - creado,
                         datetime.timedelta(seconds=300))
        # The token is a secret: the diagnostic line carries its length, never its text.
        self.assertEqual(r.error, f"[auth] AutenticaResult recibido ({len(token)} bytes)\n")
        self.assertNotIn(token[:20], r.error)

    def test_formas_del_elemento_del_token(self):
        no_encontrado, vacio = "Token no encontrado. Respuesta SAT: ", "Token vacío. Respuesta SAT: "
        casos = [
            ("<AutenticaResult>   tok-en\r\n</AutenticaResult>", "tok-en", None),
            ("<AutenticaResult>\u00a0t\u3000</AutenticaResult>", "t", None),
            ("<AutenticaResult/>", None, no_encontrado),
            ('<AutenticaResult xmlns="x">tok</AutenticaResult>', None, no_encontrado),
            # An empty token would sign nothing in: the page must not keep it.
            ("<AutenticaResult></AutenticaResult>", None, vacio),
            ("<AutenticaResult> \r\n\t\u2028\u3000 </AutenticaResult>", None, vacio),
            ("<AutenticaResult></AutenticaResult><AutenticaResult>tok</AutenticaResult>", None, vacio),
        ]
        for elemento, token, error in casos:
            with self.subTest(elemento=elemento):
                cuerpo = sobre(f'<AutenticaResponse xmlns="http://DescargaMasivaTerceros.gob.mx">{elemento}'
                               "</AutenticaResponse>")
                self.sat.poner(RUTA_AUT, Respuesta(cuerpo))
                r = self.sat_invocar("obtener_token_sat", self.fiel())
                self.assertEqual(r.codigo, 0 if token else 1, r.salida)
                if token:
                    self.assertEqual(r.valor["token"], token)
                else:
                    self.assertEqual(r.valor, error + cuerpo)
                    self.assertEqual(r.error, "")  # no diagnostic line without a token

    def test_fallo_soap_real_y_extracto(self):
        ruta = fixture("sat-soap", "authenticate_response-with-error.xml")
        if ruta:
            with open(ruta, "rb") as f:
                fallo = f.read()
            self.sat.poner(RUTA_AUT, Respuesta(fallo, estado=500))
            self.assertEqual(self.sat_falla("obtener_token_sat", self.fiel()),
                             "Token no encontrado. Respuesta SAT: " + fallo.decode())
        # 2,000 bytes without a token; bytes 499 and 500 are one two-byte character.
        cuerpo = "x" * 499 + "é" + "y" * 1499
        self.assertEqual(len(cuerpo.encode()), 2000)
        self.sat.poner(RUTA_AUT, Respuesta(cuerpo, estado=500))
        self.assertEqual(self.sat_falla("obtener_token_sat", self.fiel()),
                         "Token no encontrado. Respuesta SAT: " + "x" * 499)
        # Bytes that are not UTF-8 arrive replaced, never as a failure of their own.
        self.sat.poner(RUTA_AUT, Respuesta(b"<html>\xff\xfe error \xe9</html>", estado=503, tipo="text/html"))
        self.assertEqual(self.sat_falla("obtener_token_sat", self.fiel()),
                         "Token no encontrado. Respuesta SAT: <html>\ufffd\ufffd error \ufffd</html>")

    def test_fallos_antes_de_la_red(self):
        pem = os.path.join(self.dir_fiel, "fiel.pem")
        casos = [
            (self.fiel(password="otra"), "Contraseña incorrecta para el archivo .key (PBES2)"),
            (self.fiel(cerPath="/no/existe.cer", keyPath="/no/existe.key"), "No such file or directory (os error 2)"),
            (self.fiel(keyPath="/no/existe.key"), "No such file or directory (os error 2)"),
        ]
        for args, error in casos:
            with self.subTest(error=error):
                self.assertEqual(self.sat_falla("obtener_token_sat", args), error)
        # A PEM certificate is not a DER one: refused after the key opened, before any traffic,
        # saying which form is expected.
        self.assertEqual(self.sat_falla("obtener_token_sat", self.fiel(cerPath=pem)),
                         "Error leyendo cer: el archivo es un certificado en texto PEM; se espera el .cer binario "
                         "(DER) que entrega el SAT")
        self.assertEqual(self.sat.peticiones, [])

    def test_fallos_de_red(self):
        r = self.sat_falla("obtener_token_sat", self.fiel(),
                           CORVAN_CONNECT_TO=f"cfdidescargamasivasolicitud.clouda.sat.gob.mx:443:127.0.0.1:{puerto_libre()}")
        self.assertTrue(r.startswith("Error de red al conectar con el SAT: Failed to connect to 127.0.0.1 port "), r)
        # Without our CA the server is not trusted; nothing reaches it.
        r = self.invocar("obtener_token_sat", self.fiel(), **self.sat.entorno(con_ca=False))
        self.assertEqual(r.codigo, 1)
        self.assertTrue(r.valor.startswith("Error de red al conectar con el SAT: "), r.valor)
        self.assertIn("certificate", r.valor)
        self.assertEqual(self.sat.peticiones, [])
        # Closed with no answer: still "before an answer arrived".
        self.sat.poner(RUTA_AUT, Respuesta(accion="cerrar"))
        r = self.sat_falla("obtener_token_sat", self.fiel())
        self.assertTrue(r.startswith("Error de red al conectar con el SAT: "), r)
        # The answer began and broke off: the client's text alone.
        self.sat.poner(RUTA_AUT, Respuesta(resp_token("t" * 200).cuerpo, accion="truncar"))
        r = self.sat_falla("obtener_token_sat", self.fiel())
        self.assertFalse(r.startswith("Error de red"), r)
        self.assertIn("transfer closed with", r)

    def test_cada_peticion_lleva_su_propio_id_y_firma_verificable(self):
        self.sat.poner(RUTA_AUT, resp_token("abc"))
        for _ in range(2):
            self.sat_ok("obtener_token_sat", self.fiel())
        ids = [p.datos["id_token"] for p in self.sat.peticiones]
        self.assertEqual(len(set(ids)), 2)
        # The fake's checks can fail: an altered timestamp or signature is caught.
        original = self.sat.peticiones[0]
        for viejo, nuevo in [(original.datos["creado"].encode(), original.datos["expira"].encode()),
                             (b"<SignatureValue>", b"<SignatureValue>AAAA")]:
            p = Peticion("POST", RUTA_AUT, "HTTP/1.1", original.cabeceras,
                         original.cuerpo.replace(viejo, nuevo, 1), "http/1.1")
            Verificador(self.sat, p).revisar()
            self.assertNotEqual(p.errores, [], viejo)

    def test_fiel_real_del_sat(self):
        cer, key, pw = (fixture("efirma", n) for n in ("EKU9003173C9.cer", "EKU9003173C9.key",
                                                       "EKU9003173C9-password.txt"))
        if not cer:
            self.skipTest("sin fixtures")
        with open(pw) as f:
            password = f.read().strip()
        with open(cer, "rb") as f:
            self.sat.cer = f.read()
        self.sat.poner(RUTA_AUT, resp_token("tok"))
        self.assertEqual(self.sat_ok("obtener_token_sat", {"cerPath": cer, "keyPath": key, "password": password})
                         ["token"], "tok")


if __name__ == "__main__":
    unittest.main()
