"""A database file damaged underneath the program: pages that no longer read as B-tree pages,
text whose bytes were overwritten, a header that is not SQLite's. Every command that meets the
damage answers the one text that tells the user to restore a backup, and writes nothing; a backup
of it is refused, and the backup made before stays as it was."""
import os
import random
import sqlite3
import struct
import tempfile
import shutil

from corvan import FIXTURES, CasoCorvan

TEXTO_DANADA = ("La base de datos está dañada. Restaura un respaldo: copia el archivo respaldado en lugar de "
                "corvan.db.")
LISTADO_69B = os.path.join(FIXTURES, "lists", "sat_69b_Listado_Completo_2022-11-30_cp1252.csv")
RESPALDO_DANADO = "Error al respaldar: la base de datos está dañada (SQLite: "
RFC = "EKU9003173C9"
NOMBRE_DANADO = "NOMBRE-QUE-SE-DANARA-0123456789"


def cfdi_xml(uuid, nombre="ESCUELA KEMPER", fecha="2024-01-10T10:00:00"):
    return (f'<cfdi:Comprobante Version="4.0" Fecha="{fecha}" SubTotal="100" Total="116" '
            f'TipoDeComprobante="I"><cfdi:Emisor Rfc="{RFC}" Nombre="{nombre}"/>'
            f'<cfdi:Receptor Rfc="XAXX010101000" Nombre="PUBLICO"/>'
            f'<tfd:TimbreFiscalDigital UUID="{uuid}" FechaTimbrado="{fecha}"/></cfdi:Comprobante>')


def uuid_de(i):
    return "%08X-0000-4000-8000-%012d" % (0x10000000 + i * 1000, i)


class BaseDanada(CasoCorvan):
    def setUp(self):
        super().setUp()
        self.assertIsNone(self.ok("get_config", {"key": "x"}))  # creates the database
        filas = [(uuid_de(i), "Ingreso", "Vigente", "4.0", "2024-01-%02dT10:00:00" % (1 + i % 28), "", RFC,
                  NOMBRE_DANADO if i == 500 else "EMISOR %d" % i, "XAXX010101000", "PUBLICO", "G03", 100.0, 0.0,
                  116.0, "MXN", 1.0, "") for i in range(1500)]
        con = sqlite3.connect(self.ruta_db)
        con.executemany("INSERT INTO cfdi (uuid, tipo, estatus, version, fecha, fecha_timbrado, rfc_emisor, "
                        "nombre_emisor, rfc_receptor, nombre_receptor, uso_cfdi, subtotal, descuento, total, "
                        "moneda, tipo_cambio, lugar_expedicion) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", filas)
        con.commit()
        self.tam_pagina = con.execute("PRAGMA page_size").fetchone()[0]
        self.raices = dict(con.execute("SELECT name, rootpage FROM sqlite_master"))
        con.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        con.close()
        self.xml = tempfile.mkdtemp(prefix="corvan-danada-")
        self.addCleanup(shutil.rmtree, self.xml, ignore_errors=True)

    # -- damage made by hand ----------------------------------------------------------------

    def pagina(self, numero):
        with open(self.ruta_db, "rb") as f:
            f.seek((numero - 1) * self.tam_pagina)
            return f.read(self.tam_pagina)

    def escribir(self, posicion, datos):
        with open(self.ruta_db, "r+b") as f:
            f.seek(posicion)
            f.write(datos)

    def hoja_derecha(self, indice):
        """The last leaf page of a B-tree, reached through each interior page's right-most child."""
        numero = self.raices[indice]
        while True:
            p = self.pagina(numero)
            if p[0] in (0x0A, 0x0D):
                return numero
            self.assertIn(p[0], (0x02, 0x05))
            numero = struct.unpack(">I", p[8:12])[0]

    def danar_pagina(self, numero):
        # A page-type byte no B-tree page has.
        self.escribir((numero - 1) * self.tam_pagina, b"\x00")

    def filas_guardadas(self):
        # Read through the table itself, around the damaged index.
        con = sqlite3.connect(self.ruta_db)
        try:
            return {u for (u,) in con.execute("SELECT uuid FROM cfdi NOT INDEXED")}
        finally:
            con.close()

    def assertDanada(self, comando, args):
        r = self.invocar(comando, args)
        self.assertEqual((r.codigo, r.valor), (1, TEXTO_DANADA), f"{comando}: {r.salida} {r.error}")

    # -- cases ------------------------------------------------------------------------------

    def test_indice_danado_no_deja_nada_escrito(self):
        self.danar_pagina(self.hoja_derecha("sqlite_autoindex_cfdi_1"))
        antes = self.filas_guardadas()
        # The first CFDI goes into an intact page and the second into the damaged one: neither stays.
        primero, ultimo = "00000000-0000-4000-8000-000000000000", "FFFFFFFF-0000-4000-8000-000000000000"
        cfdi = self.ok("parsear_xml", {"xmlPath": self.archivo("a.xml", cfdi_xml(primero))})
        self.assertDanada("guardar_cfdis", {"cfdis": [cfdi, dict(cfdi, uuid=ultimo)]})
        self.archivo("b.xml", cfdi_xml(ultimo))
        self.assertDanada("reimportar_directorio", {"dirPath": self.xml})
        self.assertEqual(self.filas_guardadas(), antes)
        # A read through the damaged page, with the prefix the detail puts before its faults.
        self.assertDanada("obtener_cfdi_detalle", {"uuid": uuid_de(1499)})
        # What does not touch the damage still works.
        self.assertEqual(self.ok("obtener_cfdi_detalle", {"uuid": uuid_de(0)})["uuid"], uuid_de(0))

    def test_tabla_danada(self):
        self.danar_pagina(self.hoja_derecha("cfdi"))
        for comando, args in [("obtener_cfdis", {}), ("obtener_cfdis", {"rfc": RFC}),
                              ("obtener_reporte_iva", {"rfc": RFC, "anio": "2024"}),
                              ("obtener_alertas_cfdis", {"rfc": RFC}),
                              ("obtener_cfdi_detalle", {"uuid": uuid_de(1499)})]:
            with self.subTest(comando=comando, args=args):
                self.assertDanada(comando, args)

    def test_texto_con_bytes_que_no_son_utf8(self):
        with open(self.ruta_db, "rb") as f:
            contenido = f.read()
        posicion = contenido.find(NOMBRE_DANADO.encode())
        self.assertGreater(posicion, 0)
        self.escribir(posicion + 3, b"\xff\xfe")
        self.assertDanada("obtener_cfdis", {})
        self.assertDanada("obtener_cfdis", {"rfc": RFC})
        self.assertDanada("obtener_cfdi_detalle", {"uuid": uuid_de(500)})
        self.assertEqual(self.ok("obtener_cfdi_detalle", {"uuid": uuid_de(501)})["nombre_emisor"], "EMISOR 501")

    def test_encabezado_que_no_es_sqlite_al_arrancar(self):
        self.escribir(0, b"no es SQLite....")
        r = self.invocar("get_config", {"key": "x"})
        self.assertNotEqual(r.codigo, 0)
        self.assertIn("No se pudo inicializar la base de datos: " + TEXTO_DANADA, r.error)

    def test_respaldo_de_una_base_danada_no_toca_el_anterior(self):
        """The backup copies the pages as they are, damage included: a copy that fails SQLite's
        check never takes the destination's name. The backup already there (the one the user is
        told to restore) comes out byte for byte as it was, and a new name gets no file at all."""
        carpeta = tempfile.mkdtemp(prefix="corvan-respaldos-")
        self.addCleanup(shutil.rmtree, carpeta, ignore_errors=True)
        azar = random.Random(36)

        def al_azar(numero):
            self.escribir((numero - 1) * self.tam_pagina, azar.randbytes(self.tam_pagina))

        casos = [
            # Damage the commands that read the whole table would meet, and damage in an index
            # that only a search by UUID would ever cross.
            ("bytes al azar en una hoja de cfdi", None, lambda: al_azar(self.hoja_derecha("cfdi"))),
            ("bytes al azar en el índice de uuid", None, lambda: al_azar(self.hoja_derecha("sqlite_autoindex_cfdi_1"))),
            ("tipo de página imposible en el índice", None,
             lambda: self.danar_pagina(self.hoja_derecha("sqlite_autoindex_cfdi_1"))),
            # Every page well formed, but a search by that UUID no longer finds its CFDI: only the
            # full check, which compares each index with its table, sees it.
            ("un uuid cambiado dentro del índice", None, self.uuid_cambiado_en_el_indice),
            ("página 101 tras importar la lista 69-B real", self.con_lista_real, lambda: al_azar(101)),
        ]
        for que, preparar, danar in casos:
            with self.subTest(que=que):
                self.setUp()  # a fresh database for each damage
                if preparar:
                    preparar()
                respaldo = os.path.join(carpeta, que.replace(" ", "-") + ".db")
                self.assertIsNone(self.ok("respaldar_db", {"destino": respaldo}))
                filas = self.sano(respaldo)
                with open(respaldo, "rb") as f:
                    antes = f.read()
                danar()
                r = self.invocar("respaldar_db", {"destino": respaldo})
                self.assertEqual(r.codigo, 1, r.salida)
                self.assertTrue(r.valor.startswith(RESPALDO_DANADO), r.valor)
                self.assertTrue(r.valor.endswith("), así que su copia no se guardó; el respaldo anterior sigue "
                                                 "intacto."), r.valor)
                with open(respaldo, "rb") as f:
                    self.assertEqual(f.read(), antes)
                self.assertEqual(self.sano(respaldo), filas)
                nuevo = os.path.join(carpeta, "nuevo.db")
                r = self.invocar("respaldar_db", {"destino": nuevo})
                self.assertEqual(r.codigo, 1, r.salida)
                self.assertTrue(r.valor.startswith(RESPALDO_DANADO), r.valor)
                self.assertTrue(r.valor.endswith("), así que su copia no se guardó. Restaura un respaldo anterior si "
                                                 "lo tienes."), r.valor)
                # Neither the copy nor a journal of it stays beside the backups.
                self.assertEqual([n for n in os.listdir(carpeta) if n.startswith(".corvan-")], [])
                self.assertFalse(os.path.exists(nuevo))

    def con_lista_real(self):
        if not os.path.exists(LISTADO_69B):
            self.skipTest("sin fixtures")
        self.assertGreater(self.ok("importar_lista_negra", {"tipo": "69-B", "csvPath": LISTADO_69B}), 12000)
        con = sqlite3.connect(self.ruta_db)
        con.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        con.close()

    def uuid_cambiado_en_el_indice(self):
        """The last character of one UUID changed where the UUID index holds it, and only there:
        the index keeps its order, so every page still reads well."""
        numero = self.hoja_derecha("sqlite_autoindex_cfdi_1")
        pagina = self.pagina(numero)
        uuid = uuid_de(1499).encode()
        posicion = pagina.find(uuid)
        self.assertGreater(posicion, 0)
        self.escribir((numero - 1) * self.tam_pagina + posicion + len(uuid) - 1, b"X")
        self.assertEqual(self.sql("SELECT COUNT(*) FROM cfdi WHERE uuid = ?", (uuid_de(1499),)), [(0,)])

    def sano(self, ruta):
        """What SQLite's full check says of a backup, and what it holds."""
        con = sqlite3.connect(f"file:{ruta}?mode=ro", uri=True)
        try:
            self.assertEqual(con.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
            return [con.execute(f"SELECT COUNT(*) FROM {t}").fetchone()[0] for t in ("cfdi", "lista_negra")]
        finally:
            con.close()

    def archivo(self, nombre, contenido):
        ruta = os.path.join(self.xml, nombre)
        with open(ruta, "w", encoding="utf-8") as f:
            f.write(contenido)
        return ruta
