"""solicitar_descarga against the fake SAT: the request sent, the answer read, every error text."""
import unittest

from sat_falso import RUTA_SOL, CasoSat, Respuesta, fixture, resp_fault, resp_solicitud

TOKEN = "eyJhbGciOi.token-de-prueba%26wrap_subject%3d3330"
EMITIDOS = {"rfc": "EKU9003173C9", "es_emitidos": True, "fecha_inicio": "2024-01-01T00:00:00",
            "fecha_fin": "2024-01-31T23:59:59", "tipo_solicitud": "CFDI",
            "rfc_receptores": ["AAA010101AAA", "BBB020202BBB"], "rfc_emisor": "NO-SE-ENVIA"}


class Solicitud(CasoSat):
    def setUp(self):
        super().setUp()
        self.sat.token = TOKEN

    def solicitar(self, params=EMITIDOS, token=TOKEN):
        return self.sat_invocar("solicitar_descarga", dict(self.fiel(token=token), params=params))

    def test_emitidos_con_respuesta_real(self):
        ruta = fixture("sat-soap", "query_response-issued.xml")
        if not ruta:
            self.skipTest("sin fixtures")
        with open(ruta, "rb") as f:
            self.sat.poner(RUTA_SOL, Respuesta(f.read()))
        r = self.solicitar()
        self.assertEqual(r.codigo, 0, r.salida)
        self.assertEqual(r.salida, '{"id_solicitud":"d49af78d-1c80-4221-a48d-345ace91626b","estado":"5000",'
                                   '"mensaje":"[5000] Solicitud recibida con éxito"}\n')
        p = self.sat.ultima(RUTA_SOL)
        self.assertEqual(p.datos["operacion"], "SolicitaDescargaEmitidos")
        self.assertEqual(p.datos["atributos"], [
            ("EstadoComprobante", "Vigente"), ("FechaFinal", "2024-01-31T23:59:59"),
            ("FechaInicial", "2024-01-01T00:00:00"), ("RfcEmisor", "EKU9003173C9"),
            ("RfcSolicitante", "EKU9003173C9"), ("TipoSolicitud", "CFDI")])
        self.assertEqual(p.datos["receptores"], ["AAA010101AAA", "BBB020202BBB"])

    def test_recibidos_y_folio_llegan_como_se_pidieron(self):
        casos = [
            ({"rfc": "EKU9003173C9", "es_emitidos": False, "tipo_solicitud": "Metadata", "rfc_receptores": ["X"]},
             "SolicitaDescargaRecibidos",
             [("EstadoComprobante", "Vigente"), ("FechaFinal", ""), ("FechaInicial", ""),
              ("RfcReceptor", "EKU9003173C9"), ("RfcSolicitante", "EKU9003173C9"), ("TipoSolicitud", "Metadata")]),
            ({"rfc": "EKU9003173C9", "es_emitidos": True, "folio_uuid": "AB12-CD", "tipo_solicitud": "CFDI",
              "rfc_receptores": ["X"], "fecha_inicio": "2024-01-01"},
             "SolicitaDescargaFolio", [("Folio", "AB12-CD"), ("RfcSolicitante", "EKU9003173C9")]),
        ]
        for params, operacion, atributos in casos:
            with self.subTest(operacion=operacion):
                self.sat.poner(RUTA_SOL, resp_solicitud(operacion, id_solicitud="id-1"))
                self.assertEqual(self.solicitar(params).valor["id_solicitud"], "id-1")
                p = self.sat.ultima(RUTA_SOL)
                self.assertEqual((p.datos["operacion"], p.datos["atributos"], p.datos["receptores"]),
                                 (operacion, atributos, []))

    def test_codigos_del_sat(self):
        casos = [
            (resp_solicitud(id_solicitud="s-5005", cod="5005"), 0,
             {"id_solicitud": "s-5005", "estado": "5005", "mensaje": "[5005] Solicitud duplicada — ya existe una "
              "solicitud pendiente con estos parámetros."}),
            (resp_solicitud(id_solicitud="s-1", cod="5000 "), 0,
             {"id_solicitud": "s-1", "estado": "5000 ", "mensaje": "[5000 ] Error desconocido del servicio SAT."}),
            (resp_solicitud(id_solicitud="s-2", cod="05000"), 0,
             {"id_solicitud": "s-2", "estado": "05000", "mensaje": "[05000] Error desconocido del servicio SAT."}),
            (resp_solicitud(id_solicitud="s-3", cod=None), 0,
             {"id_solicitud": "s-3", "estado": "Desconocido", "mensaje": "[Desconocido] Error desconocido del "
              "servicio SAT."}),
        ]
        for respuesta, codigo, valor in casos:
            with self.subTest(valor=valor):
                self.sat.poner(RUTA_SOL, respuesta)
                r = self.solicitar()
                self.assertEqual((r.codigo, r.valor), (codigo, valor))

    def test_sin_id_de_solicitud(self):
        r5002 = resp_solicitud(id_solicitud="", cod="5002", mensaje="Se agotó las solicitudes de por vida")
        falla = resp_fault("Servicio no disponible")
        falla_lang = resp_fault("Servicio no disponible", con_lang=True)
        vacia = Respuesta(b"", estado=500)
        casos = [
            (r5002, "[5002] Límite de solicitudes diarias agotado para este RFC (máx. 20/día). Intenta mañana. | SAT: "
                    "Se agotó las solicitudes de por vida | Respuesta: " + r5002.cuerpo.decode()),
            (falla, "[Desconocido] Error desconocido del servicio SAT. | SAT: Servicio no disponible | Respuesta: "
                    + falla.cuerpo.decode()),
            (falla_lang, "[Desconocido] Error desconocido del servicio SAT. | SAT:  | Respuesta: "
                         + falla_lang.cuerpo.decode()),
            (vacia, "[Desconocido] Error desconocido del servicio SAT. | SAT:  | Respuesta: "),
        ]
        for respuesta, error in casos:
            with self.subTest(error=error[:40]):
                self.sat.poner(RUTA_SOL, respuesta)
                self.assertEqual(self.solicitar().valor, error)
        # More than 800 bytes, bytes 799 and 800 one character: the excerpt stops at 799.
        cuerpo = 'CodEstatus="5004" ' + "z" * (799 - 18) + "ñ" + "w" * 300
        self.sat.poner(RUTA_SOL, Respuesta(cuerpo))
        self.assertEqual(self.solicitar().valor, "[Desconocido] Error desconocido del servicio SAT. | SAT:  | "
                                                 "Respuesta: " + cuerpo.encode()[:799].decode())

    def test_token_con_salto_de_linea_no_sale(self):
        for token in ["abc\r\nX-Inyectada: 1", "abc\ndef", "tab\tuado", "nul\x7f"]:
            with self.subTest(token=token):
                self.assertEqual(self.solicitar(token=token).valor,
                                 "El token contiene saltos de línea u otros caracteres de control; "
                                 "no se envió la petición")
        # A double quote would end the quoted token inside the header early.
        for token in ['abc"', 'a", x="y', '"']:
            with self.subTest(token=token):
                self.assertEqual(self.solicitar(token=token).valor,
                                 "El token contiene comillas dobles; no se envió la petición")
        self.assertEqual(self.solicitar(token='a"\n').valor,
                         "El token contiene saltos de línea u otros caracteres de control; no se envió la petición")
        self.assertEqual(self.sat.peticiones, [])
        # Anything else in the token travels unchanged: not trimmed, not escaped.
        self.sat.token = " con 'apóstrofos' & <signos> y ñ "
        self.sat.poner(RUTA_SOL, resp_solicitud(id_solicitud="ok"))
        self.assertEqual(self.solicitar(token=" con 'apóstrofos' & <signos> y ñ ").valor["id_solicitud"], "ok")

    def test_argumentos_y_transporte(self):
        r = self.sat_invocar("solicitar_descarga", dict(self.fiel(token=TOKEN),
                                                        params={"rfc": "X", "es_emitidos": True}))
        self.assertEqual(r.valor, "invalid args `params` for command `solicitar_descarga`: missing field "
                                  "`tipo_solicitud`")
        self.assertEqual(self.sat_invocar("solicitar_descarga", self.fiel(params=EMITIDOS)).valor,
                         "invalid args `token` for command `solicitar_descarga`: command solicitar_descarga "
                         "missing required key token")
        # After authentication the client's text comes without a prefix.
        self.sat.poner(RUTA_SOL, Respuesta(accion="cerrar"))
        r = self.solicitar()
        self.assertEqual(r.codigo, 1)
        self.assertEqual(r.valor, "Empty reply from server")


if __name__ == "__main__":
    unittest.main()
