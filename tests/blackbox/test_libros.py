"""Excel workbooks through corvan-invoke, read back with openpyxl: the export screen's five
workbooks written from the database (exportar_libro), checked cell by cell against the rows the
matching obtener_* command answers, and the screens' workbooks written from rows (guardar_libro);
the row limit, bad destinations and a kill in the middle of a large export."""
import datetime
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from zoneinfo import ZoneInfo

try:
    import openpyxl
except ImportError:  # a python3 other than Debian's: Debian's openpyxl is pure Python
    sys.path.append("/usr/lib/python3/dist-packages")
    import openpyxl

from corvan import INVOKE, CasoCorvan

RFC = "AAA010101AAA"
OTRO = "BBB010101BBB"
ZONA = "America/Mexico_City"
MONEY = "#,##0.00"


# ---------------------------------------------------------------------------------------------
# The page's rules, written again here as the reference

def al_centavo(x):
    v = x * 100
    r = float(int(v // 1))
    if v - r >= 0.5:
        r += 1
    return r / 100


def texto_js(v):
    """A cell value as the page measures it: JavaScript's String()."""
    if v is None:
        return ""
    if isinstance(v, str):
        return v
    if float(v).is_integer() and abs(v) < 1e21:
        return str(int(v))
    return repr(float(v))


def largo(v):
    return len(texto_js(v).encode("utf-16-le")) // 2


def fecha_dia(t):
    """A bare date is midnight UTC; a date and time without zone is local."""
    if not t:
        return ""
    if len(t) == 10:
        d = datetime.datetime.fromisoformat(t).replace(tzinfo=datetime.timezone.utc).astimezone(ZoneInfo(ZONA))
    else:
        d = datetime.datetime.fromisoformat(t)
    return d.strftime("%d/%m/%Y")


def anchos(registros):
    """One width per key of the first record: longest of header and values, plus 2."""
    if not registros:
        return []
    return [max([largo(k)] + [largo(r.get(k)) for r in registros]) + 2 for k in registros[0]]


def tasa_escrita(t):
    """Percent without decimals, halves upward."""
    v = t * 100
    r = v // 1
    if v - r >= 0.5:
        r += 1
    return f"{int(r)}%"


# ---------------------------------------------------------------------------------------------

def leer_libro(ruta):
    """Each sheet as (name, rows of (value, type, format), widths by column letter)."""
    wb = openpyxl.load_workbook(ruta)
    out = []
    for ws in wb.worksheets:
        filas = [[(c.value, c.data_type, c.number_format) for c in fila] for fila in ws.iter_rows()]
        anchos_ = {k: v.width for k, v in ws.column_dimensions.items() if v.width}
        out.append((ws.title, filas, anchos_))
    return out


class CasoLibros(CasoCorvan):
    def setUp(self):
        super().setUp()
        self.entorno["TZ"] = ZONA
        self.ok("get_all_config")  # creates corvan.db
        self.salida = tempfile.mkdtemp(dir=self.xdg)

    def ruta(self, nombre="libro.xlsx"):
        return os.path.join(self.salida, nombre)

    def assertHoja(self, hoja, nombre, registros, moneda=(), con_ancho=None):
        """The sheet holds the records under their keys (union, in order of first appearance),
        numbers as numeric cells, texts as text cells, empty values as no cell, and the widths."""
        titulo, filas, anchos_ = hoja
        self.assertEqual(titulo, nombre)
        if not registros:
            self.assertEqual(filas, [])
            self.assertEqual(anchos_, {})
            return
        claves = []
        for r in registros:
            for k in r:
                if k not in claves:
                    claves.append(k)
        self.assertEqual([v for v, _, _ in filas[0]], claves)
        self.assertEqual(len(filas), len(registros) + 1)
        for i, r in enumerate(registros):
            celdas = filas[i + 1] + [(None, "n", "General")] * (len(claves) - len(filas[i + 1]))
            for k, (v, tipo, formato) in zip(claves, celdas):
                esperado = r.get(k)
                if esperado is None or esperado == "":
                    self.assertIsNone(v, f"{nombre} fila {i + 1} {k}")
                elif isinstance(esperado, str):
                    self.assertEqual((v, tipo), (esperado, "s"), f"{nombre} fila {i + 1} {k}")
                else:
                    self.assertEqual(tipo, "n", f"{nombre} fila {i + 1} {k}")
                    self.assertEqual(v, esperado, f"{nombre} fila {i + 1} {k}")
                    self.assertEqual(formato, MONEY if k in moneda else "General", f"{nombre} {k}")
        esperados = anchos(registros)[:con_ancho]
        letras = [openpyxl.utils.get_column_letter(i + 1) for i in range(len(esperados))]
        # The library writes Excel's own padding on top of the width in characters.
        self.assertEqual({k: round(anchos_[k]) for k in anchos_}, {l: w + 1 for l, w in zip(letras, esperados)})


# ---------------------------------------------------------------------------------------------
# exportar_libro

def sembrar(caso):
    """Invoices, taxes and payroll of RFC (and one CFDI of another RFC, one cancelled, one of
    2023), with the edge cases of the workbooks."""
    def cfdi(uuid, fecha, tipo="Ingreso", emisor=RFC, receptor=OTRO, estatus="Vigente", moneda="MXN", cambio=1.0,
             subtotal=100.0, total=116.0, serie="A", folio="1"):
        caso.sql("INSERT INTO cfdi (uuid, tipo, estatus, fecha, rfc_emisor, nombre_emisor, rfc_receptor, nombre_receptor,"
                 " subtotal, total, moneda, tipo_cambio, serie, folio) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                 (uuid, tipo, estatus, fecha, emisor, "Emisor Ñandú " + emisor, receptor, "Receptor " + receptor,
                  subtotal, total, moneda, cambio, serie, folio))

    def concepto(uuid, clave, desc, importe, cantidad=1.0, valor=None, descuento=0.0):
        caso.sql("INSERT INTO concepto_cfdi (uuid_cfdi, clave_prod_serv, descripcion, cantidad, clave_unidad, unidad,"
                 " valor_unitario, importe, descuento) VALUES (?,?,?,?,?,?,?,?,?)",
                 (uuid, clave, desc, cantidad, "H87", "Pieza", importe if valor is None else valor, importe, descuento))

    def impuesto(uuid, tipo, tr, tasa, base, importe):
        caso.sql("INSERT INTO impuesto_cfdi (uuid_cfdi, tipo, traslado_retencion, tasa, base_impuesto, importe)"
                 " VALUES (?,?,?,?,?,?)", (uuid, tipo, tr, tasa, base, importe))

    cfdi("U1", "2024-03-15T10:20:30", subtotal=1234.567, total=1432.1234)
    concepto("U1", "50202306", "Refresco de cola", 100.005, cantidad=2.5, valor=40.002)
    concepto("U1", "50202306", "Refresco de cola", 200.5)  # same heading: this amount stands
    concepto("U1", "01010101", "Servicio", 0.125, descuento=0.015)
    impuesto("U1", "IEPS", "Traslado", 0.265, 100.005, 26.501325)
    impuesto("U1", "IVA", "Traslado", 0.16, 1234.567, 197.53072)
    impuesto("U1", "ISR", "Retencion", 0.1, 1000.0, 100.0)
    cfdi("U2", "2024-01-05T00:00:00", tipo="Egreso", emisor=OTRO, receptor=RFC, moneda="USD", cambio=17.2534,
         serie="", folio="")
    concepto("U2", "43211500", "Computadora portátil con pantalla de 15 pulgadas, memoria de 16 GB y disco de 1 TB", 15999.999)
    impuesto("U2", "IEPS", "Traslado", 0.08, 50.0, 4.0)
    impuesto("U2", "IEPS", "Retencion", 0.265, 10.0, 2.65)
    cfdi("U3", "2024-02-01T12:00:00", estatus="Cancelado")
    concepto("U3", "1", "cancelado", 1.0)
    impuesto("U3", "IEPS", "Traslado", 0.3, 1.0, 0.3)
    cfdi("U4", "2023-12-31T23:59:59")
    concepto("U4", "2", "del año anterior", 5.0)
    impuesto("U4", "IVA", "Traslado", 0.16, 5.0, 0.8)

    def nomina(uuid, fecha, trabajador, nombre, fecha_pago, percepciones=(), deducciones=()):
        cfdi(uuid, fecha, tipo="Nomina", receptor=trabajador)
        caso.sql("UPDATE cfdi SET nombre_receptor = ? WHERE uuid = ?", (nombre, uuid))
        caso.sql("INSERT INTO nomina_cfdi (uuid_cfdi, version_nomina, tipo_nomina, fecha_pago, curp_trabajador)"
                 " VALUES (?,?,?,?,?)", (uuid, "1.2", "O", fecha_pago, "CURP" + trabajador))
        for tipo, concepto_, gravado, exento in percepciones:
            caso.sql("INSERT INTO nomina_percepcion (uuid_cfdi, tipo_percepcion, concepto, importe_gravado, importe_exento)"
                     " VALUES (?,?,?,?,?)", (uuid, tipo, concepto_, gravado, exento))
        for tipo, concepto_, importe in deducciones:
            caso.sql("INSERT INTO nomina_deduccion (uuid_cfdi, tipo_deduccion, concepto, importe) VALUES (?,?,?,?)",
                     (uuid, tipo, concepto_, importe))

    nomina("N1", "2024-04-15T09:00:00", "TRAB010101AA1", "Ana Pérez", "2024-04-15",
           percepciones=[("001", "Sueldo", 5000.555, 100.0), ("019", "Horas extra", 300.0, 300.004)],
           deducciones=[("002", "ISR", 650.125)])
    nomina("N2", "2024-04-30T09:00:00", "TRAB020202BB2", "Beto Ruiz", "2024-05-01",
           deducciones=[("001", "IMSS", 120.0)])


class ExportarLibro(CasoLibros):
    def setUp(self):
        super().setUp()
        sembrar(self)

    def exportar(self, tipo, rfc=RFC, anio="2024", **env):
        ruta = self.ruta(tipo + ".xlsx")
        r = self.ok("exportar_libro", {"tipo": tipo, "rfc": rfc, "anio": anio, "ruta": ruta}, **env)
        return r, leer_libro(ruta)

    def detalle(self, comando, rfc=RFC, anio="2024"):
        return self.ok(comando, {"rfc": rfc, "anio": anio})

    def conceptos_filas(self, filas):
        return [{
            "UUID": c["uuid"], "Fecha": fecha_dia(c["fecha"]), "Tipo": c["tipo_cfdi"], "Serie": c["serie"],
            "Folio": c["folio"], "RFC_Emisor": c["rfc_emisor"], "Emisor": c["nombre_emisor"],
            "RFC_Receptor": c["rfc_receptor"], "Receptor": c["nombre_receptor"], "Moneda": c["moneda"],
            "Tipo_Cambio": c["tipo_cambio"], "Clave_ProdServ": c["clave_prod_serv"], "Descripcion": c["descripcion"],
            "Cantidad": al_centavo(c["cantidad"]), "Valor_Unitario": al_centavo(c["valor_unitario"]),
            "Importe": al_centavo(c["importe"]), "Descuento": al_centavo(c["descuento"]),
        } for c in filas]

    def test_conceptos_filas_de_un_anio_y_de_todos(self):
        for anio, cuantos in (("2024", 4), ("", 5)):
            with self.subTest(anio=anio):
                filas = self.detalle("obtener_conceptos_detalle", anio=anio)
                self.assertEqual(len(filas), cuantos)
                r, libro = self.exportar("conceptos_filas", anio=anio)
                self.assertEqual(r, {"hojas": [{"nombre": "Conceptos", "filas": cuantos}]})
                self.assertEqual(len(libro), 1)
                self.assertHoja(libro[0], "Conceptos", self.conceptos_filas(filas),
                                moneda={"Valor_Unitario", "Importe", "Descuento"})
        # The rounding and the dates, spelled out for one row.
        fila = next(f for f in libro[0][1][1:] if f[14][0] == 40.0)
        self.assertEqual([fila[1][0], fila[13][0], fila[15][0]], ["15/03/2024", 2.5, 100.01])

    def test_conceptos_columna_pivota_por_cfdi(self):
        filas = self.detalle("obtener_conceptos_detalle")
        por_cfdi = {}
        for c in filas:
            r = por_cfdi.setdefault(c["uuid"], {
                "UUID": c["uuid"], "Fecha": fecha_dia(c["fecha"]), "Tipo": c["tipo_cfdi"],
                "RFC_Emisor": c["rfc_emisor"], "Emisor": c["nombre_emisor"], "RFC_Receptor": c["rfc_receptor"],
                "Receptor": c["nombre_receptor"]})
            r[f"[{c['clave_prod_serv']}] {c['descripcion']}"[:60]] = al_centavo(c["importe"])
        registros = list(por_cfdi.values())
        r, libro = self.exportar("conceptos_columna")
        self.assertEqual(r, {"hojas": [{"nombre": "Conceptos Columna", "filas": 2}]})
        encabezados = [v for v, _, _ in libro[0][1][0]]
        moneda = set(encabezados[7:])
        self.assertHoja(libro[0], "Conceptos Columna", registros, moneda=moneda, con_ancho=len(registros[0]))
        u1 = next(f for f in libro[0][1][1:] if f[0][0] == "U1")
        self.assertEqual(u1[encabezados.index("[50202306] Refresco de cola")][0], 200.5)
        # Headings are cut to 60 characters.
        self.assertIn("[43211500] Computadora portátil con pantalla de 15 pulgadas,", encabezados)

    def impuestos_registros(self, filas):
        return [{
            "UUID": i["uuid"], "Fecha": fecha_dia(i["fecha"]), "Tipo_CFDI": i["tipo_cfdi"],
            "RFC_Emisor": i["rfc_emisor"], "Emisor": i["nombre_emisor"], "RFC_Receptor": i["rfc_receptor"],
            "Receptor": i["nombre_receptor"], "Subtotal": al_centavo(i["subtotal"]), "Total": al_centavo(i["total"]),
            "Moneda": i["moneda"], "Impuesto": i["tipo_impuesto"], "Tipo": i["traslado_retencion"],
            "Tasa": al_centavo(i["tasa"]), "Base": al_centavo(i["base_impuesto"]), "Importe": al_centavo(i["importe"]),
        } for i in filas]

    def test_impuestos_en_cuatro_hojas(self):
        registros = self.impuestos_registros(self.detalle("obtener_impuestos_detalle"))
        r, libro = self.exportar("impuestos")
        self.assertEqual([h["nombre"] for h in r["hojas"]], ["Todos", "IVA", "ISR", "IEPS"])
        self.assertEqual([h["filas"] for h in r["hojas"]], [5, 1, 1, 3])
        moneda = {"Subtotal", "Total", "Base", "Importe"}
        self.assertHoja(libro[0], "Todos", registros, moneda)
        for hoja, imp in zip(libro[1:], ["IVA", "ISR", "IEPS"]):
            self.assertHoja(hoja, imp, [x for x in registros if x["Impuesto"] == imp], moneda)
        # 0.265 is 0.27 under "Tasa".
        self.assertIn(0.27, [f[12][0] for f in libro[3][1][1:]])

    def test_ieps_detalle_y_por_tasa(self):
        ieps = [i for i in self.detalle("obtener_impuestos_detalle") if i["tipo_impuesto"] == "IEPS"]
        detalle = [{
            "UUID": i["uuid"], "Fecha": fecha_dia(i["fecha"]), "RFC_Emisor": i["rfc_emisor"],
            "Emisor": i["nombre_emisor"], "RFC_Receptor": i["rfc_receptor"], "Receptor": i["nombre_receptor"],
            "Tipo": i["traslado_retencion"], "Tasa_IEPS": tasa_escrita(i["tasa"]),
            "Base": al_centavo(i["base_impuesto"]), "Importe_IEPS": al_centavo(i["importe"]),
        } for i in ieps]
        resumen = []
        for t in sorted({i["tasa"] for i in ieps}):
            de = [i for i in ieps if i["tasa"] == t]
            resumen.append({"Tasa": tasa_escrita(t), "Num_CFDIs": len(de),
                            "Base_Total": al_centavo(sum(i["base_impuesto"] for i in de)),
                            "Importe_Total": al_centavo(sum(i["importe"] for i in de))})
        r, libro = self.exportar("ieps")
        self.assertEqual(r, {"hojas": [{"nombre": "IEPS Detalle", "filas": 3}, {"nombre": "IEPS por Tasa", "filas": 2}]})
        self.assertHoja(libro[0], "IEPS Detalle", detalle, {"Base", "Importe_IEPS"})
        self.assertHoja(libro[1], "IEPS por Tasa", resumen, {"Base_Total", "Importe_Total"})
        self.assertEqual([f[0][0] for f in libro[1][1][1:]], ["8%", "27%"])
        self.assertEqual([f[1][0] for f in libro[1][1][1:]], [1, 2])

    def nomina_registros(self, filas):
        comunes = lambda f: {
            "UUID": f["uuid"], "Fecha": fecha_dia(f["fecha"]), "Fecha_Pago": fecha_dia(f["fecha_pago"]),
            "Tipo_Nómina": f["tipo_nomina"], "Version": f["version_nomina"], "RFC_Emisor": f["rfc_emisor"],
            "RFC_Trabajador": f["rfc_receptor"], "Trabajador": f["nombre_receptor"], "CURP": f["curp_trabajador"]}
        per = [dict(comunes(f), Tipo_Percepcion=f["tipo_concepto"], Concepto=f["concepto"],
                    Importe_Gravado=al_centavo(f["importe_gravado"]), Importe_Exento=al_centavo(f["importe_exento"]),
                    Total=al_centavo(f["importe_gravado"] + f["importe_exento"]))
               for f in filas if f["categoria"] == "Percepcion"]
        ded = [dict(comunes(f), Tipo_Deduccion=f["tipo_concepto"], Concepto=f["concepto"],
                    Importe=al_centavo(f["importe"])) for f in filas if f["categoria"] == "Deduccion"]
        trab = {}
        for f in filas:
            t = trab.setdefault(f["rfc_receptor"], [f["nombre_receptor"], 0.0, 0.0])
            if f["categoria"] == "Percepcion":
                t[1] += f["importe_gravado"] + f["importe_exento"]
            else:
                t[2] += f["importe"]
        res = [{"RFC_Trabajador": k, "Trabajador": n, "Total_Percepciones": al_centavo(p),
                "Total_Deducciones": al_centavo(d), "Neto": al_centavo(p - d)} for k, (n, p, d) in trab.items()]
        return per, ded, res

    def test_nomina_desglosada(self):
        per, ded, res = self.nomina_registros(self.detalle("obtener_nomina_desglosada"))
        r, libro = self.exportar("nomina_desglosada")
        self.assertEqual([h["nombre"] for h in r["hojas"]], ["Percepciones", "Deducciones", "Resumen Trabajadores"])
        self.assertHoja(libro[0], "Percepciones", per, {"Importe_Gravado", "Importe_Exento", "Total"})
        self.assertHoja(libro[1], "Deducciones", ded, {"Importe"})
        self.assertHoja(libro[2], "Resumen Trabajadores", res, {"Total_Percepciones", "Total_Deducciones", "Neto"})
        # A bare payment date is midnight UTC: the evening before in Mexico City.
        self.assertEqual(libro[0][1][1][2][0], "14/04/2024")

    def test_nomina_solo_deducciones(self):
        self.sql("DELETE FROM nomina_percepcion")
        per, ded, res = self.nomina_registros(self.detalle("obtener_nomina_desglosada"))
        self.assertEqual(per, [])
        r, libro = self.exportar("nomina_desglosada")
        self.assertEqual([h[0] for h in libro], ["Deducciones", "Resumen Trabajadores"])
        self.assertHoja(libro[1], "Resumen Trabajadores", res, {"Total_Percepciones", "Total_Deducciones", "Neto"})
        self.assertTrue(all(f[4][0] < 0 for f in libro[1][1][1:]))

    def test_respuestas_vacias(self):
        sin = "CCC010101CCC"
        _, libro = self.exportar("conceptos_filas", rfc=sin)
        self.assertEqual(libro, [("Conceptos", [], {})])
        _, libro = self.exportar("conceptos_columna", rfc=sin)
        self.assertEqual(libro, [("Conceptos Columna", [], {})])
        r, libro = self.exportar("impuestos", rfc=sin)
        self.assertEqual((r, libro), ({"hojas": [{"nombre": "Todos", "filas": 0}]}, [("Todos", [], {})]))
        for tipo, texto in (
                ("ieps", "No se encontraron registros de IEPS para los filtros seleccionados."),
                ("nomina_desglosada", "No se encontraron percepciones/deducciones desglosadas. Reimporta los XMLs "
                                      "de nómina para actualizar la BD.")):
            with self.subTest(tipo=tipo):
                ruta = self.ruta(tipo + "-vacio.xlsx")
                self.assertEqual(self.falla("exportar_libro", {"tipo": tipo, "rfc": sin, "anio": "2024", "ruta": ruta}),
                                 texto)
                self.assertFalse(os.path.exists(ruta))

    def test_comprobar_antes_de_elegir_archivo(self):
        """comprobar_exportacion says beforehand, writing nothing, what exportar_libro would: the
        text of a workbook that refuses to be empty, or nothing for one that has something to show
        or is written even empty."""
        sin_ieps = "No se encontraron registros de IEPS para los filtros seleccionados."
        sin_nomina = ("No se encontraron percepciones/deducciones desglosadas. Reimporta los XMLs de nómina "
                      "para actualizar la BD.")
        # A payroll line whose CFDI has no payroll record is no line of the workbook.
        self.sql("INSERT INTO cfdi (uuid, tipo, estatus, fecha, rfc_emisor, nombre_emisor, rfc_receptor, nombre_receptor,"
                 " subtotal, total, moneda) VALUES ('N9', 'Nomina', 'Vigente', '2022-06-15T09:00:00', ?, 'E', ?, 'T',"
                 " 1, 1, 'MXN')", (RFC, "TRAB090909CC9"))
        self.sql("INSERT INTO nomina_percepcion (uuid_cfdi, tipo_percepcion, concepto, importe_gravado, importe_exento)"
                 " VALUES ('N9', '001', 'Sueldo', 1, 0)")
        casos = [
            # (tipo, rfc, año, what comes back)
            ("ieps", RFC, "2024", None),
            ("ieps", OTRO, "2024", None),          # received, as the other side of the filter
            ("ieps", "", "", None),
            ("ieps", RFC, "2023", sin_ieps),       # only IVA that year
            ("ieps", "CCC010101CCC", "2024", sin_ieps),
            ("nomina_desglosada", RFC, "2024", None),
            ("nomina_desglosada", "TRAB020202BB2", "2024", None),  # deductions only
            ("nomina_desglosada", RFC, "2023", sin_nomina),
            ("nomina_desglosada", RFC, "2022", sin_nomina),
            ("conceptos_filas", "CCC010101CCC", "2024", None),
            ("conceptos_columna", "CCC010101CCC", "2024", None),
            ("impuestos", "CCC010101CCC", "2024", None),
        ]
        for tipo, rfc, anio, texto in casos:
            with self.subTest(tipo=tipo, rfc=rfc, anio=anio):
                args = {"tipo": tipo, "rfc": rfc, "anio": anio}
                r = self.invocar("comprobar_exportacion", args)
                self.assertEqual((r.codigo, r.valor), (0, None) if texto is None else (1, texto))
                self.assertEqual(os.listdir(self.salida), [])
                # The export itself agrees.
                ruta = self.ruta(f"{tipo}-{rfc}-{anio}.xlsx")
                e = self.invocar("exportar_libro", dict(args, ruta=ruta))
                self.assertEqual(e.codigo, 0 if texto is None else 1, e.salida)
                if texto is not None:
                    self.assertEqual(e.valor, texto)
                for f in os.listdir(self.salida):
                    os.remove(os.path.join(self.salida, f))
        self.assertIn("facturas", self.falla("comprobar_exportacion", {"tipo": "facturas", "rfc": RFC, "anio": ""}))
        self.assertEqual(self.falla("comprobar_exportacion", {"tipo": "ieps", "rfc": RFC}),
                         "invalid args `anio` for command `comprobar_exportacion`: "
                         "command comprobar_exportacion missing required key anio")

    def test_tipo_desconocido(self):
        texto = self.falla("exportar_libro", {"tipo": "facturas", "rfc": RFC, "anio": "2024", "ruta": self.ruta()})
        self.assertIn("facturas", texto)
        self.assertEqual(os.listdir(self.salida), [])

    def test_todos_los_rfc(self):
        filas = self.detalle("obtener_conceptos_detalle", rfc="", anio="")
        r, libro = self.exportar("conceptos_filas", rfc="", anio="")
        self.assertEqual(r["hojas"][0]["filas"], len(filas))
        self.assertHoja(libro[0], "Conceptos", self.conceptos_filas(filas),
                        moneda={"Valor_Unitario", "Importe", "Descuento"})


# ---------------------------------------------------------------------------------------------
# guardar_libro

COLUMNAS = [{"titulo": "UUID", "ancho": 38}, {"titulo": "Fecha", "ancho": 20}, {"titulo": "Folio", "ancho": 8},
            {"titulo": "Total", "ancho": 12, "moneda": True}, {"titulo": "Tipo_Cambio", "ancho": 10}]


class GuardarLibro(CasoLibros):
    def guardar(self, hojas, ruta=None, **env):
        ruta = ruta or self.ruta()
        return self.ok("guardar_libro", {"ruta": ruta, "hojas": hojas}, **env), ruta

    def test_hojas_celdas_y_anchos(self):
        filas = [["U-1", "2024-03-15T10:20:30", "007", 1234.5, 17.2534],
                 ["U-2", "2024-01-01", None, -0.1, 1],
                 ["Ñandú €", "", "1e5", 90182013.8809999]]
        hojas = [{"nombre": "CFDIs", "columnas": COLUMNAS, "filas": filas},
                 {"nombre": "Vacía", "columnas": [{"titulo": "A", "ancho": 5}], "filas": []},
                 # The rows before the columns: any order of keys is read.
                 {"filas": [[1, "y"]], "columnas": [{"titulo": "X"}, {"titulo": "Y", "ancho": None}], "nombre": "Sin anchos"}]
        r, ruta = self.guardar(hojas)
        self.assertEqual(r, {"hojas": [{"nombre": "CFDIs", "filas": 3}, {"nombre": "Vacía", "filas": 0},
                                       {"nombre": "Sin anchos", "filas": 1}]})
        libro = leer_libro(ruta)
        self.assertEqual([h[0] for h in libro], ["CFDIs", "Vacía", "Sin anchos"])
        titulo, celdas, anchos_ = libro[0]
        self.assertEqual([c[0] for c in celdas[0]], [c["titulo"] for c in COLUMNAS])
        self.assertEqual([[(v, t) for v, t, _ in f] for f in celdas[1:]], [
            [("U-1", "s"), ("2024-03-15T10:20:30", "s"), ("007", "s"), (1234.5, "n"), (17.2534, "n")],
            [("U-2", "s"), ("2024-01-01", "s"), (None, "n"), (-0.1, "n"), (1, "n")],
            [("Ñandú €", "s"), (None, "n"), ("1e5", "s"), (90182013.8809999, "n"), (None, "n")]])
        # Amounts keep their value and show two decimals; other numbers are plain.
        self.assertEqual([f[3][2] for f in celdas[1:]], [MONEY] * 3)
        self.assertEqual([f[4][2] for f in celdas[1:3]], ["General"] * 2)
        self.assertEqual({k: round(v) for k, v in anchos_.items()}, {"A": 39, "B": 21, "C": 9, "D": 13, "E": 11})
        self.assertEqual(libro[1], ("Vacía", [], {"A": libro[1][2]["A"]}))
        self.assertEqual(libro[2][1], [[("X", "s", "General"), ("Y", "s", "General")], [(1, "n", "General"), ("y", "s", "General")]])
        self.assertEqual(libro[2][2], {})

    def test_argumentos_malos_no_escriben(self):
        casos = [
            ("celda booleana", [{"nombre": "H", "columnas": COLUMNAS, "filas": [[True]]}], "celda 1 de la fila 1"),
            ("celda objeto", [{"nombre": "H", "columnas": COLUMNAS, "filas": [["a", {}]]}], "celda 2 de la fila 1"),
            ("fila no lista", [{"nombre": "H", "columnas": COLUMNAS, "filas": [["a"], "b"]}], "fila 2"),
            ("más celdas que columnas", [{"nombre": "H", "columnas": COLUMNAS[:1], "filas": [["a", "b"]]}], "más celdas"),
            ("sin nombre", [{"columnas": COLUMNAS, "filas": []}], "nombre"),
            ("sin filas", [{"nombre": "H", "columnas": COLUMNAS}], "filas"),
            ("columna sin título", [{"nombre": "H", "columnas": [{"ancho": 3}], "filas": []}], "titulo"),
            ("nombre de hoja no válido", [{"nombre": "a/b", "columnas": COLUMNAS, "filas": []}], "a/b"),
            ("nombre de hoja repetido", [{"nombre": "H", "columnas": COLUMNAS, "filas": []}] * 2, "H"),
            ("sin hojas", [], "ninguna hoja"),
        ]
        with open(self.ruta(), "wb") as f:
            f.write(b"previo")
        for nombre, hojas, fragmento in casos:
            with self.subTest(nombre):
                texto = self.falla("guardar_libro", {"ruta": self.ruta(), "hojas": hojas})
                self.assertIn(fragmento, texto)
                with open(self.ruta(), "rb") as f:
                    self.assertEqual(f.read(), b"previo")
                self.assertEqual(os.listdir(self.salida), ["libro.xlsx"])

    def test_reemplaza_un_libro_existente(self):
        with open(self.ruta(), "wb") as f:
            f.write(b"previo")
        self.guardar([{"nombre": "H", "columnas": COLUMNAS[:1], "filas": [["nuevo"]]}])
        self.assertEqual(leer_libro(self.ruta())[0][1][1][0][0], "nuevo")
        self.assertEqual(os.listdir(self.salida), ["libro.xlsx"])


# ---------------------------------------------------------------------------------------------
# Limits and destinations

class LimitesYDestinos(CasoLibros):
    def test_limite_de_filas(self):
        sembrar(self)
        hojas = [{"nombre": "Cinco", "columnas": COLUMNAS[:1], "filas": [["x"]] * 5}]
        with open(self.ruta(), "wb") as f:
            f.write(b"previo")
        # Five rows and the header: six.
        texto = self.falla("guardar_libro", {"ruta": self.ruta(), "hojas": hojas}, CORVAN_PRUEBA_LIMITE_FILAS_EXCEL="5")
        self.assertEqual(texto, 'La hoja "Cinco" tendría 6 filas con el encabezado y Excel admite como máximo 5 filas '
                                'por hoja. Elige un periodo más corto.')
        texto = self.falla("exportar_libro", {"tipo": "conceptos_filas", "rfc": RFC, "anio": "", "ruta": self.ruta()},
                           CORVAN_PRUEBA_LIMITE_FILAS_EXCEL="5")
        self.assertIn('"Conceptos" tendría 6 filas', texto)
        with open(self.ruta(), "rb") as f:
            self.assertEqual(f.read(), b"previo")
        self.ok("guardar_libro", {"ruta": self.ruta(), "hojas": hojas}, CORVAN_PRUEBA_LIMITE_FILAS_EXCEL="6")
        # Excel's own limit in the text when no lower one is set.
        args = {"ruta": self.ruta("grande.xlsx"), "hojas": [{"nombre": "Grande", "columnas": COLUMNAS[:1], "filas": [[1]] * 1048576}]}
        r = self.invocar("guardar_libro", "-", entrada=json.dumps(args))
        self.assertEqual(r.codigo, 1, r.salida)
        texto = r.valor
        self.assertIn("1,048,577 filas", texto)
        self.assertIn("como máximo 1,048,576", texto)
        self.assertFalse(os.path.exists(self.ruta("grande.xlsx")))

    def test_destinos_malos(self):
        carpeta = os.path.join(self.salida, "carpeta")
        os.mkdir(carpeta)
        fifo = os.path.join(self.salida, "fifo.xlsx")
        os.mkfifo(fifo)
        casos = [
            ("una carpeta", carpeta, "carpeta"),
            ("carpeta que no existe", os.path.join(self.salida, "no", "libro.xlsx"), "No such file"),
            ("ruta con NUL", self.ruta("a\u0000b.xlsx"), "carácter nulo"),
            ("FIFO", fifo, "No se pudo guardar el libro: la ruta no es un archivo normal (es una tubería, un dispositivo o un socket)"),
            ("dispositivo", "/dev/null", "la ruta no es un archivo normal"),
        ]
        hojas = [{"nombre": "H", "columnas": COLUMNAS[:1], "filas": [["x"]]}]
        antes = sorted(os.listdir(self.salida))
        for nombre, ruta, fragmento in casos:
            for comando, args in (("guardar_libro", {"ruta": ruta, "hojas": hojas}),
                                  ("exportar_libro", {"tipo": "conceptos_filas", "rfc": RFC, "anio": "", "ruta": ruta})):
                with self.subTest(nombre, comando=comando):
                    self.assertIn(fragmento, self.falla(comando, args))
                    self.assertEqual(sorted(os.listdir(self.salida)), antes)
                    self.assertEqual(os.listdir(carpeta), [])
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))

    def test_carpeta_de_solo_lectura(self):
        """Both workbook commands refuse a folder they may not write into, and leave nothing there."""
        base, carpeta, prefijo = self.carpeta_sin_escritura()
        ruta = os.path.join(carpeta, "l.xlsx")
        for comando, args in (("guardar_libro", {"ruta": ruta, "hojas": [{"nombre": "H", "columnas": COLUMNAS[:1],
                                                                           "filas": [["x"]]}]}),
                              ("exportar_libro", {"tipo": "conceptos_filas", "rfc": RFC, "anio": "", "ruta": ruta})):
            with self.subTest(comando):
                proc = subprocess.run(prefijo + [INVOKE, comando, json.dumps(args)], capture_output=True, text=True,
                                      env=dict(self.entorno, XDG_DATA_HOME=base), timeout=60)
                self.assertEqual(proc.returncode, 1, proc.stdout + proc.stderr)
                self.assertEqual(json.loads(proc.stdout),
                                 "No tienes permiso para guardar el libro en esa carpeta. Elige otra carpeta.")
                self.assertEqual(os.listdir(carpeta), [])

    def test_kill_a_media_exportacion(self):
        """A kill -9 while a large workbook is being written leaves the previous file as it was
        and no temporary file beside it."""
        self.sql("INSERT INTO cfdi (uuid, tipo, estatus, fecha, rfc_emisor, nombre_emisor, rfc_receptor,"
                 " nombre_receptor, subtotal, total, moneda, tipo_cambio, serie, folio)"
                 " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                 " SELECT printf('%08d-0000-4000-8000-000000000000', i), 'Ingreso', 'Vigente',"
                 " printf('2024-%02d-%02dT10:00:00', i % 12 + 1, i % 28 + 1), ?1, 'Emisor', 'XAXX010101000',"
                 " 'Receptor', 100, 116, 'MXN', 1, 'A', i FROM n", (RFC,))
        self.sql("INSERT INTO concepto_cfdi (uuid_cfdi, clave_prod_serv, descripcion, cantidad, clave_unidad, unidad,"
                 " valor_unitario, importe, descuento) SELECT uuid, '01010101', 'Producto ' || folio, 1, 'H87',"
                 " 'Pieza', 50, 50, 0 FROM cfdi UNION ALL SELECT uuid, '02020202', 'Otro', 2, 'H87', 'Pieza', 25, 50, 0"
                 " FROM cfdi")
        ruta = self.ruta()
        previo = os.urandom(4096)
        with open(ruta, "wb") as f:
            f.write(previo)
        args = '{"tipo":"conceptos_filas","rfc":"%s","anio":"","ruta":"%s"}' % (RFC, ruta)
        proc = subprocess.Popen([INVOKE, "exportar_libro", args], env=self.entorno,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        self.assertIsNone(proc.poll(), "the export ended before it could be killed")
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        with open(ruta, "rb") as f:
            self.assertEqual(f.read(), previo)
        self.assertEqual(os.listdir(self.salida), ["libro.xlsx"])


if __name__ == "__main__":
    unittest.main()
