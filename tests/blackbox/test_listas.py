"""Black lists through corvan-invoke: import of files, download from a local HTTPS stand-in for
the SAT's open-data site, statistics, alerts and RFC lookup."""
import csv
import http.server
import io
import json
import os
import random
import re
import shutil
import socket
import ssl
import subprocess
import tempfile
import threading
import unittest
import zipfile

from corvan import CasoCorvan, FIXTURES

HOST_SAT = "omawww.sat.gob.mx"
LISTADO_69B = os.path.join(FIXTURES, "lists", "sat_69b_Listado_Completo_2022-11-30_cp1252.csv")
EXTRACTO_69B = os.path.join(FIXTURES, "lists", "sat_69b_edgecases_excerpt_2022-11-30_cp1252.csv")
TEXTO_PAGINA = ("El SAT devolvió una página web en lugar del archivo CSV. La URL puede haber cambiado o el "
                "servidor no está disponible. Usa 'CSV local' para importar el archivo manualmente.")


def lista_esperada(ruta):
    """What an import must store, read with Python's own CSV reader: {rfc: (situacion, fecha)} and
    the number of usable lines."""
    with open(ruta, encoding="cp1252", newline="") as f:
        filas = list(csv.reader(f))
    i = next(i for i, f in enumerate(filas) if any(c.strip().upper() == "RFC" for c in f))
    titulos = [c.strip().upper() for c in filas[i]]
    c_rfc = titulos.index("RFC")
    c_sit = max(k for k, t in enumerate(titulos) if "SITUACI" in t)
    c_fecha = min(k for k, t in enumerate(titulos) if "FECHA" in t)
    lineas, filas_guardadas = 0, {}
    for f in filas[i + 1:]:
        if not any(c.strip() for c in f):
            continue
        rfc = f[c_rfc].strip().upper() if c_rfc < len(f) else ""
        if 10 <= len(rfc) <= 13:
            lineas += 1
            filas_guardadas[rfc] = (f[c_sit].strip(), f[c_fecha].strip())
    return lineas, filas_guardadas


# An RFC's form: three or four letters, six digits, a homoclave of three (or a person's letters
# and digits alone); or the SAT's stand-in for an RFC it does not publish.
FORMA_RFC = re.compile("[A-ZÑ&]{3}[A-ZÑ&]?[0-9]{6}[A-Z0-9]{3}|[A-ZÑ&]{4}[0-9]{6}|X{12}")


def lectura_python(datos):
    """How Python's csv module reads a windows-1252 list: {rfc: (situacion, fecha)} of the lines
    that show an RFC (what may be stored as one), and whether some data line shows none."""
    filas = list(csv.reader(io.StringIO(datos.decode("cp1252"), newline="")))
    i = next(i for i, f in enumerate(filas) if any(c.strip().upper() == "RFC" for c in f))
    titulos = [c.strip().upper() for c in filas[i]]
    c_rfc = titulos.index("RFC")
    c_sit = max(k for k, t in enumerate(titulos) if "SITUACI" in t)
    c_fecha = min(k for k, t in enumerate(titulos) if "FECHA" in t)
    celda = lambda f, c: f[c].strip() if c < len(f) else ""
    leidas, sin_rfc = {}, False
    for f in filas[i + 1:]:
        if not any(c.strip() for c in f):
            continue
        rfc = celda(f, c_rfc).upper()
        if FORMA_RFC.fullmatch(rfc):
            leidas[rfc] = (celda(f, c_sit), celda(f, c_fecha))
        else:
            sin_rfc = True
    return leidas, sin_rfc


def fines_de_linea(datos):
    """Line ends as an editor counts them: LF, CR LF and CR alone."""
    return datos.count(b"\n") + len(re.findall(rb"\r(?!\n)", datos))


class Importacion(CasoCorvan):
    def escribir(self, nombre, datos):
        ruta = os.path.join(self.xdg, nombre)
        with open(ruta, "wb") as f:
            f.write(datos if isinstance(datos, bytes) else datos.encode("utf-8"))
        return ruta

    def importar(self, tipo, datos):
        return self.invocar("importar_lista_negra", {"tipo": tipo, "csvPath": self.escribir("lista.csv", datos)})

    def filas(self, tipo):
        return self.sql("SELECT rfc, situacion, fecha_pub FROM lista_negra WHERE tipo = ? ORDER BY rfc", (tipo,))

    @unittest.skipUnless(os.path.exists(LISTADO_69B), "sin fixtures")
    def test_listado_completo_del_sat(self):
        lineas, esperado = lista_esperada(LISTADO_69B)
        self.assertEqual(self.ok("importar_lista_negra", {"tipo": "69-B", "csvPath": LISTADO_69B}), lineas)
        guardado = {rfc: (sit, fecha) for rfc, sit, fecha in self.filas("69-B")}
        self.assertEqual(guardado, esperado)
        self.assertIn("ÑAÑ140114GY4", guardado)
        self.assertIn("AD&061011ET5", guardado)
        self.assertEqual(guardado["AAA080808HL8"],
                         ("Sentencia Favorable", "500-05-2018-16632 de fecha 01 de junio de 2018"))

    @unittest.skipUnless(os.path.exists(LISTADO_69B), "sin fixtures")
    def test_listado_del_sat_con_una_linea_danada(self):
        """One line of the real list damaged: a quote put inside the name is read past and the list
        is stored whole, as the undamaged file reads; a name that lost its quotes (its comma moves
        every later cell) or a quote glued to the RFC stops the import at its line and keeps the
        stored list."""
        lineas, esperado = lista_esperada(LISTADO_69B)
        with open(LISTADO_69B, "rb") as f:
            original = f.read()
        linea = b'\r\n101,AAM130118JYA,"ARQUITECTOS Y ASOCIADOS MOAL, S.A. DE C.V. ",Definitivo,'
        self.assertEqual(original.count(linea), 1)
        tras_espacio = b'\r\n101,AAM130118JYA, "ARQUITECTOS Y ASOCIADOS MOAL S.A. DE C.V. ",Definitivo,'
        self.assertEqual(self.importar("69-B", original.replace(linea, tras_espacio)).valor, lineas)
        self.assertEqual({rfc: (sit, fecha) for rfc, sit, fecha in self.filas("69-B")}, esperado)
        dudosa = ("La línea 104 de la lista tiene comillas sueltas o columnas que no cuadran con el encabezado, y no se "
                  "puede saber con certeza qué RFC o situación dice; no se importó nada y la lista guardada sigue igual")
        for danada in [b'\r\n101,AAM130118JYA,ARQUITECTOS Y ASOCIADOS MOAL, S.A. DE C.V. ,Definitivo,',
                       b'\r\n101,"AAM130118JYA,"ARQUITECTOS Y ASOCIADOS MOAL, S.A. DE C.V. ",Definitivo,']:
            with self.subTest(danada=danada):
                r = self.importar("69-B", original.replace(linea, danada))
                self.assertEqual((r.codigo, r.valor), (1, dudosa))
                self.assertEqual({rfc: (sit, fecha) for rfc, sit, fecha in self.filas("69-B")}, esperado)

    @unittest.skipUnless(os.path.exists(LISTADO_69B), "sin fixtures")
    def test_listado_del_sat_con_comillas_que_no_se_pueden_leer(self):
        """Line 12 (AAAA620217U54, Definitivo) or the header of the real list damaged past what can
        be read with certainty: refused naming the line, the stored list whole, the taxpayer still
        found by verificar_rfcs."""
        lineas, esperado = lista_esperada(LISTADO_69B)
        with open(LISTADO_69B, "rb") as f:
            original = f.read()
        self.assertEqual(self.importar("69-B", original).valor, lineas)
        partes = original.split(b"\r\n")
        self.assertTrue(partes[11].startswith(b"9,AAAA620217U54,AMADOR AQUINO JOS\xc9 AVENAMAR,Definitivo,"))
        resto = partes[11].split(b",", 4)[4]  # after the status
        apodos = b'"AMADOR "AQUINO" "JOS\xc9" "AVENAMAR" "DEL""'
        desvirtuado = b'9,DDD090909DD9,"ACME,"Desvirtuado,Definitivo,' + resto.split(b",", 1)[1]
        # Python's csv module takes the text after the closing quote as part of the name.
        fila_python = next(csv.reader(io.StringIO(desvirtuado.decode("cp1252"))))
        self.assertEqual((len(fila_python), fila_python[3]), (19, "Definitivo"))
        dudosa = ("La línea {} de la lista tiene comillas sueltas o columnas que no cuadran con el encabezado, y no se puede "
                  "saber con certeza qué RFC o situación dice; no se importó nada y la lista guardada sigue igual")
        sin_rfc = ("La línea {} de la lista no tiene un RFC válido en la columna RFC; no se importó nada y la lista "
                   "guardada sigue igual")
        abierta = ("La línea {} de la lista abre unas comillas que no se cierran; no se importó nada y la lista "
                   "guardada sigue igual")
        casos = [
            ("rfc con comilla y 11 comillas", 11, b'9,AAAA62"0217U54,' + apodos + b",Definitivo," + resto, dudosa),
            ("rfc de 12 con comilla y 11 comillas", 11, b'9,DDD0909"09DD9,' + apodos + b",Definitivo," + resto, dudosa),
            ("20 KB con 3 comillas", 11, b'9,DDD0909"09DD9,"' + b"A" * 20480 + b'",Definitivo,' + resto, dudosa),
            ("rfc con una comilla", 11, b'9,AAAA62"0217U54,AMADOR,Definitivo,' + resto, sin_rfc),
            ("una celda menos", 11, b'9,"DDD090909DD9,ACME",Definitivo,' + resto, sin_rfc),
            ("lecturas que no coinciden", 11, desvirtuado, dudosa),
            ("encabezado que acaba en coma y comilla", 2, partes[2] + b',"', abierta),
        ]
        for nombre, i, linea, texto in casos:
            with self.subTest(nombre):
                danado = b"\r\n".join(partes[:i] + [linea] + partes[i + 1:])
                r = self.importar("69-B", danado)
                self.assertEqual((r.codigo, r.valor), (1, texto.format(i + 1)))
                self.assertEqual({rfc: (sit, fecha) for rfc, sit, fecha in self.filas("69-B")}, esperado)
                self.assertEqual(self.ok("verificar_rfcs", {"rfcs": ["AAAA620217U54", "AAA080808HL8"]}),
                                 [["AAA080808HL8", "69-B", "Sentencia Favorable"],
                                  ["AAAA620217U54", "69-B", "Definitivo"]])

    @unittest.skipUnless(os.path.exists(LISTADO_69B), "sin fixtures")
    def test_listado_del_sat_con_retornos_de_carro(self):
        """The real list as "CSV (Macintosh)" writes it, every line ending in a CR alone, reads as
        Python's csv module reads it; a CR alone inside a line cuts it in two, and a quote moved
        into an RFC leaves it a character short: refused naming the line, the stored list kept."""
        lineas, esperado = lista_esperada(LISTADO_69B)
        with open(LISTADO_69B, "rb") as f:
            original = f.read()
        solo_cr = original.replace(b"\r\n", b"\r")
        self.assertEqual(lista_esperada(self.escribir("cr.csv", solo_cr)), (lineas, esperado))
        linea = b'\n2563,CGO141217NVA,"CONSTRUACABADOS DEL GOLFO, S.A. DE C.V.",Definitivo,'
        self.assertEqual(original.count(linea), 1)
        # A CR inside the quoted name stays in it.
        nombre_con_cr = solo_cr.replace(linea[1:], b'2563,CGO141217NVA,"CONSTRUACABADOS\rDEL GOLFO, S.A. DE C.V.",Definitivo,')
        for nombre, datos in [("solo cr", solo_cr), ("todo salto en cr", solo_cr.replace(b"\n", b"\r")),
                              ("cr dentro de un nombre", nombre_con_cr)]:
            with self.subTest(nombre):
                self.assertEqual(self.importar("69-B", b"RFC\r\nPRE010101AAA\r\n").valor, 1)
                self.assertEqual(self.importar("69-B", datos).valor, lineas)
                self.assertEqual({rfc: (sit, fecha) for rfc, sit, fecha in self.filas("69-B")}, esperado)
        cortada = original.replace(linea, linea.replace(b"Definitivo", b"Defini\rtivo"))
        movida = original.replace(linea, b'\n2563,CGO141217NV,"A,"CONSTRUACABADOS DEL GOLFO, S.A. DE C.V.",Definitivo,')
        # Python's csv module reads the RFC one character short, which no RFC is, and
        # " S.A. DE C.V.\"" for the status.
        fila_python = next(csv.reader(io.StringIO(movida.split(b"\r\n")[2565].decode("cp1252"))))
        self.assertEqual(fila_python[1:4], ["CGO141217NV", "A,CONSTRUACABADOS DEL GOLFO", ' S.A. DE C.V."'])
        sin_rfc = "La línea {} de la lista no tiene un RFC válido en la columna RFC{}; no se importó nada y la lista guardada sigue igual"
        tras_cr = "; empieza tras un retorno de carro (CR) sin salto de línea, que la separa de la línea anterior"
        self.assertEqual(self.importar("69-B", original).valor, lineas)
        # Cut in its name, the rest of line 12 shows the status "Definitivo" in the RFC column.
        linea_12 = b"\n9,AAAA620217U54,AMADOR AQUINO JOS\xc9 AVENAMAR,Definitivo,"
        self.assertEqual(original.count(linea_12), 1)
        nombre_cortado = original.replace(linea_12, linea_12.replace(b"AMADOR ", b"AMADOR\r"))
        casos = [
            ("cr suelto en un nombre", nombre_cortado, sin_rfc.format(13, tras_cr)),
            ("cr suelto en una situacion", cortada, sin_rfc.format(2567, tras_cr)),
            ("cr suelto en una lista de solo cr", cortada.replace(b"\r\n", b"\r"), sin_rfc.format(2567, tras_cr)),
            ("comilla movida dentro del rfc", movida, sin_rfc.format(2566, "")),
            ("comilla movida en una lista de solo cr", movida.replace(b"\r\n", b"\r"), sin_rfc.format(2566, "")),
        ]
        for nombre, datos, texto in casos:
            with self.subTest(nombre):
                r = self.importar("69-B", datos)
                self.assertEqual((r.codigo, r.valor), (1, texto))
                self.assertEqual({rfc: (sit, fecha) for rfc, sit, fecha in self.filas("69-B")}, esperado)
                self.assertEqual([(s["tipo"], s["total"]) for s in self.ok("obtener_stats_listas")], [("69-B", len(esperado))])

    @unittest.skipUnless(os.path.exists(LISTADO_69B), "sin fixtures")
    def test_listado_del_sat_con_una_comilla_en_lugar_de_un_caracter_del_rfc(self):
        """Line 2566 of the real list (CGO141217NVA, Definitivo) with a quote in place of the RFC's
        last character, doubled in place of an inner one, or in place of its first: Python's csv
        module reads CGO141217NV", CGO141217N""A and GO141217NVA,CONSTRUACABADOS DEL GOLFO, none of
        them an RFC. Each import is refused naming the line, and the taxpayer is still found."""
        lineas, esperado = lista_esperada(LISTADO_69B)
        with open(LISTADO_69B, "rb") as f:
            original = f.read()
        self.assertEqual(self.importar("69-B", original).valor, lineas)
        linea = b'\r\n2563,CGO141217NVA,"CONSTRUACABADOS DEL GOLFO, S.A. DE C.V.",Definitivo,'
        self.assertEqual(original.count(linea), 1)
        sin_rfc = ("La línea 2566 de la lista no tiene un RFC válido en la columna RFC; no se importó nada y la lista "
                   "guardada sigue igual")
        for de, a, celda_python in [(b'CGO141217NVA,"', b'CGO141217NV","', 'CGO141217NV"'),
                                    (b"CGO141217NVA,", b'CGO141217N""A,', 'CGO141217N""A'),
                                    (b",CGO141217NVA,", b',"GO141217NVA,', "GO141217NVA,CONSTRUACABADOS DEL GOLFO")]:
            danada = linea.replace(de, a)
            self.assertEqual(next(csv.reader(io.StringIO(danada[2:].decode("cp1252"))))[1], celda_python)
            for nombre, datos in [("crlf", original.replace(linea, danada)),
                                  ("solo cr", original.replace(linea, danada).replace(b"\r\n", b"\r"))]:
                with self.subTest(danada=danada, fines=nombre):
                    r = self.importar("69-B", datos)
                    self.assertEqual((r.codigo, r.valor), (1, sin_rfc))
                    self.assertEqual({rfc: (sit, fecha) for rfc, sit, fecha in self.filas("69-B")}, esperado)
                    self.assertEqual(self.ok("verificar_rfcs", {"rfcs": ["CGO141217NVA"]}),
                                     [["CGO141217NVA", "69-B", "Definitivo"]])

    @unittest.skipUnless(os.path.exists(LISTADO_69B), "sin fixtures")
    def test_listado_en_utf8_con_un_byte_suelto(self):
        """The real list saved as UTF-8, with one windows-1252 byte (é) put before "OSCAR" on line
        1090: refused naming that line, not the first line whose RFC the file read as windows-1252
        would garble (8740, ÑAÑ140114GY4); the stored list kept. Without the byte it is read as
        the windows-1252 original."""
        lineas, esperado = lista_esperada(LISTADO_69B)
        with open(LISTADO_69B, "rb") as f:
            utf8 = f.read().decode("cp1252").encode("utf-8")
        self.assertEqual(self.importar("69-B", utf8).valor, lineas)
        self.assertEqual({rfc: (sit, fecha) for rfc, sit, fecha in self.filas("69-B")}, esperado)
        partes = utf8.split(b"\r\n")
        self.assertIn(b"OSCAR", partes[1089])
        partes[1089] = partes[1089].replace(b"OSCAR", b"\xe9OSCAR", 1)
        con_byte = b"\r\n".join(partes)
        texto = ("La línea 1090 de la lista tiene un byte (0xE9) que no es UTF-8, aunque el resto del archivo está en "
                 "UTF-8; no se importó nada y la lista guardada sigue igual")
        for nombre, datos in [("crlf", con_byte), ("solo cr", con_byte.replace(b"\r\n", b"\r"))]:
            with self.subTest(nombre):
                r = self.importar("69-B", datos)
                self.assertEqual((r.codigo, r.valor), (1, texto))
                self.assertEqual({rfc: (sit, fecha) for rfc, sit, fecha in self.filas("69-B")}, esperado)

    @unittest.skipUnless(os.path.exists(EXTRACTO_69B), "sin fixtures")
    def test_extracto_danado_al_azar(self):
        """Lines of the real list's hardest rows damaged at random (a quote put in, taken out or
        moved into the RFC; a CR alone put in, in the file with CR LF and in one with CR alone):
        every import is refused naming the damaged line and keeps the stored list, or stores what
        Python's csv module reads."""
        with open(EXTRACTO_69B, "rb") as f:
            original = f.read()
        partes = original.split(b"\r\n")
        de_datos = [i for i in range(3, len(partes)) if partes[i].strip()]
        self.assertEqual(len(de_datos), 35)
        self.assertEqual(self.importar("69-B", original).valor, 35)

        def danar(tipo, linea, azar):
            """The damaged line, or None when it has nothing to damage that way."""
            if tipo == "comilla de mas":
                j = azar.randrange(len(linea) + 1)
                return linea[:j] + azar.choice([b'"', b'",', b',"']) + linea[j:]
            if tipo == "comilla de menos":
                comillas = [j for j, c in enumerate(linea) if c == ord('"')]
                j = azar.choice(comillas) if comillas else None
                return None if j is None else linea[:j] + linea[j + 1:]
            if tipo == "comilla movida al rfc":
                m = re.search(rb',([A-Z0-9&\xd1]{10,13}),"', linea)
                if not m:
                    return None
                k = azar.choice([1, 2])
                return linea[:m.start(1)] + m.group(1)[:-k] + b',"' + m.group(1)[-k:] + linea[m.end(1):]
            j = azar.randrange(1, len(linea))
            return linea[:j] + b"\r" + linea[j:]

        azar = random.Random(69)
        tipos = ["comilla de mas", "comilla de menos", "comilla movida al rfc", "cr suelto", "cr suelto en solo cr"]
        probadas = 0
        for n in range(80):
            tipo, i = tipos[n % len(tipos)], azar.choice(de_datos)
            linea = danar(tipo, partes[i], azar)
            if linea is None:
                continue
            datos = b"\r\n".join(partes[:i] + [linea] + partes[i + 1:])
            if tipo == "cr suelto en solo cr":
                datos = datos.replace(b"\r\n", b"\r")
            numero = fines_de_linea(b"\r\n".join(partes[:i])) + 2
            # A CR alone makes two lines of one, and either may be the one refused (the name with
            # line breaks spans three).
            nombradas = set(range(numero, numero + fines_de_linea(linea) + 1))
            with self.subTest(tipo=tipo, linea=numero, danada=linea):
                antes = self.filas("69-B")
                r = self.importar("69-B", datos)
                if r.codigo == 1:
                    m = re.match(r"La línea (\d+) de la lista ", r.valor)
                    self.assertTrue(m, r.valor)
                    self.assertIn(int(m.group(1)), nombradas, r.valor)
                    self.assertEqual(self.filas("69-B"), antes)
                else:
                    self.assertEqual(r.codigo, 0, r.valor)
                    guardado = {rfc: (sit, fecha) for rfc, sit, fecha in self.filas("69-B")}
                    self.assertEqual((guardado, False), lectura_python(datos))
            probadas += 1
        self.assertGreaterEqual(probadas, 50)

    def test_windows_1252_y_utf8(self):
        cp1252 = ("Listado de contribuyentes,,\nNo,RFC,Nombre,Situación del contribuyente\n"
                  "1,ÑAÑ140114GY4,\"PEÑA, S.A.\",Definitivo\n").encode("cp1252")
        self.assertEqual(self.importar("69-B", cp1252).valor, 1)
        self.assertEqual(self.filas("69-B"), [("ÑAÑ140114GY4", "Definitivo", "")])
        utf8 = "\ufeffRFC|SUPUESTO|FECHAS DE PRIMERA PUBLICACIÓN\r\nñañ140114gy4|Firme|01/01/2020\r\n"
        self.assertEqual(self.importar("69-Firmes", utf8).valor, 1)
        self.assertEqual(self.filas("69-Firmes"), [("ÑAÑ140114GY4", "Firme", "01/01/2020")])

    def test_errores_de_lectura_y_archivo_sin_encabezado(self):
        self.assertEqual(self.importar("69-B", "RFC,Situacion\nAAA010101AAA,Presunto\n").valor, 1)
        antes = self.filas("69-B")
        casos = [
            ({"tipo": "69-B", "csvPath": os.path.join(self.xdg, "no-existe.csv")},
             "No se pudo leer el archivo: No such file or directory (os error 2)"),
            ({"tipo": "69-B", "csvPath": self.xdg}, "No se pudo leer el archivo: Is a directory (os error 21)"),
            ({"tipo": "69-B", "csvPath": self.escribir("vacio.csv", b"")},
             "No se encontró el encabezado RFC en el archivo"),
            ({"tipo": "69-B", "csvPath": self.escribir("sin.csv", "AAA010101AAA,Presunto\n")},
             "No se encontró el encabezado RFC en el archivo"),
            ({"tipo": "69-B", "csvPath": self.escribir("comilla.csv", "RFC,Nombre,Situacion\r\n"
                                                       "BBB010101BBB,\"B, S.A.\",Presunto\r\n"
                                                       "CCC010101CCC,\"C,Presunto\r\n"
                                                       "DDD010101DDD,\"D, S.C.\",Definitivo\r\n")},
             "La línea 3 de la lista abre unas comillas que no se cierran; no se importó nada y la lista "
             "guardada sigue igual"),
        ]
        for args, texto in casos:
            with self.subTest(args=args):
                self.assertEqual(self.falla("importar_lista_negra", args), texto)
                self.assertEqual(self.filas("69-B"), antes)
        self.assertEqual(self.falla("importar_lista_negra", {"tipo": "69-B"}),
                         "invalid args `csvPath` for command `importar_lista_negra`: "
                         "command importar_lista_negra missing required key csvPath")

    def test_archivo_mayor_al_limite(self):
        # The limit is lowered for the test; a real one is 536870912 bytes.
        texto = "RFC,Situacion\n" + "".join(f"AAA0101{i:02d}AA1,Definitivo\n" for i in range(60))
        # 41 whole lines and two blank ones: a line cut short would be refused for its RFC.
        exacto = texto[:14 + 24 * 41] + "\n\n"
        self.assertEqual(len(exacto.encode()), 1000)
        previa = self.escribir("previa.csv", "RFC\nPRE010101AAA\n")
        self.assertEqual(self.ok("importar_lista_negra", {"tipo": "69-B", "csvPath": previa}), 1)
        self.assertEqual(self.falla("importar_lista_negra", {"tipo": "69-B", "csvPath": self.escribir("l.csv", exacto + "\n")},
                                    CORVAN_PRUEBA_LIMITE_LISTA="1000"),
                         "No se pudo leer el archivo: el archivo pasa de 1000 bytes, el límite de una lista")
        self.assertEqual(self.filas("69-B"), [("PRE010101AAA", "", "")])
        self.assertEqual(self.ok("importar_lista_negra", {"tipo": "69-B", "csvPath": self.escribir("l.csv", exacto)},
                                 CORVAN_PRUEBA_LIMITE_LISTA="1000"), 41)
        # The seam only ever lowers the limit.
        self.assertEqual(self.ok("importar_lista_negra", {"tipo": "69-B", "csvPath": self.escribir("l.csv", texto)},
                                 CORVAN_PRUEBA_LIMITE_LISTA="99999999999999"), 60)


class Consultas(CasoCorvan):
    def setUp(self):
        super().setUp()
        self.assertEqual(self.ok("obtener_stats_listas"), [])

    def importar(self, tipo, texto):
        ruta = os.path.join(self.xdg, "l.csv")
        with open(ruta, "w", encoding="utf-8") as f:
            f.write(texto)
        return self.ok("importar_lista_negra", {"tipo": tipo, "csvPath": ruta})

    def cfdi(self, uuid, fecha, emisor, receptor, estatus="Vigente", total=100.5, tipo="Ingreso"):
        self.sql("INSERT INTO cfdi (uuid, tipo, estatus, fecha, rfc_emisor, nombre_emisor, rfc_receptor, "
                 "nombre_receptor, total) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 (uuid, tipo, estatus, fecha, emisor, "Emisor " + emisor, receptor, "Receptor " + receptor, total))

    def test_sin_listas(self):
        self.cfdi("U1", "2024-01-01T00:00:00", "EMI010101AAA", "YOY010101AAA")
        self.assertEqual(self.ok("obtener_alertas_cfdis", {"rfc": "YOY010101AAA"}), [])
        self.assertEqual(self.ok("verificar_rfcs", {"rfcs": ["EMI010101AAA"]}), [])
        self.assertEqual(self.ok("verificar_rfcs", {"rfcs": []}), [])

    def test_estadisticas(self):
        self.importar("69-NoLocalizados", "RFC,SUPUESTO\nAAA010101AAA,No localizado\n")
        self.importar("69-B", "RFC,Situacion\nAAA010101AAA,Presunto\nBBB010101BBB,Definitivo\n")
        self.importar("69-Firmes", "RFC,SUPUESTO\nCCC010101CCC,Firme\n")
        self.importar("69-Exigibles", "RFC,SUPUESTO\nCCC010101CCC,Exigible\nDDD010101DDD,Exigible\n")
        self.sql("UPDATE lista_negra SET fecha_actualizacion = '2020-01-01 00:00:00' WHERE rfc = 'CCC010101CCC'")
        stats = self.ok("obtener_stats_listas")
        self.assertEqual([list(s) for s in stats], [["tipo", "total", "fecha_actualizacion"]] * 4)
        self.assertEqual([(s["tipo"], s["total"]) for s in stats],
                         [("69-B", 2), ("69-Exigibles", 2), ("69-Firmes", 1), ("69-NoLocalizados", 1)])
        ahora = self.sql("SELECT MAX(fecha_actualizacion) FROM lista_negra WHERE rfc = 'DDD010101DDD'")[0][0]
        self.assertRegex(ahora, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        self.assertEqual(stats[1]["fecha_actualizacion"], ahora)
        self.assertEqual(stats[2]["fecha_actualizacion"], "2020-01-01 00:00:00")

    def test_alertas(self):
        yo = "YOY010101AAA"
        self.importar("69-B", "RFC,Situacion\nMAL010101AAA,Presunto\nREC010101AAA,Definitivo\n")
        self.importar("69-Firmes", "RFC,SUPUESTO\nMAL010101AAA,Firme\n")
        self.cfdi("U-ambas", "2024-03-01T10:00:00", "MAL010101AAA", yo, total=1160)
        self.cfdi("U-receptor", "2024-05-01T10:00:00", yo, "REC010101AAA", total=50, tipo="Pago")
        self.cfdi("U-cancelada", "2024-06-01T10:00:00", "MAL010101AAA", yo, estatus="Cancelado")
        self.cfdi("U-limpia", "2024-07-01T10:00:00", yo, "BUENO01010AA")
        self.cfdi("U-ajena", "2024-08-01T10:00:00", "MAL010101AAA", "OTRO010101AA")
        self.cfdi("U-minusculas", "2024-09-01T10:00:00", "mal010101aaa", yo)
        alertas = self.ok("obtener_alertas_cfdis", {"rfc": yo})
        self.assertEqual([a["uuid"] for a in alertas], ["U-receptor", "U-ambas"])
        ambas = alertas[1]
        self.assertEqual(list(ambas), ["uuid", "fecha", "tipo_cfdi", "rfc_emisor", "nombre_emisor", "rfc_receptor",
                                       "nombre_receptor", "total", "alerta_emisor", "alerta_receptor", "sit_emisor",
                                       "sit_receptor"])
        self.assertEqual(sorted(ambas["alerta_emisor"].split(",")), ["69-B", "69-Firmes"])
        self.assertEqual((ambas["alerta_receptor"], ambas["sit_emisor"], ambas["sit_receptor"]), ("", "Presunto", ""))
        self.assertEqual((ambas["fecha"], ambas["tipo_cfdi"], ambas["nombre_emisor"], ambas["total"]),
                         ("2024-03-01T10:00:00", "Ingreso", "Emisor MAL010101AAA", 1160.0))
        receptor = alertas[0]
        self.assertEqual((receptor["alerta_emisor"], receptor["alerta_receptor"], receptor["sit_receptor"],
                          receptor["tipo_cfdi"]), ("", "69-B", "Definitivo", "Pago"))
        # The taxpayer on a list flags every current CFDI of theirs.
        self.importar("69-Exigibles", "RFC,SUPUESTO\n" + yo + ",Exigible\n")
        uuids = [a["uuid"] for a in self.ok("obtener_alertas_cfdis", {"rfc": yo})]
        self.assertEqual(uuids, ["U-minusculas", "U-limpia", "U-receptor", "U-ambas"])
        self.assertEqual(self.ok("obtener_alertas_cfdis", {"rfc": ""}), [])

    def test_moneda_a_peticion(self):
        yo = "YOY010101AAA"
        self.importar("69-B", "RFC,Situacion\nMAL010101AAA,Presunto\n")
        for n, moneda in enumerate(("USD", "MXN", None, "XXX")):
            self.cfdi(f"U{n}", f"2024-0{n + 1}-01T10:00:00", "MAL010101AAA", yo)
            self.sql("UPDATE cfdi SET moneda = ? WHERE uuid = ?", (moneda, f"U{n}"))
        crudo = self.invocar("obtener_alertas_cfdis", {"rfc": yo})
        for con in (False, None):
            # Without the argument, or with it false or null, the reply is the same text to the byte.
            r = self.invocar("obtener_alertas_cfdis", {"rfc": yo, "conMoneda": con})
            self.assertEqual((r.codigo, r.salida), (crudo.codigo, crudo.salida), con)
        simples = json.loads(crudo.salida)
        self.assertTrue(simples and all("moneda" not in a for a in simples))
        con_moneda = self.ok("obtener_alertas_cfdis", {"rfc": yo, "conMoneda": True})
        # The same rows in the same order, each with the one key more at the end; none stored is empty.
        self.assertEqual([{k: v for k, v in a.items() if k != "moneda"} for a in con_moneda], simples)
        self.assertTrue(all(list(a)[-1] == "moneda" for a in con_moneda))
        self.assertEqual({a["uuid"]: a["moneda"] for a in con_moneda}, {"U0": "USD", "U1": "MXN", "U2": "", "U3": "XXX"})
        self.assertEqual(self.falla("obtener_alertas_cfdis", {"rfc": yo, "conMoneda": 1}),
                         "invalid args `conMoneda` for command `obtener_alertas_cfdis`: "
                         "invalid type: integer `1`, expected a boolean")

    def test_alerta_con_columna_nula_falla_entera(self):
        self.importar("69-B", "RFC,Situacion\nMAL010101AAA,Presunto\n")
        self.cfdi("U1", "2024-03-01", "MAL010101AAA", "YOY010101AAA")
        self.sql("UPDATE cfdi SET nombre_receptor = NULL")
        self.assertEqual(self.falla("obtener_alertas_cfdis", {"rfc": "YOY010101AAA"}),
                         "Invalid column type Null at index: 6, name: nombre_receptor")

    def test_verificar_rfcs(self):
        self.importar("69-B", "RFC,Situacion\nAAA010101AAA,Presunto\nÑAÑ140114GY4,Definitivo\n")
        self.importar("69-Firmes", "RFC,SUPUESTO\nAAA010101AAA,Firme\n")
        casos = [
            (["AAA010101AAA"], [["AAA010101AAA", "69-B", "Presunto"], ["AAA010101AAA", "69-Firmes", "Firme"]]),
            (["ÑAÑ140114GY4", "AAA010101AAA", "ÑAÑ140114GY4", "NOESTA0101AA"],
             [["AAA010101AAA", "69-B", "Presunto"], ["AAA010101AAA", "69-Firmes", "Firme"],
              ["ÑAÑ140114GY4", "69-B", "Definitivo"]]),
            (["aaa010101aaa", " AAA010101AAA"], []),
        ]
        for rfcs, esperado in casos:
            with self.subTest(rfcs=rfcs):
                self.assertEqual(self.ok("verificar_rfcs", {"rfcs": rfcs}), esperado)
        self.assertEqual(self.falla("verificar_rfcs", {"rfcs": "AAA010101AAA"}),
                         "invalid args `rfcs` for command `verificar_rfcs`: "
                         "invalid type: string \"AAA010101AAA\", expected a sequence")
        # More RFCs than one statement takes (Debian's SQLite accepts 250000 parameters), in no
        # order and with repeats; the ones on lists sit at both ends of the range and in between.
        en_lista = ["RRR%06dAAA" % i for i in (0, 7, 123456, 249999, 250000, 299999)]
        self.importar("69-B", "RFC,Situacion\n" + "".join(r + ",Presunto\n" for r in en_lista))
        muchos = ["RRR%06dAAA" % i for i in range(300000)]
        muchos.reverse()
        muchos += en_lista
        r = self.invocar("verificar_rfcs", "-", entrada=json.dumps({"rfcs": muchos}))
        self.assertEqual(r.codigo, 0, r.valor)
        self.assertEqual(r.valor, [[rfc, "69-B", "Presunto"] for rfc in en_lista])


# ---------------------------------------------------------------------------------------------
# Download

class ServidorSat:
    """HTTPS on 127.0.0.1 with a certificate for the open-data host, signed by a CA made here.
    Each path answers with the function set for it; every request is recorded."""

    def __init__(self, dir_certs):
        self.peticiones = []
        self.respuestas = {}
        contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        contexto.load_cert_chain(os.path.join(dir_certs, "srv.pem"), os.path.join(dir_certs, "srv.key"))
        servidor = self

        class Manejador(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                servidor.peticiones.append((self.command, self.path, self.request_version, dict(self.headers)))
                respuesta = servidor.respuestas.get(self.path)
                if respuesta is None:
                    self.enviar(404, b"no hay")
                else:
                    respuesta(self)

            def enviar(self, estado, cuerpo, tipo="text/csv", mensaje=None):
                self.send_response(estado, mensaje)
                self.send_header("Content-Type", tipo)
                self.send_header("Content-Length", str(len(cuerpo)))
                self.end_headers()
                self.wfile.write(cuerpo)

            def log_message(self, *args):
                pass

        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Manejador)
        self.http.socket = contexto.wrap_socket(self.http.socket, server_side=True)
        self.puerto = self.http.server_address[1]
        self.hilo = threading.Thread(target=self.http.serve_forever, daemon=True)
        self.hilo.start()

    def cerrar(self):
        self.http.shutdown()
        self.http.server_close()


def crear_certificados(dir_certs):
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=dir_certs, check=True, capture_output=True)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Corvan CA de prueba",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "srv.key", "-out", "srv.csr", "-subj", "/CN=" + HOST_SAT)
    with open(os.path.join(dir_certs, "ext.cnf"), "w") as f:
        f.write(f"subjectAltName=DNS:{HOST_SAT}\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "srv.pem", "-days", "2", "-extfile", "ext.cnf")


def zip_de(*entradas):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for nombre, datos in entradas:
            z.writestr(nombre, datos)
    return buf.getvalue()


def cuerpo(datos, estado=200, mensaje=None, tipo="text/csv"):
    return lambda h: h.enviar(estado, datos, tipo, mensaje)


class Descarga(CasoCorvan):
    @classmethod
    def setUpClass(cls):
        cls.dir_certs = tempfile.mkdtemp(prefix="corvan-certs-")
        crear_certificados(cls.dir_certs)
        cls.servidor = ServidorSat(cls.dir_certs)

    @classmethod
    def tearDownClass(cls):
        cls.servidor.cerrar()
        shutil.rmtree(cls.dir_certs, ignore_errors=True)

    def setUp(self):
        super().setUp()
        self.servidor.peticiones.clear()
        self.servidor.respuestas.clear()
        self.entorno["CORVAN_CONNECT_TO"] = f"{HOST_SAT}:443:127.0.0.1:{self.servidor.puerto}"
        self.entorno["CORVAN_CAFILE"] = os.path.join(self.dir_certs, "ca.pem")
        # A list already stored, which no failed download may touch.
        ruta = os.path.join(self.xdg, "previa.csv")
        with open(ruta, "w") as f:
            f.write("RFC,Situacion\nPRE010101AAA,Presunto\n")
        self.assertEqual(self.ok("importar_lista_negra", {"tipo": "69-B", "csvPath": ruta}), 1)
        self.previa = self.lista("69-B")

    def lista(self, tipo):
        return self.sql("SELECT rfc, situacion, fecha_pub FROM lista_negra WHERE tipo = ? ORDER BY rfc", (tipo,))

    def fallo_sin_cambios(self, tipo, texto):
        self.assertEqual(self.falla("descargar_lista_sat", {"tipo": tipo}), texto)
        self.assertEqual(self.lista("69-B"), self.previa)

    def test_las_cuatro_listas_y_la_peticion(self):
        archivos = {"69-B": "/cifras_sat/Documents/Listado_Completo_69-B.csv",
                    "69-Firmes": "/cifras_sat/Documents/Firmes.csv",
                    "69-Exigibles": "/cifras_sat/Documents/Exigibles.csv",
                    "69-NoLocalizados": "/cifras_sat/Documents/No%20localizados.csv"}
        for n, (tipo, ruta) in enumerate(archivos.items()):
            filas = "".join(f"L{'BFEN'[n]}X0101{k:02d}AA{n},Situacion {k}\n" for k in range(n + 2))
            self.servidor.respuestas[ruta] = cuerpo(("RFC,SUPUESTO\n" + filas).encode())
        for n, tipo in enumerate(archivos):
            with self.subTest(tipo=tipo):
                self.assertEqual(self.ok("descargar_lista_sat", {"tipo": tipo}), n + 2)
                self.assertEqual(len(self.lista(tipo)), n + 2)
        self.assertEqual([p[1] for p in self.servidor.peticiones], list(archivos.values()))
        for metodo, _, version, cabeceras in self.servidor.peticiones:
            self.assertEqual((metodo, version), ("GET", "HTTP/1.1"))
            self.assertEqual(cabeceras["Host"], HOST_SAT)
            self.assertEqual(cabeceras["User-Agent"], "Mozilla/5.0 Corvan/1.0")
            self.assertNotIn("Content-Length", cabeceras)
        self.assertEqual([s["tipo"] for s in self.ok("obtener_stats_listas")],
                         ["69-B", "69-Exigibles", "69-Firmes", "69-NoLocalizados"])

    def test_nombre_desconocido_sin_peticion(self):
        for tipo in ["69-b", "69-B ", "", "../69-B"]:
            with self.subTest(tipo=tipo):
                self.fallo_sin_cambios(tipo, "Tipo de lista no reconocido: " + tipo)
        self.assertEqual(self.servidor.peticiones, [])
        self.assertEqual(self.falla("descargar_lista_sat", {}),
                         "invalid args `tipo` for command `descargar_lista_sat`: "
                         "command descargar_lista_sat missing required key tipo")

    def test_errores_http(self):
        ruta = "/cifras_sat/Documents/Listado_Completo_69-B.csv"
        casos = [(404, None, "404 Not Found"), (503, None, "503 Service Unavailable"),
                 (599, "Rara", "599 <unknown status code>"), (302, None, "302 Found")]
        for estado, mensaje, texto in casos:
            with self.subTest(estado=estado):
                self.servidor.respuestas[ruta] = cuerpo(b"RFC\nAAA010101AAA\n", estado, mensaje)
                self.fallo_sin_cambios("69-B", "El SAT respondió con error: HTTP " + texto)

    def test_pagina_web(self):
        ruta = "/cifras_sat/Documents/Firmes.csv"
        self.ok("importar_lista_negra", {"tipo": "69-Firmes", "csvPath": self.escribir_previa()})
        pagina = ("<!DOCTYPE html>\n<html lang=\"es\"><head><title>Servicio no disponible</title></head>"
                  "<body>Intente más tarde</body></html>\n")
        self.servidor.respuestas[ruta] = cuerpo(("\ufeff\n\r\n  " + pagina).encode(), tipo="text/html")
        esperado = TEXTO_PAGINA + "\nPrimeras letras recibidas: " + pagina.encode()[:80].decode()
        self.assertEqual(self.falla("descargar_lista_sat", {"tipo": "69-Firmes"}), esperado)
        self.assertEqual(self.lista("69-Firmes"), [("FIR010101AAA", "Firme", "")])
        # The same page in windows-1252 is still a page.
        self.servidor.respuestas[ruta] = cuerpo(pagina.encode("cp1252"), tipo="text/html")
        self.assertTrue(self.falla("descargar_lista_sat", {"tipo": "69-Firmes"}).startswith(TEXTO_PAGINA))

    def escribir_previa(self):
        ruta = os.path.join(self.xdg, "firmes.csv")
        with open(ruta, "w") as f:
            f.write("RFC,SUPUESTO\nFIR010101AAA,Firme\n")
        return ruta

    def test_zip(self):
        ruta = "/cifras_sat/Documents/Exigibles.csv"
        self.servidor.respuestas[ruta] = cuerpo(zip_de(
            ("leeme.pdf", b"%PDF-1.4 no es una lista"),
            ("MAYUSCULAS.CSV", b"RFC,SUPUESTO\nMAY010101AAA,Exigible\n"),
            ("datos/Exigibles.txt", "RFC|SUPUESTO\nEXI010101AAA|Exigible\nÑAÑ140114GY4|Cancelado\n".encode("cp1252")),
            ("otra.csv", b"RFC\nOTR010101AAA\n")), tipo="application/zip")
        self.assertEqual(self.ok("descargar_lista_sat", {"tipo": "69-Exigibles"}), 2)
        self.assertEqual(self.lista("69-Exigibles"),
                         [("EXI010101AAA", "Exigible", ""), ("ÑAÑ140114GY4", "Cancelado", "")])
        ruta = "/cifras_sat/Documents/Listado_Completo_69-B.csv"
        self.servidor.respuestas[ruta] = cuerpo(zip_de(("a.pdf", b"x"), ("b.CSV", b"RFC\nAAA010101AAA\n")))
        self.fallo_sin_cambios("69-B", "No se encontró un CSV dentro del ZIP del SAT")
        # "PK" followed by something that is no archive: the archive reader's own text.
        self.servidor.respuestas[ruta] = cuerpo(b"PK\x03\x04 roto")
        r = self.invocar("descargar_lista_sat", {"tipo": "69-B"})
        self.assertEqual(r.codigo, 1)
        self.assertNotEqual(r.valor, "No se encontró el encabezado RFC en el archivo")
        self.assertEqual(self.lista("69-B"), self.previa)

    def test_texto_windows_1252_y_un_solo_byte(self):
        ruta = "/cifras_sat/Documents/Listado_Completo_69-B.csv"
        texto = ("Información actualizada,,\nNo,RFC,Nombre,Situación del contribuyente\n"
                 "1,ÑAÑ140114GY4,\"PEÑA & ASOCIADOS, S.C.\",Definitivo\n")
        self.servidor.respuestas[ruta] = cuerpo(texto.encode("cp1252"))
        self.assertEqual(self.ok("descargar_lista_sat", {"tipo": "69-B"}), 1)
        self.assertEqual(self.lista("69-B"), [("ÑAÑ140114GY4", "Definitivo", "")])
        self.previa = self.lista("69-B")
        self.servidor.respuestas[ruta] = cuerpo(b"P")
        self.fallo_sin_cambios("69-B", "No se encontró el encabezado RFC en el archivo")
        # UTF-8 but for one windows-1252 byte: refused naming its line.
        self.servidor.respuestas[ruta] = cuerpo(texto.encode("utf-8").replace("PEÑA".encode(), b"PE\xd1A"))
        self.fallo_sin_cambios("69-B", "La línea 3 de la lista tiene un byte (0xD1) que no es UTF-8, aunque el resto del "
                                       "archivo está en UTF-8; no se importó nada y la lista guardada sigue igual")

    @unittest.skipUnless(os.path.exists(LISTADO_69B), "sin fixtures")
    def test_listado_real_en_zip(self):
        with open(LISTADO_69B, "rb") as f:
            datos = f.read()
        self.servidor.respuestas["/cifras_sat/Documents/Listado_Completo_69-B.csv"] = cuerpo(
            zip_de(("Listado_Completo_69-B.csv", datos)), tipo="application/zip")
        lineas, esperado = lista_esperada(LISTADO_69B)
        self.assertEqual(self.ok("descargar_lista_sat", {"tipo": "69-B"}), lineas)
        self.assertEqual({r: (s, f) for r, s, f in self.lista("69-B")}, esperado)

    def test_cuerpo_cortado(self):
        def cortado(h):
            h.send_response(200)
            h.send_header("Content-Length", "100000")
            h.end_headers()
            h.wfile.write(b"RFC\nAAA010101AAA\n")
            h.wfile.flush()
            h.close_connection = True
        self.servidor.respuestas["/cifras_sat/Documents/Listado_Completo_69-B.csv"] = cortado
        error = self.falla("descargar_lista_sat", {"tipo": "69-B"})
        self.assertFalse(error.startswith("Error al conectar con el SAT"), error)
        self.assertIn("transfer closed", error)
        self.assertEqual(self.lista("69-B"), self.previa)

    def test_cuerpo_mayor_al_limite(self):
        ruta = "/cifras_sat/Documents/Listado_Completo_69-B.csv"
        grande = b"RFC\n" + b"AAA010101AAA\n" * 200
        self.servidor.respuestas[ruta] = cuerpo(grande)
        self.entorno["CORVAN_PRUEBA_LIMITE_LISTA"] = str(len(grande) - 1)
        self.fallo_sin_cambios("69-B", f"El SAT respondió con un archivo de más de {len(grande) - 1} bytes")

        # Without a length stated the transfer is stopped just the same.
        def sin_largo(h):
            h.send_response(200)
            h.send_header("Transfer-Encoding", "chunked")
            h.end_headers()
            for _ in range(100):
                h.wfile.write(b"%x\r\n%s\r\n" % (len(grande), grande))
            h.wfile.write(b"0\r\n\r\n")
        self.servidor.respuestas[ruta] = sin_largo
        self.fallo_sin_cambios("69-B", f"El SAT respondió con un archivo de más de {len(grande) - 1} bytes")
        self.entorno["CORVAN_PRUEBA_LIMITE_LISTA"] = str(len(grande))
        self.servidor.respuestas[ruta] = cuerpo(grande)
        self.assertEqual(self.ok("descargar_lista_sat", {"tipo": "69-B"}), 200)

    def test_sin_conexion_y_certificado_no_confiable(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            libre = s.getsockname()[1]
        self.entorno["CORVAN_CONNECT_TO"] = f"{HOST_SAT}:443:127.0.0.1:{libre}"
        error = self.falla("descargar_lista_sat", {"tipo": "69-B"})
        self.assertTrue(error.startswith("Error al conectar con el SAT: "), error)
        # Without the test CA the stand-in is not the SAT: verification stays on.
        self.entorno["CORVAN_CONNECT_TO"] = f"{HOST_SAT}:443:127.0.0.1:{self.servidor.puerto}"
        del self.entorno["CORVAN_CAFILE"]
        self.servidor.respuestas["/cifras_sat/Documents/Listado_Completo_69-B.csv"] = cuerpo(b"RFC\nAAA010101AAA\n")
        error = self.falla("descargar_lista_sat", {"tipo": "69-B"})
        self.assertTrue(error.startswith("Error al conectar con el SAT: "), error)
        self.assertIn("certificate", error)
        self.assertEqual(self.servidor.peticiones, [])
        self.assertEqual(self.lista("69-B"), self.previa)


if __name__ == "__main__":
    unittest.main()
