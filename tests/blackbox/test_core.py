"""Start-up, configuration commands and argument errors, through corvan-invoke."""
import json
import os
import stat
import subprocess
import unittest

from corvan import CasoCorvan, INVOKE


class Arranque(CasoCorvan):
    def test_primer_y_segundo_arranque(self):
        self.assertIsNone(self.ok("get_config", {"key": "x"}))
        modo = stat.S_IMODE(os.stat(self.dir_datos).st_mode)
        self.assertEqual(modo, 0o700)
        tablas = {n for (n,) in self.sql("SELECT name FROM sqlite_master WHERE type='table'")}
        self.assertEqual(tablas - {"sqlite_sequence"}, {
            "cfdi", "impuesto_cfdi", "concepto_cfdi", "nomina_cfdi", "nomina_percepcion", "nomina_deduccion",
            "lista_negra", "solicitud_descarga", "pago_documento", "configuracion"})
        indices = {n for (n,) in self.sql("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL")}
        self.assertEqual(indices, {"idx_pago_doc", "idx_cfdi_emisor_fecha", "idx_cfdi_receptor_fecha", "idx_cfdi_fecha",
                                   "idx_cfdi_tipo", "idx_cfdi_estatus",
                                   # the part tables by their CFDI, for re-import and detail
                                   "idx_impuesto_cfdi_uuid", "idx_concepto_cfdi_uuid", "idx_nomina_percepcion_uuid",
                                   "idx_nomina_deduccion_uuid", "idx_pago_documento_uuid"})
        columnas = [c[1] for c in self.sql("PRAGMA table_info(solicitud_descarga)")]
        self.assertEqual(columnas[-1], "destino_dir")
        self.assertEqual(self.sql("PRAGMA journal_mode")[0][0], "wal")
        # A second start finds everything in place and keeps the data.
        self.ok("set_config", {"key": "rfc_default", "value": "AAA010101AAA"})
        self.assertEqual(self.ok("get_config", {"key": "rfc_default"}), "AAA010101AAA")
        self.assertEqual(len(self.sql("PRAGMA table_info(solicitud_descarga)")), len(columnas))

    def test_base_existente_recibe_los_indices_de_los_reportes(self):
        """A database written before the RFC-and-date indexes gains them at start-up, loses the
        indexes on the RFC alone that they replace, and keeps its rows."""
        import sqlite3
        os.makedirs(self.dir_datos, exist_ok=True)
        db = sqlite3.connect(self.ruta_db)
        db.executescript(
            "CREATE TABLE cfdi (uuid TEXT PRIMARY KEY, tipo TEXT NOT NULL, estatus TEXT NOT NULL DEFAULT 'Vigente',"
            " version TEXT, fecha TEXT, fecha_timbrado TEXT, rfc_emisor TEXT, nombre_emisor TEXT, rfc_receptor TEXT,"
            " nombre_receptor TEXT, uso_cfdi TEXT, subtotal REAL, descuento REAL DEFAULT 0, total REAL,"
            " moneda TEXT DEFAULT 'MXN', tipo_cambio REAL DEFAULT 1, metodo_pago TEXT, forma_pago TEXT,"
            " condiciones_pago TEXT, lugar_expedicion TEXT, serie TEXT, folio TEXT, xml_raw TEXT, xml_path TEXT,"
            " duplicado INTEGER DEFAULT 0, created_at TEXT DEFAULT (datetime('now')));"
            "CREATE INDEX idx_cfdi_rfc_emisor ON cfdi(rfc_emisor);"
            "CREATE INDEX idx_cfdi_rfc_receptor ON cfdi(rfc_receptor);"
            "INSERT INTO cfdi (uuid, tipo, fecha, rfc_emisor, rfc_receptor, total)"
            " VALUES ('U1', 'Ingreso', '2024-03-01T10:00:00', 'AAA010101AAA', 'BBB010101BBB', 116);")
        db.close()
        self.assertEqual(self.ok("obtener_anios_disponibles", {"rfc": "BBB010101BBB"}), ["2024"])
        indices = {n: sql for (n, sql) in self.sql("SELECT name, sql FROM sqlite_master WHERE type='index'")}
        self.assertNotIn("idx_cfdi_rfc_emisor", indices)
        self.assertNotIn("idx_cfdi_rfc_receptor", indices)
        self.assertIn("(rfc_emisor, fecha, estatus)", indices["idx_cfdi_emisor_fecha"])
        self.assertIn("(rfc_receptor, fecha, estatus)", indices["idx_cfdi_receptor_fecha"])
        self.assertEqual(self.sql("SELECT uuid, total FROM cfdi"), [("U1", 116)])

    def test_arranques_simultaneos(self):
        import subprocess
        from corvan import INVOKE
        procesos = [subprocess.Popen([INVOKE, "set_config", '{"key":"k%d","value":"v"}' % i], env=self.entorno,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for i in range(6)]
        for p in procesos:
            salida, error = p.communicate(timeout=60)
            self.assertEqual(p.returncode, 0, error)
        self.assertEqual(len(self.ok("get_all_config")), 6)

    def test_limpieza_de_solicitudes_viejas(self):
        self.ok("get_all_config")
        filas = [
            ("p73", "Pendiente", "-73 hours"), ("p71", "Pendiente", "-71 hours"),
            ("t99", "Terminada", "-99 hours"), ("e99", "Error", "-99 hours"),
            ("d80", "Descargando paquetes", "-80 hours"),
        ]
        for ident, estado, hace in filas:
            self.sql("INSERT INTO solicitud_descarga (id, rfc, tipo, fecha_inicio, fecha_fin, estado, created_at) "
                     "VALUES (?, 'AAA010101AAA', 'Emitidos', '2024-01-01', '2024-01-31', ?, datetime('now', ?))",
                     (ident, estado, hace))
        self.sql("INSERT INTO solicitud_descarga (id, rfc, tipo, fecha_inicio, fecha_fin, estado, created_at) "
                 "VALUES ('nulo', 'A', 'E', 'x', 'y', NULL, datetime('now', '-99 hours'))")
        self.ok("get_all_config")
        estados = dict(self.sql("SELECT id, estado FROM solicitud_descarga"))
        self.assertEqual(estados, {"p73": "Error", "p71": "Pendiente", "t99": "Terminada", "e99": "Error",
                                   "d80": "Error", "nulo": None})

    def test_no_es_base_de_datos(self):
        os.makedirs(self.dir_datos)
        with open(self.ruta_db, "wb") as f:
            f.write(b"esto no es una base de datos SQLite" * 200)
        antes = open(self.ruta_db, "rb").read()
        r = self.invocar("get_config", {"key": "x"})
        self.assertNotEqual(r.codigo, 0)
        self.assertTrue(r.error.startswith("No se pudo inicializar la base de datos: "), r.error)
        self.assertEqual(r.salida, "")
        self.assertEqual(open(self.ruta_db, "rb").read(), antes)

    def test_base_en_uso_por_otro_programa(self):
        """Another program holds a write lock on corvan.db and does not let go. A database of ours
        (write-ahead log) can still be read: start-up does not wait for its clean-up and the
        command answers. A file that cannot even be read stops start-up after a bounded wait with
        one text that says what to do, and changes nothing. Both start at once, so the test waits
        for the bound once; after the lock is gone both start as usual."""
        import sqlite3
        import tempfile
        import shutil
        en_uso = ("No se pudo inicializar la base de datos: otro programa la está usando (otra ventana de "
                  "Corvan o un programa que abrió corvan.db). Ciérralo y vuelve a intentarlo.\n")
        casos = []
        for propia in (True, False):
            xdg = tempfile.mkdtemp(prefix="corvan-bb-")
            self.addCleanup(shutil.rmtree, xdg, ignore_errors=True)
            env = dict(os.environ, XDG_DATA_HOME=xdg)
            ruta = os.path.join(xdg, "com.corvan.app", "corvan.db")
            if propia:
                subprocess.run([INVOKE, "set_config", '{"key":"k","value":"v"}'], env=env, check=True,
                               capture_output=True, timeout=60)
            else:
                os.makedirs(os.path.dirname(ruta), mode=0o700)
                otra = sqlite3.connect(ruta)
                otra.execute("CREATE TABLE suya (x)")
                otra.commit()
                otra.close()
            # Read before the lock: closing any other descriptor of the file in this process would
            # drop the lock (POSIX record locks belong to the process).
            with open(ruta, "rb") as f:
                antes = f.read()
            bloqueo = sqlite3.connect(ruta, isolation_level=None)
            bloqueo.execute("BEGIN EXCLUSIVE")
            bloqueo.execute("CREATE TABLE a_medias (x)")
            proceso = subprocess.Popen([INVOKE, "get_config", '{"key":"k"}'], env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            casos.append((propia, env, ruta, bloqueo, antes, proceso))
        for propia, env, ruta, bloqueo, antes, proceso in casos:
            salida, error = proceso.communicate(timeout=120)
            bloqueo.execute("ROLLBACK")
            bloqueo.close()
            if propia:
                self.assertEqual((proceso.returncode, salida, error), (0, '"v"\n', ""))
            else:
                self.assertEqual((proceso.returncode, salida, error), (1, "", en_uso))
                with open(ruta, "rb") as f:
                    self.assertEqual(f.read(), antes)
            r = subprocess.run([INVOKE, "get_config", '{"key":"k"}'], env=env, capture_output=True, text=True,
                               timeout=60)
            self.assertEqual((r.returncode, r.stdout), (0, '"v"\n' if propia else "null\n"), r.stderr)

    def test_base_bloqueada_un_momento(self):
        """A lock held for a moment (another copy of the program finishing a write) is waited for,
        and the command then runs as usual."""
        import sqlite3
        import threading
        self.ok("set_config", {"key": "k", "value": "v"})
        bloqueo = sqlite3.connect(self.ruta_db, isolation_level=None, check_same_thread=False)
        bloqueo.execute("BEGIN EXCLUSIVE")
        bloqueo.execute("INSERT INTO configuracion (clave, valor) VALUES ('otro', 'x')")
        suelta = threading.Timer(2.0, lambda: (bloqueo.execute("COMMIT"), bloqueo.close()))
        suelta.start()
        self.addCleanup(suelta.join)
        self.assertIsNone(self.ok("set_config", {"key": "k", "value": "w"}))
        self.assertEqual(self.ok("get_all_config"), [["k", "w"], ["otro", "x"]])

    def test_directorio_de_datos_bloqueado(self):
        with open(self.dir_datos, "w") as f:
            f.write("un archivo donde debería haber una carpeta")
        r = self.invocar("get_config", {"key": "x"})
        self.assertNotEqual(r.codigo, 0)
        self.assertTrue(r.error.startswith("Failed to setup app: "), r.error)


class Configuracion(CasoCorvan):
    def test_get_set_all(self):
        self.assertEqual(self.ok("get_all_config"), [])
        self.assertIsNone(self.ok("set_config", {"key": "xml_dir", "value": "/tmp/x"}))
        self.ok("set_config", {"key": "diot_tipo_tercero", "value": ""})
        self.ok("set_config", {"key": "xml_dir", "value": "/tmp/y"})
        self.assertEqual(self.ok("get_all_config"), [["diot_tipo_tercero", ""], ["xml_dir", "/tmp/y"]])
        self.assertEqual(self.ok("get_config", {"key": "diot_tipo_tercero"}), "")

    def test_app_info(self):
        self.ok("set_config", {"key": "a", "value": "b"})
        self.sql("INSERT INTO lista_negra (rfc, tipo) VALUES ('AAA010101AAA', '69-B')")
        info = self.ok("get_app_info")
        self.assertEqual(list(info), ["db_path", "db_size_kb", "total_cfdis", "total_nomina", "total_listas"])
        self.assertEqual(info["db_path"], self.ruta_db)
        self.assertEqual(info["db_size_kb"], os.path.getsize(self.ruta_db) // 1024)
        self.assertEqual((info["total_cfdis"], info["total_nomina"], info["total_listas"]), (0, 0, 1))
        # A count that fails is 0; the command still succeeds.
        self.sql("DROP TABLE lista_negra")
        self.sql("CREATE VIEW lista_negra AS SELECT 1/0 AS rfc FROM nomina_cfdi WHERE no_existe = 1")
        info = self.ok("get_app_info")
        self.assertEqual(info["total_listas"], 0)

    def test_app_info_cuenta_el_wal(self):
        """The size is what the database takes on disk: writes not yet checkpointed sit in -wal."""
        import sqlite3
        self.ok("get_config", {"key": "x"})
        # A connection left open keeps the -wal from being checkpointed away when corvan-invoke
        # closes its own, as the window's connection does while the application runs.
        con = sqlite3.connect(self.ruta_db)
        self.addCleanup(con.close)
        con.execute("INSERT INTO configuracion (clave, valor) VALUES ('relleno', ?)", ("x" * 600_000,))
        con.commit()
        wal = self.ruta_db + "-wal"
        info = self.ok("get_app_info")
        tam_db, tam_wal = os.path.getsize(self.ruta_db), os.path.getsize(wal)
        self.assertGreater(tam_wal, 600_000)
        self.assertEqual(info["db_size_kb"], (tam_db + tam_wal) // 1024)
        # Once checkpointed and truncated, the same rows are counted in the main file alone.
        con.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        self.assertEqual(os.path.getsize(wal), 0)
        info = self.ok("get_app_info")
        self.assertGreater(os.path.getsize(self.ruta_db), 600_000)
        self.assertEqual(info["db_size_kb"], os.path.getsize(self.ruta_db) // 1024)

    def test_respaldo_incluye_lo_confirmado(self):
        self.ok("set_config", {"key": "clave", "value": "valor"})
        destino = os.path.join(self.xdg, "respaldo.db")
        with open(destino, "w") as f:
            f.write("viejo")
        self.assertIsNone(self.ok("respaldar_db", {"destino": destino}))
        import sqlite3
        con = sqlite3.connect(destino)
        self.assertEqual(con.execute("SELECT valor FROM configuracion WHERE clave='clave'").fetchall(), [("valor",)])
        con.close()
        self.assertEqual([n for n in os.listdir(self.xdg) if n.startswith(".corvan-") or "corvan-tmp" in n], [])
        error = self.falla("respaldar_db", {"destino": os.path.join(self.xdg, "no", "existe", "r.db")})
        self.assertTrue(error.startswith("Error al respaldar: "), error)

    def test_respaldo_sin_destino_no_escribe_nada(self):
        trabajo = os.path.join(self.xdg, "trabajo")
        os.mkdir(trabajo)
        proc = subprocess.run([os.path.abspath(INVOKE), "respaldar_db", '{"destino": ""}'], capture_output=True, text=True,
                              env=self.entorno, cwd=trabajo, timeout=60)
        self.assertEqual((proc.returncode, json.loads(proc.stdout)),
                         (1, "Error al respaldar: no se indicó el archivo de destino"))
        self.assertEqual(os.listdir(trabajo), [])

    def test_ruta_cfdis(self):
        ruta = self.ok("obtener_ruta_cfdis", {"rfc": "AAA010101AAA", "anio": "2024", "mes": "Marzo"})
        self.assertEqual(ruta, os.path.join(self.dir_datos, "cfdis", "AAA010101AAA", "2024", "Marzo"))
        self.assertFalse(os.path.exists(os.path.join(self.dir_datos, "cfdis")))
        for malo in ["a\\b", "a/b", "c:", "..", ".", "", "a\u0000b"]:
            with self.subTest(valor=malo):
                self.falla("obtener_ruta_cfdis", {"rfc": "AAA010101AAA", "anio": "2024", "mes": malo})

    def test_abrir_directorio_crea_la_carpeta(self):
        ruta = os.path.join(self.xdg, "a", "b", "c")
        r = self.invocar("abrir_directorio", {"path": ruta})
        self.assertTrue(os.path.isdir(ruta))
        # Whether a folder handler exists depends on the desktop; without one the text says so.
        if r.codigo != 0:
            self.assertTrue(r.valor.startswith("No se pudo abrir el directorio: "), r.salida)
        archivo = os.path.join(self.xdg, "archivo.txt")
        open(archivo, "w").close()
        self.invocar("abrir_directorio", {"path": archivo})
        self.assertTrue(os.path.isfile(archivo))


class Argumentos(CasoCorvan):
    def test_nombre_no_manejado(self):
        for nombre in ["obtener_cfdis ", "Get_config", "no_existe"]:
            r = self.invocar(nombre, {})
            self.assertEqual(r.codigo, 2)
            self.assertEqual(r.valor, f"Command {nombre} not found")

    def test_textos_de_error(self):
        casos = [
            ("get_config", {}, "invalid args `key` for command `get_config`: command get_config missing required key key"),
            ("get_config", {"key": None}, "invalid args `key` for command `get_config`: invalid type: null, expected a string"),
            ("get_config", {"key": 2024}, "invalid args `key` for command `get_config`: invalid type: integer `2024`, expected a string"),
            ("set_config", [], "invalid args `key` for command `set_config`: command set_config missing required key key"),
            ("obtener_anios_disponibles", {"RFC": "x"}, "invalid args `rfc` for command `obtener_anios_disponibles`: command obtener_anios_disponibles missing required key rfc"),
        ]
        for comando, args, texto in casos:
            with self.subTest(comando=comando, args=args):
                self.assertEqual(self.falla(comando, args), texto)

    def test_argumentos_desde_archivo_y_entrada(self):
        archivo = os.path.join(self.xdg, "args.json")
        with open(archivo, "w") as f:
            f.write('{"key":"k","value":"v"}')
        self.ok("set_config", "@" + archivo)
        r = self.invocar("get_config", "-", entrada='{"key":"k"}')
        self.assertEqual((r.codigo, r.valor), (0, "v"))


class AniosDisponibles(CasoCorvan):
    def test_anios(self):
        self.ok("get_all_config")
        filas = [("A", "2023-05-01T10:00:00", "Vigente", "AAA010101AAA", "BBB"),
                 ("B", "2024-01-01T00:00:00", "Vigente", "CCC", "AAA010101AAA"),
                 ("C", "2022-01-01T00:00:00", "Cancelado", "AAA010101AAA", "X"),
                 ("D", "01/02/2021", "Vigente", "AAA010101AAA", "X"),
                 ("E", "2024-06-01T00:00:00", "Vigente", "AAA010101AAA", "X")]
        for u, f, e, em, re in filas:
            self.sql("INSERT INTO cfdi (uuid, tipo, estatus, fecha, rfc_emisor, rfc_receptor) VALUES (?, 'Ingreso', ?, ?, ?, ?)",
                     (u, e, f, em, re))
        self.assertEqual(self.ok("obtener_anios_disponibles", {"rfc": "AAA010101AAA"}), ["2024", "2023"])
        self.assertEqual(self.ok("obtener_anios_disponibles", {"rfc": "aaa010101aaa"}), [])


if __name__ == "__main__":
    unittest.main()
