"""descargar_paquete against the fake SAT: every compression method, the name rules, safe writing,
hostile packages and the error texts."""
import base64
import os
import struct
import tempfile
import unittest
import zlib

from sat_falso import (METODOS, RUTA_DES, CasoSat, Respuesta, b64, fixture, resp_paquete, zip_paquete)

TOKEN = "token-de-paquete"
CFDI = ('<?xml version="1.0" encoding="UTF-8"?><cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/4" '
        'Version="4.0" Total="116.00"><cfdi:Emisor Rfc="EKU9003173C9" Nombre="ESCUELA KEMPER URGATE"/>'
        '</cfdi:Comprobante>\n') * 20


def parchar_central(zip_bytes, indice, desplazamiento, formato, valor):
    """Overwrites a field of the indice-th central directory record (and nothing else)."""
    pos = -1
    for _ in range(indice + 1):
        pos = zip_bytes.index(b"PK\x01\x02", pos + 1)
    datos = bytearray(zip_bytes)
    struct.pack_into(formato, datos, pos + desplazamiento, valor)
    return bytes(datos)


def tam_comprimido(zip_bytes, indice):
    """The compressed size the indice-th central directory record declares."""
    pos = -1
    for _ in range(indice + 1):
        pos = zip_bytes.index(b"PK\x01\x02", pos + 1)
    return struct.unpack_from("<I", zip_bytes, pos + 20)[0]


def zip_encimado(contenido, nombres):
    """One deflated entry written once, listed in the central directory under every name of
    `nombres`, all at its one local header."""
    contenido = contenido.encode("utf-8")
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    comp = c.compress(contenido) + c.flush()
    crc = zlib.crc32(contenido)
    primero = nombres[0].encode("utf-8")
    local = struct.pack("<IHHHIIIIHH", 0x04034B50, 20, 0, 8, 0, crc, len(comp), len(contenido), len(primero),
                        0) + primero + comp
    central = b""
    for nombre in nombres:
        n = nombre.encode("utf-8")
        central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, crc, len(comp), len(contenido),
                               len(n), 0, 0, 0, 0, 0, 0) + n
    fin = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(nombres), len(nombres), len(central), len(local), 0)
    return local + central + fin


class Paquete(CasoSat):
    def setUp(self):
        super().setUp()
        self.sat.token = TOKEN
        self.destino = os.path.join(self.xdg, "cfdis", "EKU9003173C9", "2024", "enero")

    def descargar(self, id_paquete="PAQ_01", destino=None):
        return self.sat_invocar("descargar_paquete", {"token": TOKEN, "idPaquete": id_paquete, **self.fiel(),
                                                      "rfc": self.rfc, "destinoDir": destino or self.destino})

    def con_zip(self, zip_bytes, **kw):
        self.sat.poner(RUTA_DES, resp_paquete(b64(zip_bytes), **kw))

    def archivos(self, carpeta=None):
        return sorted(os.listdir(carpeta or self.destino))

    def test_paquete_real_del_sat(self):
        ruta = fixture("sat-soap", "download_response-with-package.xml")
        if not ruta:
            self.skipTest("sin fixtures")
        with open(ruta, "rb") as f:
            cuerpo = f.read()
        self.sat.poner(RUTA_DES, Respuesta(cuerpo))
        r = self.descargar("4e80345d_01")
        self.assertEqual(r.codigo, 0, r.salida)
        paquete = cuerpo.split(b"<Paquete>")[1].split(b"</Paquete>")[0].strip()
        self.assertEqual(r.valor, {"id_paquete": "4e80345d_01", "xmls_count": 1,
                                   "bytes": len(base64.b64decode(paquete)), "omitidos": []})
        self.assertEqual(self.archivos(), ["4abf0f69-8e7d-42bd-ac5f-787275eb52d2.xml"])
        p = self.sat.ultima(RUTA_DES)
        self.assertEqual((p.datos["id_paquete"], p.datos["rfc"]), ("4e80345d_01", self.rfc))

    def test_los_seis_metodos(self):
        for metodo in METODOS:
            with self.subTest(metodo=metodo):
                destino = os.path.join(self.xdg, metodo)
                z = zip_paquete([("uno.xml", CFDI), ("dos.xml", CFDI.replace("116.00", "232.00")),
                                 ("leeme.txt", "no es xml"), ("vacio.xml", "")], metodo)
                self.con_zip(z)
                r = self.descargar(destino=destino)
                self.assertEqual(r.codigo, 0, r.salida)
                self.assertEqual(r.valor, {"id_paquete": "PAQ_01", "xmls_count": 4, "bytes": len(z),
                                           "omitidos": []})
                self.assertEqual(self.archivos(destino), ["dos.xml", "uno.xml", "vacio.xml"])
                with open(os.path.join(destino, "dos.xml")) as f:
                    self.assertEqual(f.read(), CFDI.replace("116.00", "232.00"))

    def test_paquete_con_trampas(self):
        ruta = fixture("packages", "cfdi.zip")
        if not ruta:
            self.skipTest("sin fixtures")
        with open(ruta, "rb") as f:
            self.con_zip(f.read())
        self.assertEqual(self.descargar().valor["xmls_count"], 7)
        self.assertEqual(self.archivos(), ["00000000-0000-0000-0000-000000000000.xml",
                                           "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee.xml",
                                           "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee.xml.xml"])

    def test_reglas_de_nombre(self):
        nombres = ["bien.xml", "MAYUS.XML", "Mixto.Xml", "sub/dentro.xml", "../fuera.xml", "..\\fuera2.xml",
                   "sub\\dentro2.xml", "C:fuera3.xml", "/abs.xml", ".xml", "xml", "carpeta/", "a.xml.txt", "ñandú.xml"]
        self.con_zip(zip_paquete([(n, "<x/>" if not n.endswith("/") else "") for n in nombres]))
        padre = os.path.dirname(self.destino)
        r = self.descargar()
        self.assertEqual(r.valor["xmls_count"], len(nombres))
        self.assertEqual(self.archivos(), [".xml", "bien.xml", "ñandú.xml"])
        self.assertEqual(os.listdir(padre), ["enero"])  # nothing beside or above the folder

    def test_escritura_segura(self):
        os.makedirs(self.destino)
        victima = os.path.join(self.xdg, "victima.txt")
        with open(victima, "w") as f:
            f.write("intacto")
        os.symlink(victima, os.path.join(self.destino, "bien.xml"))
        self.con_zip(zip_paquete([("bien.xml", CFDI)]))
        self.assertEqual(self.descargar().codigo, 0)
        with open(victima) as f:
            self.assertEqual(f.read(), "intacto")
        ruta = os.path.join(self.destino, "bien.xml")
        self.assertFalse(os.path.islink(ruta))
        with open(ruta) as f:
            self.assertEqual(f.read(), CFDI)
        # The same package again replaces the file and answers the same.
        with open(ruta, "w") as f:
            f.write("editado")
        primera = self.descargar().valor
        self.assertEqual(primera, self.descargar().valor)
        with open(ruta) as f:
            self.assertEqual(f.read(), CFDI)
        self.assertEqual(self.archivos(), ["bien.xml"])  # no temporary file left behind

    def test_restos_de_una_descarga_muerta(self):
        """The partial files killed downloads left in the folder go at the next download into it;
        one a live download holds stays until it is let go."""
        os.makedirs(self.destino)
        muertos = [".corvan-0f1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5b.tmp", ".corvan-Ab12Cd"]
        vivo = ".corvan-aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee.tmp"
        ajeno = ".corvan-notas.tmp"  # not a name downloads give: never touched
        for n in muertos + [vivo, ajeno]:
            with open(os.path.join(self.destino, n), "wb") as f:
                f.write(os.urandom(1 << 20))
        dueno = self.retener(os.path.join(self.destino, vivo))
        self.con_zip(zip_paquete([("a.xml", CFDI)]))
        self.assertEqual(self.descargar().codigo, 0)
        self.assertEqual(self.archivos(), sorted([ajeno, vivo, "a.xml"]))
        dueno.kill()
        dueno.wait()
        self.assertEqual(self.descargar().codigo, 0)
        self.assertEqual(self.archivos(), sorted([ajeno, "a.xml"]))

    def test_descarga_matada_no_deja_nada_tras_la_siguiente(self):
        """kill -9 while an entry of some 40 MB is being written: the next download into the folder
        leaves the package's files and nothing else."""
        # Text that deflates no further than real XML does (far from the ratio of a bomb).
        grande = "".join(f'<cfdi:Concepto Descripcion="{os.urandom(24).hex()}" Importe="1.00"/>\n'
                         for _ in range(420_000))
        self.con_zip(zip_paquete([("grande.xml", grande), ("chico.xml", CFDI)]))
        args = {"token": TOKEN, "idPaquete": "PAQ_01", **self.fiel(), "rfc": self.rfc, "destinoDir": self.destino}
        entorno = dict(self.entorno, **self.sat.entorno())
        def vaciar():
            for n in os.listdir(self.destino):
                os.remove(os.path.join(self.destino, n))
        if not self.matar_a_medias("descargar_paquete", args, entorno, self.escribiendo, vaciar):
            self.skipTest("every download ended before it could be killed")
        self.assertNotIn("grande.xml", self.archivos())
        self.assertEqual(self.descargar().codigo, 0)
        self.assertEqual(self.archivos(), ["chico.xml", "grande.xml"])
        self.assertEqual(os.path.getsize(os.path.join(self.destino, "grande.xml")), len(grande))

    def escribiendo(self, pid):
        """Bytes of the largest file process `pid` has open in the download folder (named or not)."""
        mayor = 0
        carpeta = os.path.realpath(self.destino) + "/"
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
        except OSError:
            return 0
        for fd in fds:
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}").startswith(carpeta):
                    mayor = max(mayor, os.stat(f"/proc/{pid}/fd/{fd}").st_size)
            except OSError:
                continue
        return mayor

    def test_texto_del_paquete(self):
        z = zip_paquete([("a.xml", CFDI)])
        texto = b64(z)
        self.con_zip(z)
        self.sat.poner(RUTA_DES, resp_paquete("\r\n   " + texto + "\n\t"))
        self.assertEqual(self.descargar().valor["bytes"], len(z))
        casos = [
            (texto[:40] + "\n" + texto[40:], "Base64 inválido: salto de línea en la posición 40"),
            (texto.rstrip("="), f"Base64 inválido: la longitud {len(texto.rstrip('='))} no es múltiplo de 4 (falta "
                                "relleno)"),
            ("UEsD-_", "Base64 inválido: '-' en la posición 4"),
        ]
        otro = os.path.join(self.xdg, "no-se-crea")
        for paquete, error in casos:
            with self.subTest(error=error):
                self.sat.poner(RUTA_DES, resp_paquete(paquete))
                self.assertEqual(self.descargar(destino=otro).valor, error)
                self.assertFalse(os.path.exists(otro))

    def test_respuestas_sin_paquete(self):
        vacio = resp_paquete("")
        sin_elemento = Respuesta('<s:Envelope><h:respuesta CodEstatus="5000" Mensaje="ok"/></s:Envelope>')
        c5007 = resp_paquete("", cod="5007", mensaje="No existe el paquete solicitado")
        nada = Respuesta("Service Unavailable", estado=503, tipo="text/plain")
        casos = [
            (vacio, "No se encontró el paquete ZIP en la respuesta del SAT. Respuesta: " + vacio.cuerpo.decode()),
            (sin_elemento, "No se encontró el paquete ZIP en la respuesta del SAT. Respuesta: "
                           + sin_elemento.cuerpo.decode()),
            (c5007, "Error al descargar paquete: 5007 - No existe el paquete solicitado | Respuesta SAT: "
                    + c5007.cuerpo.decode()),
            (nada, "Error al descargar paquete:  -  | Respuesta SAT: Service Unavailable"),
        ]
        for respuesta, error in casos:
            with self.subTest(error=error[:40]):
                self.sat.poner(RUTA_DES, respuesta)
                self.assertEqual(self.descargar().valor, error)
        grande = resp_paquete("", cod="5008", mensaje="m" * 600)
        self.sat.poner(RUTA_DES, grande)
        self.assertEqual(self.descargar().valor, "Error al descargar paquete: 5008 - " + "m" * 600
                         + " | Respuesta SAT: " + grande.cuerpo.decode()[:500])

    def test_respuesta_que_anuncia_mas_del_limite(self):
        # Refused on the stated length, before any of the body is kept.
        self.sat.poner(RUTA_DES, Respuesta(resp_paquete("").cuerpo, accion="largo_enorme"))
        self.assertEqual(self.descargar().valor, "La respuesta del SAT excede 1073741824 bytes")

    def test_carpeta_nueva_con_padres_y_carpeta_imposible(self):
        self.con_zip(zip_paquete([("a.xml", CFDI)]))
        profunda = os.path.join(self.xdg, "x", "y", "z")
        self.assertEqual(self.descargar(destino=profunda).codigo, 0)
        self.assertEqual(self.archivos(profunda), ["a.xml"])
        archivo = os.path.join(self.xdg, "soy-archivo")
        open(archivo, "w").close()
        self.assertEqual(self.descargar(destino=os.path.join(archivo, "sub")).valor, "Not a directory (os error 20)")

    def test_nombre_demasiado_largo_se_omite_con_su_motivo(self):
        largo = "x" * 300 + ".xml"
        self.con_zip(zip_paquete([("a.xml", CFDI), (largo, CFDI), ("b.xml", CFDI)], "deflate"))
        r = self.descargar()
        self.assertEqual(r.codigo, 0, r.salida)
        self.assertEqual((r.valor["xmls_count"], r.valor["omitidos"]),
                         (3, [f'"{largo}": el nombre pasa de 255 bytes, más de lo que admite el sistema de archivos']))
        self.assertEqual(self.archivos(self.destino), ["a.xml", "b.xml"])

    def test_paquetes_hostiles(self):
        bueno = zip_paquete([("a.xml", CFDI), ("b.xml", CFDI + "b"), ("c.txt", "texto")], "deflate")
        bomba = zip_paquete([("a.xml", CFDI), ("ceros.xml", "\0" * (1 << 20)), ("z.xml", CFDI)], "deflate")
        casos = [
            ("CRC", parchar_central(bueno, 1, 16, "<I", 0xDEADBEEF),
             'ZIP: la entrada "b.xml" está dañada: el CRC no coincide', ["a.xml"]),
            ("tamaño que miente", parchar_central(bueno, 1, 24, "<I", len(CFDI) + 1000),
             'ZIP: la entrada "b.xml" descomprime menos bytes de los que declara', ["a.xml"]),
            ("cifrada", parchar_central(bueno, 1, 8, "<H", 1),
             'ZIP: la entrada "b.xml" está cifrada y no se puede leer', ["a.xml"]),
            ("método 77", parchar_central(bueno, 1, 10, "<H", 77),
             'ZIP: la entrada "b.xml" usa el método de compresión 77, que no se admite', ["a.xml"]),
            ("método desconocido", parchar_central(bueno, 0, 10, "<H", 9),
             'ZIP: la entrada "a.xml" usa el método de compresión 9, que no se admite', []),
            ("truncado", bueno[:len(bueno) // 2], "ZIP inválido: no se encontró el fin del directorio central", []),
            ("no es zip", b"esto es texto y no un zip de ninguna clase",
             "ZIP inválido: no se encontró el fin del directorio central", []),
            # A megabyte of zeros deflates to about a kilobyte: no XML expands like that.
            ("bomba", bomba, 'ZIP: la entrada "ceros.xml" se expande más de 1000 veces su tamaño comprimido '
             f"({tam_comprimido(bomba, 1)} → 1048576 bytes); ningún XML se comprime tanto", ["a.xml"]),
        ]
        for que, z, error, escritos in casos:
            with self.subTest(que=que):
                destino = os.path.join(self.xdg, "hostil", que.replace(" ", "-"))
                self.con_zip(z)
                self.assertEqual(self.descargar(destino=destino).valor, error)
                self.assertEqual(self.archivos(destino), escritos)

    def test_entradas_omitidas_por_su_nombre_no_se_leen(self):
        """A readme in a method nobody reads, the encrypted resource fork a Mac leaves beside each
        file, a damaged entry in a folder: none of them is written, so none is read, and the XML
        around them are written whole."""
        def con(nombres, indice, desplazamiento, formato, valor):
            entradas = [(n, CFDI if n.endswith(".xml") else "texto de relleno") for n in nombres]
            return parchar_central(zip_paquete(entradas, "deflate"), indice, desplazamiento, formato, valor)
        casos = [
            ("método 77", con(["pre.xml", "readme.txt", "post.xml"], 1, 10, "<H", 77)),
            ("cifrada delante", con(["__MACOSX/._pre.xml", "pre.xml", "post.xml"], 0, 8, "<H", 1)),
            ("AES", con(["pre.xml", "LEEME.XML", "post.xml"], 1, 10, "<H", 99)),
            ("CRC en una carpeta", con(["pre.xml", "sub/otro.xml", "post.xml"], 1, 16, "<I", 0xDEADBEEF)),
        ]
        for que, z in casos:
            with self.subTest(que=que):
                destino = os.path.join(self.xdg, "omitidas", que.replace(" ", "-"))
                self.con_zip(z)
                r = self.descargar(destino=destino)
                self.assertEqual(r.codigo, 0, r.salida)
                self.assertEqual(r.valor["xmls_count"], 3)
                self.assertEqual(self.archivos(destino), ["post.xml", "pre.xml"])
                for nombre in ("pre.xml", "post.xml"):
                    with open(os.path.join(destino, nombre), encoding="utf-8") as f:
                        self.assertEqual(f.read(), CFDI)

    def test_entradas_encimadas(self):
        """A directory that lists one entry's data under many names (each copy within every limit)
        or lets an entry's data run into the directory itself: the package is damaged and no file
        is written, not even the entries before the fault."""
        bueno = zip_paquete([("a.xml", CFDI), ("b.xml", CFDI + "b"), ("c.txt", "texto")], "deflate")
        casos = [
            ("30 nombres", zip_encimado(CFDI, [f"f{k:02d}.xml" for k in range(30)]), '"f00.xml" y "f01.xml"'),
            ("sobre el directorio", parchar_central(bueno, 2, 20, "<I", tam_comprimido(bueno, 2) + 1),
             '"c.txt" y el directorio central'),
        ]
        for que, z, encimados in casos:
            with self.subTest(que=que):
                destino = os.path.join(self.xdg, "encimado", que.replace(" ", "-"))
                self.con_zip(z)
                r = self.descargar(destino=destino)
                self.assertEqual((r.codigo, r.valor),
                                 (1, f"ZIP inválido: el archivo está dañado: {encimados} ocupan los mismos bytes"))
                self.assertEqual(self.archivos(destino), [])
        # The same entry under one name is an ordinary package.
        self.con_zip(zip_encimado(CFDI, ["f00.xml"]))
        r = self.descargar(destino=os.path.join(self.xdg, "uno"))
        self.assertEqual((r.codigo, r.valor["xmls_count"]), (0, 1), r.salida)
        self.assertEqual(self.archivos(os.path.join(self.xdg, "uno")), ["f00.xml"])


if __name__ == "__main__":
    unittest.main()
