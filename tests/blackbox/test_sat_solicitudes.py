"""Bookkeeping of SAT download requests through corvan-invoke, against seeded rows."""
import unittest

from corvan import CasoCorvan

RFC = "AAA010101AAA"
CLAVES = ["id", "rfc", "tipo", "fecha_inicio", "fecha_fin", "estado", "total_paquetes", "paquetes_descargados",
          "xmls_procesados", "destino_dir", "created_at"]


class Solicitudes(CasoCorvan):
    def setUp(self):
        super().setUp()
        self.ok("get_all_config")  # creates corvan.db so rows can be seeded

    def guardar(self, ident, rfc=RFC, tipo="emitidos", ini="2024-01-01", fin="2024-01-31", destino="/tmp/cfdis"):
        return self.ok("guardar_solicitud", {"id": ident, "rfc": rfc, "tipo": tipo, "fechaInicio": ini,
                                             "fechaFin": fin, "destinoDir": destino})

    def sembrar(self, ident, estado, hace, rfc=RFC):
        self.sql("INSERT INTO solicitud_descarga (id, rfc, tipo, fecha_inicio, fecha_fin, estado, created_at) "
                 "VALUES (?, ?, 'recibidos', '2024-02-01', '2024-02-29', ?, datetime('now', ?))",
                 (ident, rfc, estado, hace))

    def test_guardar_dos_veces_deja_la_segunda(self):
        self.assertIsNone(self.guardar("s1"))
        self.ok("actualizar_solicitud", {"id": "s1", "estado": "Terminada", "totalPaquetes": 2,
                                         "paquetesDescargados": 2, "xmlsProcesados": 40})
        self.sql("UPDATE solicitud_descarga SET created_at = '2000-01-01 00:00:00', updated_at = '2000-01-01 00:00:00'")
        self.guardar("s1", tipo="folio", ini="uuid-1", fin="uuid-1", destino="/otra")
        filas = self.sql("SELECT id, rfc, tipo, fecha_inicio, fecha_fin, estado, total_paquetes, paquetes_descargados, "
                         "xmls_procesados, destino_dir, created_at > '2000-01-01', updated_at > '2000-01-01' "
                         "FROM solicitud_descarga")
        self.assertEqual(filas, [("s1", RFC, "folio", "uuid-1", "uuid-1", "Pendiente", 0, 0, 0, "/otra", 1, 1)])

    def test_pendiente_y_su_forma(self):
        self.assertIsNone(self.ok("obtener_solicitud_pendiente", {"rfc": RFC}))
        self.sembrar("t", "Terminada", "-1 hours")
        self.sembrar("e", "Error", "-1 minutes")
        self.assertIsNone(self.ok("obtener_solicitud_pendiente", {"rfc": RFC}))
        self.guardar("nueva", destino="/tmp/ñ")
        p = self.ok("obtener_solicitud_pendiente", {"rfc": RFC})
        self.assertEqual(list(p), CLAVES)
        self.assertEqual(p["id"], "nueva")
        self.assertEqual(p["destino_dir"], "/tmp/ñ")
        self.assertRegex(p["created_at"], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        # The newer pending row wins; any state but Terminada and Error is pending.
        for estado, hace in [("Rechazada", "+1 hours"), ("Descargando", "+2 hours")]:
            self.sembrar(estado, estado, hace)
            self.assertEqual(self.ok("obtener_solicitud_pendiente", {"rfc": RFC})["id"], estado)
        self.sembrar("otro-rfc", "Pendiente", "+5 hours", rfc="BBB010101BBB")
        self.assertEqual(self.ok("obtener_solicitud_pendiente", {"rfc": RFC})["id"], "Descargando")
        self.assertIsNone(self.ok("obtener_solicitud_pendiente", {"rfc": RFC.lower()}))

    def test_terminada_con_paquetes_faltantes_es_pendiente(self):
        # A row left "Terminada" before its packages arrived is offered while it is younger than
        # the 72 hours after which start-up closes unfinished requests; a finished one never is.
        casos = [
            # estado, total, descargados, age, offered
            ("Terminada", 3, 0, "-1 hours", True),
            ("Terminada", 3, 2, "-71 hours", True),
            ("Terminada", 3, 3, "-1 hours", False),
            ("Terminada", 0, 0, "-1 hours", False),
            ("Terminada", 3, 0, "-73 hours", False),
            ("Error", 3, 0, "-1 hours", False),
        ]
        for estado, total, descargados, hace, ofrecida in casos:
            with self.subTest(estado=estado, total=total, descargados=descargados, hace=hace):
                self.sql("DELETE FROM solicitud_descarga")
                self.sembrar("s", estado, hace)
                self.sql("UPDATE solicitud_descarga SET total_paquetes = ?, paquetes_descargados = ?",
                         (total, descargados))
                p = self.ok("obtener_solicitud_pendiente", {"rfc": RFC})
                self.assertEqual(p and (p["id"], p["estado"], p["total_paquetes"]),
                                 ("s", estado, total) if ofrecida else None)
        # Among pending rows of both kinds the newest wins, and start-up leaves the old ones be.
        self.sql("DELETE FROM solicitud_descarga")
        self.sembrar("vieja", "Descargando", "-2 hours")
        self.sembrar("rota", "Terminada", "-1 hours")
        self.sql("UPDATE solicitud_descarga SET total_paquetes = 3")
        self.assertEqual(self.ok("obtener_solicitud_pendiente", {"rfc": RFC})["id"], "rota")
        self.sql("UPDATE solicitud_descarga SET created_at = datetime('now', '-80 hours')")
        self.assertIsNone(self.ok("obtener_solicitud_pendiente", {"rfc": RFC}))
        self.assertEqual(self.sql("SELECT id, estado FROM solicitud_descarga ORDER BY id"),
                         [("rota", "Terminada"), ("vieja", "Error")])

    def test_historial_cincuenta_mas_nuevas(self):
        self.assertEqual(self.ok("obtener_historial_solicitudes", {"rfc": RFC}), [])
        for i in range(60):
            self.sembrar(f"s{i:02d}", "Terminada" if i % 2 else "Pendiente", f"-{i} minutes")
        hist = self.ok("obtener_historial_solicitudes", {"rfc": RFC})
        self.assertEqual([h["id"] for h in hist], [f"s{i:02d}" for i in range(50)])
        self.assertEqual(list(hist[0]), CLAVES)
        self.assertEqual(self.ok("obtener_historial_solicitudes", {"rfc": "aaa010101aaa"}), [])

    def test_destino_nulo_y_valores_que_no_se_leen(self):
        self.sembrar("n", "Pendiente", "-1 minutes")
        self.sql("UPDATE solicitud_descarga SET destino_dir = NULL")
        self.assertEqual(self.ok("obtener_solicitud_pendiente", {"rfc": RFC})["destino_dir"], "")
        self.sql("UPDATE solicitud_descarga SET fecha_inicio = X'00'")
        self.assertEqual(self.falla("obtener_solicitud_pendiente", {"rfc": RFC}),
                         "Invalid column type Blob at index: 3, name: fecha_inicio")
        self.sql("UPDATE solicitud_descarga SET fecha_inicio = '2024-02-01'")
        self.sembrar("sin-estado", None, "-2 minutes")
        self.assertEqual(self.ok("obtener_solicitud_pendiente", {"rfc": RFC})["id"], "n")
        self.assertEqual(self.falla("obtener_historial_solicitudes", {"rfc": RFC}),
                         "Invalid column type Null at index: 5, name: estado")
        self.sql("DELETE FROM solicitud_descarga WHERE id = 'sin-estado'")
        # The command never stores a negative count (see test_argumentos_rechazados); one written
        # behind its back still fails on read-back with the reader's text.
        self.sql("UPDATE solicitud_descarga SET total_paquetes = -1 WHERE id = 'n'")
        self.assertEqual(self.falla("obtener_historial_solicitudes", {"rfc": RFC}),
                         "Integer -1 out of range at index 6")
        self.sql("UPDATE solicitud_descarga SET total_paquetes = 4294967296")
        self.assertEqual(self.falla("obtener_solicitud_pendiente", {"rfc": RFC}),
                         "Integer 4294967296 out of range at index 6")
        self.sql("UPDATE solicitud_descarga SET total_paquetes = 4294967295")
        self.assertEqual(self.ok("obtener_solicitud_pendiente", {"rfc": RFC})["total_paquetes"], 4294967295)

    def test_actualizar(self):
        self.guardar("s1")
        self.sql("UPDATE solicitud_descarga SET updated_at = '2000-01-01 00:00:00'")
        self.assertIsNone(self.ok("actualizar_solicitud", {"id": "s1", "estado": "EnProceso", "totalPaquetes": 3,
                                                           "paquetesDescargados": 1, "xmlsProcesados": 120}))
        fila = self.sql("SELECT estado, total_paquetes, paquetes_descargados, xmls_procesados, "
                        "abs(strftime('%s', updated_at) - strftime('%s', 'now')) < 60 FROM solicitud_descarga")
        self.assertEqual(fila, [("EnProceso", 3, 1, 120, 1)])
        # The whole unsigned range is stored and read back.
        self.assertIsNone(self.ok("actualizar_solicitud", {"id": "s1", "estado": "EnProceso", "totalPaquetes": 4294967295,
                                                           "paquetesDescargados": 0, "xmlsProcesados": 4294967295}))
        hist = self.ok("obtener_historial_solicitudes", {"rfc": RFC})
        self.assertEqual((hist[0]["total_paquetes"], hist[0]["xmls_procesados"]), (4294967295, 4294967295))
        antes = self.sql("SELECT * FROM solicitud_descarga")
        self.assertIsNone(self.ok("actualizar_solicitud", {"id": "no-existe", "estado": "Error", "totalPaquetes": 9,
                                                           "paquetesDescargados": 9, "xmlsProcesados": 9}))
        self.assertEqual(self.sql("SELECT * FROM solicitud_descarga"), antes)

    def test_argumentos_rechazados(self):
        base = {"id": "s1", "estado": "EnProceso", "totalPaquetes": 1, "paquetesDescargados": 1, "xmlsProcesados": 1}
        casos = [
            ("xmlsProcesados", 3.5, "invalid type: floating point `3.5`, expected u32"),
            ("totalPaquetes", "3", "invalid type: string \"3\", expected u32"),
            ("totalPaquetes", -1, "invalid value: integer `-1`, expected u32"),
            ("paquetesDescargados", 4294967296, "invalid value: integer `4294967296`, expected u32"),
            ("xmlsProcesados", -2147483649, "invalid value: integer `-2147483649`, expected u32"),
        ]
        for clave, valor, razon in casos:
            with self.subTest(clave=clave, valor=valor):
                self.assertEqual(self.falla("actualizar_solicitud", dict(base, **{clave: valor})),
                                 f"invalid args `{clave}` for command `actualizar_solicitud`: {razon}")
        self.assertEqual(self.falla("guardar_solicitud", {"id": "x", "rfc": RFC}),
                         "invalid args `tipo` for command `guardar_solicitud`: "
                         "command guardar_solicitud missing required key tipo")
        self.assertEqual(self.sql("SELECT COUNT(*) FROM solicitud_descarga"), [(0,)])


if __name__ == "__main__":
    unittest.main()
