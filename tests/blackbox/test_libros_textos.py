"""What the workbook writer puts inside a workbook, through corvan-invoke: texts holding characters
XML cannot carry, texts longer than Excel allows, sheet names and column widths. Every workbook
answered as written is read back three ways: its sheet XML by a strict XML parser (decoded as
Excel decodes it), openpyxl, and LibreOffice when it is installed."""
import csv
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
import xml.etree.ElementTree as ET

try:
    import openpyxl
except ImportError:  # a python3 other than Debian's: Debian's openpyxl is pure Python
    sys.path.append("/usr/lib/python3/dist-packages")
    import openpyxl

from cfdi_xml import Concepto, factura
from corvan import CasoCorvan

RFC = "AAA010101AAA"
NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
LIMITE = 32767
# What the library adds to a width in characters when it writes it.
RELLENO = 0.7109375

# (case, text given, text the cell must hold)
TEXTOS = [
    ("U+FFFE y U+FFFF", "a\ufffeb\uffffc", "a\ufffdb\ufffdc"),
    ("controles C0", "x\x01\x02\x08\x0b\x0c\x1by\x1f", "x\ufffd\ufffd\ufffd\ufffd\ufffd\ufffdy\ufffd"),
    ("NUL", "a\x00b", "a\ufffdb"),
    ("tabulador, saltos y retorno se quedan", "a\tb\nc\r\nd\re", "a\tb\nc\r\nd\re"),
    ("DEL y C1 se quedan", "a\x7f\x85\x9fb", "a\x7f\x85\x9fb"),
    ("no caracteres que XML admite", "\ufdd0\U0001fffe\U0010ffff", "\ufdd0\U0001fffe\U0010ffff"),
    ("U+FFFD y texto común", "Ñandú \ufffd € 😀 <&>\"'", "Ñandú \ufffd € 😀 <&>\"'"),
]


def como_excel(texto):
    """A cell text as Excel reads it: _xHHHH_ is the format's escape of one UTF-16 unit."""
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), texto)


def xml_de_hojas(ruta):
    """Each sheet's rows of inline texts, parsed by a strict XML 1.0 parser and decoded as Excel
    decodes them; None stands for a numeric cell."""
    hojas = []
    with zipfile.ZipFile(ruta) as z:
        libro = ET.fromstring(z.read("xl/workbook.xml"))
        nombres = [s.get("name") for s in libro.find("m:sheets", NS)]
        for i, nombre in enumerate(nombres, start=1):
            raiz = ET.fromstring(z.read(f"xl/worksheets/sheet{i}.xml"))
            filas = []
            for fila in raiz.iter(f"{{{NS['m']}}}row"):
                celdas = {}
                for c in fila:
                    t = c.find("m:is/m:t", NS)
                    columna = openpyxl.utils.column_index_from_string(re.match(r"[A-Z]+", c.get("r")).group())
                    celdas[columna] = None if t is None else como_excel(t.text or "")
                filas.append(celdas)
            # Rows as openpyxl gives them: every one as wide as the sheet, no cell as None.
            ancho = max((max(f, default=0) for f in filas), default=0)
            hojas.append((nombre, [[f.get(i) for i in range(1, ancho + 1)] for f in filas]))
    return hojas


def openpyxl_de_hojas(ruta):
    """Each sheet's rows as openpyxl reads them (it leaves the _xHHHH_ escapes as written)."""
    wb = openpyxl.load_workbook(ruta)
    return [(ws.title, [[c.value if c.data_type != "s" else como_excel(c.value) if c.value is not None else None
                         for c in fila] for fila in ws.iter_rows()]) for ws in wb.worksheets]


def libreoffice_de_hojas(rutas):
    """Each workbook opened by LibreOffice and saved as one CSV per sheet: {path: {sheet: rows}}.
    All in one start of LibreOffice, which is slow to start. None when it is not installed."""
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        return None
    tmp = tempfile.mkdtemp(prefix="corvan-lo-")
    try:
        salida = os.path.join(tmp, "csv")
        filtro = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"
        proc = subprocess.run([soffice, f"-env:UserInstallation=file://{tmp}/perfil", "--headless", "--convert-to",
                               filtro, "--outdir", salida] + list(rutas), capture_output=True, text=True, timeout=900)
        out = {}
        for ruta in rutas:
            base = os.path.splitext(os.path.basename(ruta))[0]
            hojas = {}
            for f in glob.glob(os.path.join(salida, glob.escape(base) + "-*.csv")):
                with open(f, encoding="utf-8", newline="") as fh:
                    hojas[os.path.basename(f)[len(base) + 1:-4]] = list(csv.reader(fh))
            out[ruta] = hojas
        if not any(out.values()):
            raise AssertionError(f"LibreOffice wrote nothing: {proc.stdout} {proc.stderr}")
        return out
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def lineas(t):
    """LibreOffice turns a carriage return inside a cell into a line feed."""
    return t.replace("\r\n", "\n").replace("\r", "\n") if isinstance(t, str) else t


class CasoTextos(CasoCorvan):
    def setUp(self):
        super().setUp()
        self.ok("get_all_config")  # creates corvan.db
        self.salida = tempfile.mkdtemp(dir=self.xdg)

    def ruta(self, nombre="libro.xlsx"):
        return os.path.join(self.salida, nombre)

    def guardar(self, hojas, nombre="libro.xlsx"):
        ruta = self.ruta(nombre)
        r = self.invocar("guardar_libro", "-", entrada=json.dumps({"ruta": ruta, "hojas": hojas}))
        self.assertEqual(r.codigo, 0, r.salida)
        return r.valor, ruta

    def assertLeidoIgual(self, ruta, esperado):
        """The sheet XML and openpyxl both read the sheets `esperado` [(name, rows)] whole."""
        self.assertEqual(xml_de_hojas(ruta), [(n, [[c if isinstance(c, str) else None for c in f] for f in filas])
                                              for n, filas in esperado])
        self.assertEqual(openpyxl_de_hojas(ruta), esperado)


class TextosDeCeldas(CasoTextos):
    def test_caracteres_que_xml_no_admite_en_ambos_comandos(self):
        """Each bad text in a cell and in a heading, followed by rows that must survive it; the
        same texts stored as a Descripcion and exported, one of them read from a real CFDI."""
        filas = [[texto, i] for i, (_, texto, _) in enumerate(TEXTOS)] + [["después", 99]]
        hojas = [{"nombre": "Textos", "columnas": [{"titulo": "T\uffff\x01"}, {"titulo": "N"}], "filas": filas},
                 {"nombre": "Luego", "columnas": [{"titulo": "X"}], "filas": [["sigue"]]}]
        r, guardado = self.guardar(hojas)
        self.assertEqual(r, {"hojas": [{"nombre": "Textos", "filas": len(filas)}, {"nombre": "Luego", "filas": 1}]})
        esperado = [("Textos", [["T\ufffd\ufffd", "N"]] + [[e, i] for i, (_, _, e) in enumerate(TEXTOS)] + [["después", 99]]),
                    ("Luego", [["X"], ["sigue"]])]
        for caso, (nombre, _, e) in zip(esperado[0][1][1:], TEXTOS):
            with self.subTest(nombre):
                self.assertEqual(caso[0], e)
        self.assertLeidoIgual(guardado, esperado)

        # The CFDI reader takes a reference to U+FFFF and stores the character.
        carpeta = tempfile.mkdtemp(dir=self.xdg)
        doc = factura("11111111-2222-4333-8444-555555555555", 100, rfc_emisor=RFC, fecha="2024-05-01T10:00:00",
                      conceptos=[Concepto("Tornillo MARCA fino", 100)])
        with open(os.path.join(carpeta, "f.xml"), "w", encoding="utf-8") as f:
            f.write(doc.a_xml().replace("MARCA", "&#xFFFF;"))
        cfdis = self.ok("parsear_directorio", {"dirPath": carpeta})
        self.assertEqual(self.invocar("guardar_cfdis", "-", entrada=json.dumps({"cfdis": cfdis})).codigo, 0)
        uuid = doc.uuid.upper()
        self.assertEqual(self.sql("SELECT descripcion FROM concepto_cfdi WHERE uuid_cfdi = ?", (uuid,)),
                         [("Tornillo \uffff fino",)])
        for i, (_, texto, _) in enumerate(TEXTOS):
            self.sql("INSERT INTO concepto_cfdi (uuid_cfdi, clave_prod_serv, descripcion, cantidad, clave_unidad,"
                     " unidad, valor_unitario, importe, descuento) VALUES (?, ?, ?, 1, 'H87', 'Pieza', 1, 1, 0)",
                     (uuid, f"{i:08d}", texto))
        exportados = {}
        for tipo in ("conceptos_filas", "conceptos_columna"):
            ruta = self.ruta(tipo + ".xlsx")
            r = self.ok("exportar_libro", {"tipo": tipo, "rfc": RFC, "anio": "2024", "ruta": ruta})
            self.assertNotIn("recortados", r)
            exportados[tipo] = ruta
        descripciones = ["Tornillo \ufffd fino"] + [e for _, _, e in TEXTOS]
        filas_ = xml_de_hojas(exportados["conceptos_filas"])[0][1]
        self.assertEqual(sorted(f[12] for f in filas_[1:]), sorted(descripciones))
        # The pivot puts each text in a heading, cut to 60 characters.
        titulos = xml_de_hojas(exportados["conceptos_columna"])[0][1][0][7:]
        self.assertEqual(sorted(titulos), sorted(f"[{c}] {d}"[:60] for c, d in
                                                 [("84111506", descripciones[0])] +
                                                 [(f"{i:08d}", e) for i, e in enumerate(descripciones[1:])]))
        for ruta in exportados.values():
            self.assertEqual(xml_de_hojas(ruta)[0][1], [[c if isinstance(c, str) else None for c in f]
                                                        for f in openpyxl_de_hojas(ruta)[0][1]])

        lo = libreoffice_de_hojas([guardado] + list(exportados.values()))
        if lo is None:
            self.skipTest("LibreOffice is not installed: read back by XML and openpyxl only")
        self.assertEqual(sorted(lo[guardado]), ["Luego", "Textos"])
        self.assertEqual([[lineas(c) for c in f] for f in lo[guardado]["Textos"]],
                         [[lineas(c) if isinstance(c, str) else str(c) for c in f] for f in esperado[0][1]])
        self.assertEqual(lo[guardado]["Luego"], [["X"], ["sigue"]])
        filas_lo = lo[exportados["conceptos_filas"]]["Conceptos"]
        self.assertEqual(len(filas_lo), 1 + len(descripciones))
        self.assertEqual(sorted(lineas(f[12]) for f in filas_lo[1:]), sorted(lineas(d) for d in descripciones))
        self.assertEqual(len(lo[exportados["conceptos_columna"]]["Conceptos Columna"]), 2)

    def test_textos_mas_largos_que_excel(self):
        """Texts past 32,767 UTF-16 units are cut there, never through a character, the rest
        written whole, and the reply counts them; a 40,000-character Descripcion no longer stops
        the export."""
        emoji = "😀"
        casos = [
            ("en el límite", "a" * LIMITE, "a" * LIMITE),
            ("40,000 caracteres", "b" * 40000, "b" * LIMITE),
            ("acentos", "ñ" * (LIMITE + 5), "ñ" * LIMITE),
            ("un par que no cabe entero", "c" * (LIMITE - 1) + emoji + "d", "c" * (LIMITE - 1)),
            ("un par que cabe justo", "e" * (LIMITE - 2) + emoji + "f", "e" * (LIMITE - 2) + emoji),
        ]
        cortados = sum(1 for _, t, e in casos if t != e)
        hojas = [{"nombre": "Largos", "columnas": [{"titulo": "T"}, {"titulo": "N"}],
                  "filas": [[t, i] for i, (_, t, _) in enumerate(casos)] + [["fin", 0]]}]
        r, ruta = self.guardar(hojas)
        self.assertEqual(r, {"hojas": [{"nombre": "Largos", "filas": len(casos) + 1}], "recortados": cortados})
        leidas = openpyxl_de_hojas(ruta)[0][1]
        for (nombre, _, esperado), fila in zip(casos, leidas[1:]):
            with self.subTest(nombre):
                self.assertEqual(fila[0], esperado)
                self.assertLessEqual(len(fila[0].encode("utf-16-le")) // 2, LIMITE)
        self.assertEqual(leidas[-1], ["fin", 0])

        # Through the export, from the database.
        uuid = "AAAAAAAA-0000-4000-8000-000000000001"
        self.sql("INSERT INTO cfdi (uuid, tipo, estatus, fecha, rfc_emisor, nombre_emisor, rfc_receptor, nombre_receptor,"
                 " subtotal, total, moneda, tipo_cambio) VALUES (?, 'Ingreso', 'Vigente', '2024-02-01T10:00:00', ?, 'E',"
                 " 'XAXX010101000', 'R', 1, 1, 'MXN', 1)", (uuid, RFC))
        for i, d in enumerate(("x" * 40000, "corto", "y" * 40000)):
            self.sql("INSERT INTO concepto_cfdi (uuid_cfdi, clave_prod_serv, descripcion, cantidad, clave_unidad, unidad,"
                     " valor_unitario, importe, descuento) VALUES (?, ?, ?, 1, 'H87', 'Pieza', 1, 1, 0)", (uuid, str(i), d))
        ruta = self.ruta("conceptos.xlsx")
        r = self.ok("exportar_libro", {"tipo": "conceptos_filas", "rfc": RFC, "anio": "2024", "ruta": ruta})
        self.assertEqual(r, {"hojas": [{"nombre": "Conceptos", "filas": 3}], "recortados": 2})
        leidas = openpyxl_de_hojas(ruta)[0][1]
        self.assertEqual(sorted(f[12] for f in leidas[1:]), sorted(["x" * LIMITE, "corto", "y" * LIMITE]))
        # The widest column Excel has, not a wrapped-around one.
        wb = openpyxl.load_workbook(ruta)
        self.assertEqual(wb.active.column_dimensions["M"].width, 255 + RELLENO)

        lo = libreoffice_de_hojas([ruta])
        if lo is None:
            self.skipTest("LibreOffice is not installed: read back by openpyxl only")
        self.assertEqual(sorted(f[12] for f in lo[ruta]["Conceptos"][1:]), sorted(["x" * LIMITE, "corto", "y" * LIMITE]))


# (case, text): texts that hold what the format reads as an escaped character, each to be read
# back exactly as given.
ESCAPES = [
    ("retorno escrito", "_x000D_"),
    ("letra escrita", "_x0041_"),
    ("X mayúscula", "_X0041_"),
    ("hexadecimal en minúsculas", "_x004a_"),
    ("guion bajo escrito", "a_x005F_b"),
    ("uno tras otro", "_x0041_x0042_"),
    ("mezcla", "Pago _x000D_ de _x0041_ y _x00e9_\r\nfin_"),
    ("retorno tras el código", "_x0041\r"),
    ("casi escapes", "_x004G_ _x041_ _x0041 __x"),
]


class EscapesDeExcel(CasoTextos):
    def test_se_leen_como_se_guardaron_en_ambos_comandos(self):
        """Each text in a cell and in a heading of guardar_libro, and as a Descripcion exported in a
        row and in the pivot's headings, read back whole by the sheet XML (as Excel decodes it),
        openpyxl and LibreOffice."""
        textos = [t for _, t in ESCAPES]
        hojas = [{"nombre": "Escapes", "columnas": [{"titulo": "_x0041_"}, {"titulo": "N"}],
                  "filas": [[t, i] for i, t in enumerate(textos)]}]
        r, guardado = self.guardar(hojas)
        self.assertEqual(r, {"hojas": [{"nombre": "Escapes", "filas": len(textos)}]})
        esperado = [("Escapes", [["_x0041_", "N"]] + [[t, i] for i, t in enumerate(textos)])]
        for (nombre, texto), fila in zip(ESCAPES, xml_de_hojas(guardado)[0][1][1:]):
            with self.subTest(nombre):
                self.assertEqual(fila[0], texto)
        self.assertLeidoIgual(guardado, esperado)

        uuid = "AAAAAAAA-0000-4000-8000-000000000002"
        self.sql("INSERT INTO cfdi (uuid, tipo, estatus, fecha, rfc_emisor, nombre_emisor, rfc_receptor, nombre_receptor,"
                 " subtotal, total, moneda, tipo_cambio) VALUES (?, 'Ingreso', 'Vigente', '2024-02-01T10:00:00', ?,"
                 " '_x0041_ SA', 'XAXX010101000', 'R', 1, 1, 'MXN', 1)", (uuid, RFC))
        for i, t in enumerate(textos):
            self.sql("INSERT INTO concepto_cfdi (uuid_cfdi, clave_prod_serv, descripcion, cantidad, clave_unidad, unidad,"
                     " valor_unitario, importe, descuento) VALUES (?, ?, ?, 1, 'H87', 'Pieza', 1, 1, 0)",
                     (uuid, f"{i:08d}", t))
        filas_ruta = self.ruta("filas.xlsx")
        columna_ruta = self.ruta("columna.xlsx")
        self.assertNotIn("recortados", self.ok("exportar_libro", {"tipo": "conceptos_filas", "rfc": RFC, "anio": "2024",
                                                                  "ruta": filas_ruta}))
        self.ok("exportar_libro", {"tipo": "conceptos_columna", "rfc": RFC, "anio": "2024", "ruta": columna_ruta})
        titulos = [f"[{i:08d}] {t}"[:60] for i, t in enumerate(textos)]
        for lector in (xml_de_hojas, openpyxl_de_hojas):
            with self.subTest(lector.__name__):
                filas = lector(filas_ruta)[0][1]
                self.assertEqual(sorted(f[12] for f in filas[1:]), sorted(textos))
                self.assertEqual({f[6] for f in filas[1:]}, {"_x0041_ SA"})
                columna = lector(columna_ruta)[0][1]
                self.assertEqual(sorted(columna[0][7:]), sorted(titulos))
                self.assertEqual(columna[1][4], "_x0041_ SA")

        lo = libreoffice_de_hojas([guardado, filas_ruta, columna_ruta])
        if lo is None:
            self.skipTest("LibreOffice is not installed: read back by XML and openpyxl only")
        self.assertEqual([[lineas(c) for c in f] for f in lo[guardado]["Escapes"]],
                         [[lineas(c) if isinstance(c, str) else str(c) for c in f] for f in esperado[0][1]])
        filas_lo = lo[filas_ruta]["Conceptos"]
        self.assertEqual(sorted(lineas(f[12]) for f in filas_lo[1:]), sorted(lineas(t) for t in textos))
        self.assertEqual({f[6] for f in filas_lo[1:]}, {"_x0041_ SA"})
        columna_lo = lo[columna_ruta]["Conceptos Columna"]
        self.assertEqual(sorted(lineas(t) for t in columna_lo[0][7:]), sorted(lineas(t) for t in titulos))

    def test_el_recorte_cuenta_lo_leido(self):
        """Cut at 32,767 units as read back, never through an escape: the library takes no more than
        32,767 characters as written, so an escape near the end leaves its underscore out."""
        casos = [
            ("escape al inicio", "_x0041_" + "b" * (LIMITE - 7), "_x0041_" + "b" * (LIMITE - 13)),
            ("escape al final", "a" * (LIMITE - 3) + "_x0041_", "a" * (LIMITE - 3)),
            ("escape que cabe", "_x0041_" + "c" * (LIMITE - 13), "_x0041_" + "c" * (LIMITE - 13)),
            ("retornos sin escapes", "\r" * LIMITE, "\r" * LIMITE),
        ]
        hojas = [{"nombre": "Largos", "columnas": [{"titulo": "T"}],
                  "filas": [[t] for _, t, _ in casos] + [["fin"]]}]
        r, ruta = self.guardar(hojas)
        self.assertEqual(r, {"hojas": [{"nombre": "Largos", "filas": len(casos) + 1}],
                             "recortados": sum(1 for _, t, e in casos if t != e)})
        esperado = ["T"] + [e for _, _, e in casos] + ["fin"]
        lectores = [("xml", lambda: [f[0] for f in xml_de_hojas(ruta)[0][1]]),
                    ("openpyxl", lambda: [f[0] for f in openpyxl_de_hojas(ruta)[0][1]])]
        lo = libreoffice_de_hojas([ruta])
        if lo is not None:
            lectores.append(("LibreOffice", lambda: [f[0] for f in lo[ruta]["Largos"]]))
        for lector, leer in lectores:
            leidos = leer()
            self.assertEqual(len(leidos), len(esperado), lector)
            # Compared whole, but reported by length: a diff of texts this long takes minutes.
            for nombre, l, e in zip(["T"] + [n for n, _, _ in casos] + ["fin"], leidos, esperado):
                self.assertTrue(lineas(l) == lineas(e), f"{lector}, {nombre}: {len(l)} read, {len(e)} expected")
        if lo is None:
            self.skipTest("LibreOffice is not installed: read back by XML and openpyxl only")


class NombresYAnchos(CasoTextos):
    def test_nombres_de_hoja(self):
        col = [{"titulo": "A"}]
        ya_usado = "Worksheet name is already in use."
        rechazados = [
            ("vacío", [""], '"": está vacío'),
            ("control", ["a\x01b"], '"a\ufffdb": contiene un carácter de control'),
            ("tabulador", ["a\tb"], "contiene un carácter de control"),
            ("DEL", ["a\x7f"], "contiene un carácter de control"),
            ("U+FFFF", ["a\uffffb"], '"a\ufffdb": contiene un carácter que un libro no puede guardar'),
            ("mayúsculas ASCII", ["Hoja", "hoja"], '"hoja": ' + ya_usado),
            ("mayúsculas fuera de ASCII", ["Año", "AÑO"], '"AÑO": ' + ya_usado),
            ("griego", ["Σίσυφος", "σίσυφος"], '"σίσυφος": ' + ya_usado),
        ]
        with open(self.ruta(), "wb") as f:
            f.write(b"previo")
        for caso, nombres, fragmento in rechazados:
            with self.subTest(caso):
                texto = self.falla("guardar_libro", {"ruta": self.ruta(), "hojas": [
                    {"nombre": n, "columnas": col, "filas": [["x"]]} for n in nombres]})
                self.assertTrue(texto.startswith("No se pudo guardar el libro: nombre de hoja no válido "), texto)
                self.assertTrue(texto.endswith(fragmento), texto)
                with open(self.ruta(), "rb") as f:
                    self.assertEqual(f.read(), b"previo")
                self.assertEqual(os.listdir(self.salida), ["libro.xlsx"])

        aceptados = ["Año", "Ano", "Ñandú", "IVA-ISR 2024", "😀", "DIOT 2024-01"]
        r, ruta = self.guardar([{"nombre": n, "columnas": col, "filas": [[n]]} for n in aceptados], "nombres.xlsx")
        self.assertEqual([h["nombre"] for h in r["hojas"]], aceptados)
        esperado = [(n, [["A"], [n]]) for n in aceptados]
        self.assertLeidoIgual(ruta, esperado)
        lo = libreoffice_de_hojas([ruta])
        if lo is None:
            self.skipTest("LibreOffice is not installed: read back by XML and openpyxl only")
        self.assertEqual(lo[ruta], {n: [["A"], [n]] for n in aceptados})

    def test_anchos_hasta_255(self):
        dados = [40, 254, 255, 255.5, 256, 300, 1e6, 1e308]
        hojas = [{"nombre": "Anchos", "columnas": [{"titulo": str(w), "ancho": w} for w in dados], "filas": [["x"] * len(dados)]}]
        _, ruta = self.guardar(hojas)
        ws = openpyxl.load_workbook(ruta).active
        letras = [openpyxl.utils.get_column_letter(i + 1) for i in range(len(dados))]
        self.assertEqual([round(ws.column_dimensions[l].width - RELLENO, 6) for l in letras],
                         [min(w, 255) for w in dados])


if __name__ == "__main__":
    unittest.main()
