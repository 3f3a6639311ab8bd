"""obtener_cfdis as the page asks for it: a range of days, and the compact form in columns."""
import unittest

from corvan import CasoCorvan

YO = "YO0101011A1"
OTRO = "OTR010101AA2"

CAMPOS_COLUMNAS = ["uuid", "fecha", "fecha_timbrado", "tipo", "estatus", "serie", "folio", "rfc_emisor",
                   "nombre_emisor", "rfc_receptor", "nombre_receptor", "uso_cfdi", "subtotal", "descuento", "total",
                   "moneda", "tipo_cambio", "metodo_pago", "forma_pago", "lugar_expedicion"]


def cfdi(uuid, fecha, emisor=OTRO, receptor=YO, **x):
    c = {"uuid": uuid, "version": "4.0", "tipo": "Ingreso", "estatus": "Vigente", "serie": "A", "folio": uuid,
         "fecha": fecha, "fecha_timbrado": fecha, "sello_cfd": "", "no_certificado_sat": "", "rfc_emisor": emisor,
         "nombre_emisor": "NOMBRE " + emisor, "lugar_expedicion": "06600", "rfc_receptor": receptor,
         "nombre_receptor": "NOMBRE " + receptor, "uso_cfdi": "G03", "subtotal": 100.0, "descuento": 0.0,
         "total": 116.0, "moneda": "MXN", "tipo_cambio": 1.0, "metodo_pago": "PUE", "forma_pago": "03",
         "condiciones_pago": None, "impuestos": [], "conceptos": [], "nomina": None, "pagos": []}
    c.update(x)
    return c


def de_columnas(r):
    """The rows of a compact reply, each repeated text looked up by its place."""
    textos, cols = r["textos"], r["columnas"]
    assert all(len(v) == r["filas"] for v in cols.values())
    compartidos = {"tipo", "estatus", "serie", "rfc_emisor", "nombre_emisor", "rfc_receptor", "nombre_receptor",
                   "uso_cfdi", "moneda", "metodo_pago", "forma_pago", "lugar_expedicion"}
    return [{k: (None if cols[k][i] is None else textos[cols[k][i]]) if k in compartidos else cols[k][i]
             for k in CAMPOS_COLUMNAS} for i in range(r["filas"])]


class ListaDeCfdis(CasoCorvan):
    def setUp(self):
        super().setUp()
        self.lista = [
            cfdi("MAY-31", "2025-05-31T23:59:59"),
            cfdi("JUN-01", "2025-06-01T00:00:00", emisor=YO, receptor=OTRO),
            cfdi("JUN-15", "2025-06-15T12:00:00", serie=None, folio=None, metodo_pago=None, moneda="USD", tipo_cambio=17.5),
            cfdi("JUN-PROPIA", "2025-06-20T08:00:00", emisor=YO, receptor=YO),  # issued to itself: comes once
            cfdi("JUN-30", "2025-06-30T23:59:59", estatus="Cancelado"),
            cfdi("JUL-01", "2025-07-01T00:00:00"),
            cfdi("JUN-AJENA", "2025-06-10T10:00:00", emisor=OTRO, receptor="TER010101AA3"),
        ]
        self.assertEqual(self.ok("guardar_cfdis", {"cfdis": self.lista}), len(self.lista))

    def uuids(self, args):
        return [c["uuid"] for c in self.ok("obtener_cfdis", args)]

    def test_un_rango_de_dias_incluye_ambos_extremos_y_sigue_el_orden(self):
        casos = [
            ({"rfc": YO, "fechaInicio": "2025-06-01", "fechaFin": "2025-06-30"}, ["JUN-30", "JUN-PROPIA", "JUN-15", "JUN-01"]),
            ({"rfc": YO, "fechaInicio": "2025-06-30"}, ["JUL-01", "JUN-30"]),
            ({"rfc": YO, "fechaFin": "2025-05-31"}, ["MAY-31"]),
            ({"rfc": YO, "fechaInicio": "", "fechaFin": ""}, ["JUL-01", "JUN-30", "JUN-PROPIA", "JUN-15", "JUN-01", "MAY-31"]),
            ({"rfc": YO, "fechaInicio": None, "fechaFin": "2025-06-01"}, ["JUN-01", "MAY-31"]),
            ({"rfc": YO, "fechaInicio": "2025-08-01"}, []),
            ({"fechaInicio": "2025-06-10", "fechaFin": "2025-06-15"}, ["JUN-15", "JUN-AJENA"]),  # every RFC
        ]
        for args, esperado in casos:
            with self.subTest(args=args):
                self.assertEqual(self.uuids(args), esperado)
        # A range gives the same records as the whole list, only fewer.
        todas = {c["uuid"]: c for c in self.ok("obtener_cfdis", {"rfc": YO})}
        for c in self.ok("obtener_cfdis", {"rfc": YO, "fechaInicio": "2025-06-01", "fechaFin": "2025-06-30"}):
            self.assertEqual(c, todas[c["uuid"]])

    def test_la_forma_en_columnas_lleva_los_mismos_datos_y_cada_texto_repetido_una_vez(self):
        for args in [{"rfc": YO}, {"rfc": YO, "fechaInicio": "2025-06-01", "fechaFin": "2025-06-30"}, {}]:
            with self.subTest(args=args):
                filas = self.ok("obtener_cfdis", args)
                r = self.ok("obtener_cfdis", dict(args, forma="columnas"))
                self.assertEqual(list(r), ["filas", "textos", "columnas"])
                self.assertEqual(list(r["columnas"]), CAMPOS_COLUMNAS)
                self.assertEqual(de_columnas(r), [{k: c[k] for k in CAMPOS_COLUMNAS} for c in filas])
                self.assertEqual(len(r["textos"]), len(set(r["textos"])))
        r = self.ok("obtener_cfdis", {"rfc": YO, "forma": "columnas"})
        self.assertEqual(r["columnas"]["tipo"], [0] * 6)  # "Ingreso", written once
        self.assertIn(None, r["columnas"]["serie"])
        self.assertIn(None, r["columnas"]["metodo_pago"])
        # The row form stays the default and can be asked for by name.
        self.assertEqual(self.ok("obtener_cfdis", {"rfc": YO, "forma": "filas"}), self.ok("obtener_cfdis", {"rfc": YO}))
        self.assertEqual(self.ok("obtener_cfdis", {"rfc": "NADIE", "forma": "columnas"})["filas"], 0)

    def test_argumentos_que_no_se_leen_fallan_con_su_nombre(self):
        casos = [
            ({"fechaInicio": "2025-6-01"}, 'fechaInicio: se esperaba una fecha AAAA-MM-DD, no "2025-6-01"'),
            ({"fechaFin": "2025-13-01"}, 'fechaFin: se esperaba una fecha AAAA-MM-DD, no "2025-13-01"'),
            ({"fechaFin": "2025-06-00"}, 'fechaFin: se esperaba una fecha AAAA-MM-DD, no "2025-06-00"'),
            ({"fechaInicio": "2025-06-01T00:00"}, 'fechaInicio: se esperaba una fecha AAAA-MM-DD, no "2025-06-01T00:00"'),
            ({"forma": "tabla"}, 'forma: se esperaba "filas" o "columnas", no "tabla"'),
        ]
        for args, texto in casos:
            with self.subTest(args=args):
                self.assertEqual(self.falla("obtener_cfdis", dict(args, rfc=YO)), texto)
        self.assertIn("fechaInicio", self.falla("obtener_cfdis", {"rfc": YO, "fechaInicio": 20250601}))


if __name__ == "__main__":
    unittest.main()
