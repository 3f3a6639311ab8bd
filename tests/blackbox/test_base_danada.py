"""A database file damaged underneath the program: pages that no longer read as B-tree pages,
text whose bytes were overwritten, a header that is not SQLite's. Every command that meets the
damage answers the one text that tells the user to restore a backup, and writes nothing."""
import os
import sqlite3
import struct
import tempfile
import shutil

from corvan import CasoCorvan

TEXTO_DANADA = ("La base de datos está dañada. Restaura un respaldo: copia el archivo respaldado en lugar de "
                "corvan.db.")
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

    def archivo(self, nombre, contenido):
        ruta = os.path.join(self.xml, nombre)
        with open(ruta, "w", encoding="utf-8") as f:
            f.write(contenido)
        return ruta
