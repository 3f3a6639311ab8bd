"""The tax reports through corvan-invoke: IVA/ISR by month, export detail rows, cancelled CFDIs,
PPD reconciliation, DIOT lines and DIOT text, over CFDI 4.0 documents imported by the real
commands and amounts computed by hand."""
import json
import os
import shutil
import tempfile
import unittest

from cfdi_xml import Concepto, DocPagado, Impuesto, Nomina, factura, iva, nomina, pago
from corvan import FIXTURES, CasoCorvan

RFC = "TAX010101AB1"

CAMPOS_DIOT = [
    "tipo_tercero", "tipo_operacion", "rfc_tercero", "id_fiscal", "nombre", "pais", "nacionalidad", "num_cfdi",
    "total_operaciones", "base_16", "base_16_rfn", "base_16_rfs", "base_16_import_tang", "base_16_import_intang",
    "devoluciones_rfn", "devoluciones_rfs", "devoluciones_16", "base_0", "base_exento", "base_import_exento",
    "base_no_objeto", "base_no_objeto_sin_est", "iva_acred_rfn", "iva_acred_rfs", "iva_acred_16",
    "iva_acred_import_tang", "iva_acred_import_intang", "iva_prop_rfn", "iva_prop_rfs", "iva_prop_16",
    "iva_prop_import_tang", "iva_prop_import_intang", "iva_noacred_prop_rfn", "iva_noacred_prop_rfs",
    "iva_noacred_prop_16", "iva_noacred_prop_import_tang", "iva_noacred_prop_import_intang", "iva_noacred_req_rfn",
    "iva_noacred_req_rfs", "iva_noacred_req_16", "iva_noacred_req_import_tang", "iva_noacred_req_import_intang",
    "iva_noacred_exento_rfn", "iva_noacred_exento_rfs", "iva_noacred_exento_16", "iva_noacred_exento_import_tang",
    "iva_noacred_exento_import_intang", "iva_retenido", "manifiesto", "iva_16", "iva_8", "iva_0", "iva_exento",
]
TEXTOS_DIOT = {"tipo_tercero", "tipo_operacion", "rfc_tercero", "id_fiscal", "nombre", "pais", "nacionalidad",
               "manifiesto"}


class CasoReportes(CasoCorvan):
    def setUp(self):
        super().setUp()
        self.ok("get_all_config")  # creates corvan.db

    def cargar(self, *comprobantes):
        """Writes the documents as XML files and imports them through the real commands."""
        carpeta = tempfile.mkdtemp(dir=self.xdg)
        for c in comprobantes:
            with open(os.path.join(carpeta, c.uuid + ".xml"), "w", encoding="utf-8") as f:
                f.write(c.a_xml())
        cfdis = self.ok("parsear_directorio", {"dirPath": carpeta})
        self.assertEqual(len(cfdis), len(comprobantes))
        r = self.invocar("guardar_cfdis", "-", entrada=json.dumps({"cfdis": cfdis}))
        self.assertEqual(r.codigo, 0, r.salida)
        self.assertEqual(r.valor, len(comprobantes))

    def cancelar(self, *uuids):
        for u in uuids:
            self.sql("UPDATE cfdi SET estatus = 'Cancelado' WHERE uuid = ?", (u.upper(),))

    def assertFilaCercana(self, fila, esperado):
        """Text fields exactly, amounts to a millionth (they are sums of products of decimals)."""
        self.assertEqual(set(esperado) - set(fila), set())
        for k, v in esperado.items():
            if isinstance(v, float):
                self.assertAlmostEqual(fila[k], v, places=6, msg=k)
            else:
                self.assertEqual(fila[k], v, k)


def uid(n):
    """A UUID that sorts by its number."""
    return f"{n:08d}-AAAA-4AAA-8AAA-AAAAAAAAAAAA"


# ---------------------------------------------------------------------------------------------
# Monthly IVA/ISR report

class ReporteIva(CasoReportes):
    CLAVES = ["mes", "iva_trasladado", "iva_acreditable", "iva_retenido", "isr_retenido", "ieps_trasladado",
              "ieps_acreditable", "iva_neto", "total_ingresos", "total_egresos"]

    def reporte(self, rfc=RFC, anio="2024"):
        filas = self.ok("obtener_reporte_iva", {"rfc": rfc, "anio": anio})
        for f in filas:
            self.assertEqual(list(f), self.CLAVES)
        return filas

    def test_meses_impuestos_y_totales(self):
        otro = dict(rfc_emisor="PRO010101AA1", nombre_emisor="PROVEEDOR", rfc_receptor=RFC)
        mio = dict(rfc_emisor=RFC, rfc_receptor="CLI010101AA1")
        self.cargar(
            factura(uid(1), 1000, [iva(0.16, 1000)], fecha="2024-03-05T09:00:00", **mio),
            # Three IVA lines: the total counts once, the three amounts add up.
            factura(uid(2), 600, [iva(0.16, 100), iva(0.16, 200), iva(0.16, 300)], fecha="2024-03-20T18:30:00",
                    **mio),
            factura(uid(3), 500, [iva(0.16, 500)], fecha="2024-03-08T10:00:00", **otro),
            factura(uid(4), 2000, [iva(0.16, 2000), Impuesto("IVA", "Retencion", None, 0, 213.33),
                                   Impuesto("ISR", "Retencion", None, 0, 200)], fecha="2024-05-02T11:00:00", **mio),
            factura(uid(5), 1000, [Impuesto("IEPS", "Traslado", 0.08, 1000, 80), iva(0.16, 1080)],
                    fecha="2024-05-09T10:00:00", **otro),
            factura(uid(6), 100, [Impuesto("IEPS", "Traslado", 0.265, 100, 26.5), iva(0.16, 126.5)],
                    fecha="2024-05-15T10:00:00", **mio),
            # A month whose only CFDI has no tax lines.
            factura(uid(7), 300, [], fecha="2024-04-10T10:00:00", **mio),
            # Another year, and a cancelled invoice: nowhere.
            factura(uid(8), 1000, [iva(0.16, 1000)], fecha="2023-12-31T23:59:59", **mio),
            factura(uid(9), 9000, [iva(0.16, 9000)], fecha="2024-03-11T10:00:00", **mio),
            # A payment CFDI counts nowhere in the totals.
            pago(uid(10), "2024-05-20T10:00:00", [DocPagado(uid(1), 1, 1160, 1160, 0)], rfc_emisor=RFC,
                 rfc_receptor="CLI010101AA1"),
        )
        self.cancelar(uid(9))
        filas = self.reporte()
        self.assertEqual([f["mes"] for f in filas], ["2024-03", "2024-04", "2024-05"])
        marzo, abril, mayo = filas
        self.assertFilaCercana(marzo, {
            "iva_trasladado": 256.0, "iva_acreditable": 80.0, "iva_retenido": 0.0, "isr_retenido": 0.0,
            "ieps_trasladado": 0.0, "ieps_acreditable": 0.0, "iva_neto": 176.0,
            "total_ingresos": 1856.0, "total_egresos": 580.0})
        self.assertEqual(abril, {"mes": "2024-04", "iva_trasladado": 0, "iva_acreditable": 0, "iva_retenido": 0,
                                 "isr_retenido": 0, "ieps_trasladado": 0, "ieps_acreditable": 0, "iva_neto": 0,
                                 "total_ingresos": 300, "total_egresos": 0})
        self.assertFilaCercana(mayo, {
            "iva_trasladado": 340.24, "iva_acreditable": 172.8, "iva_retenido": 213.33, "isr_retenido": 200.0,
            "ieps_trasladado": 26.5, "ieps_acreditable": 80.0, "iva_neto": 340.24 - 172.8 - 213.33,
            "total_ingresos": 1906.67 + 146.74, "total_egresos": 1252.8})
        self.assertEqual(self.reporte(anio="2023")[0]["total_ingresos"], 1160)

    def test_moneda_extranjera_y_notas_de_credito(self):
        mio = dict(rfc_emisor=RFC, rfc_receptor="CLI010101AA1", fecha="2024-06-10T10:00:00")
        otro = dict(rfc_emisor="PRO010101AA1", rfc_receptor=RFC, fecha="2024-06-11T10:00:00")
        self.cargar(
            factura(uid(1), 100, [iva(0.16, 100)], moneda="USD", tipo_cambio=17.5, **mio),
            factura(uid(2), 50, [iva(0.16, 50)], tipo="Egreso", **mio),
            factura(uid(3), 10, [iva(0.16, 10)], tipo="Egreso", moneda="USD", tipo_cambio=17.5, **mio),
            factura(uid(4), 10, [iva(0.16, 10)], moneda="USD", tipo_cambio=20, **otro),
            factura(uid(5), 25, [iva(0.16, 25)], tipo="Egreso", **otro),
        )
        [junio] = self.reporte()
        # Issued: 116 USD at 17.5 = 2030, less the credit notes 58 MXN and 11.60 USD (203).
        # Received: 11.60 USD at 20 = 232, less the credit note of 29.
        self.assertFilaCercana(junio, {
            "mes": "2024-06", "total_ingresos": 2030 - 58 - 203.0, "total_egresos": 232 - 29.0,
            "iva_trasladado": 280 - 8 - 28.0, "iva_acreditable": 32 - 4.0, "iva_neto": 244.0 - 28.0})
        # A row stored without an exchange rate, or with 0, is in pesos, as the reader stores them.
        self.sql("UPDATE cfdi SET tipo_cambio = NULL WHERE uuid = ?", (uid(2),))
        self.sql("UPDATE cfdi SET tipo_cambio = 0 WHERE uuid = ?", (uid(5),))
        self.assertEqual(self.reporte(), [junio])

    def test_rfc_emisor_y_receptor_a_la_vez(self):
        self.cargar(factura(uid(1), 100, [iva(0.16, 100)], rfc_emisor=RFC, rfc_receptor=RFC))
        [f] = self.reporte()
        self.assertEqual((f["total_ingresos"], f["total_egresos"]), (116, 116))
        self.assertEqual((f["iva_trasladado"], f["iva_acreditable"], f["iva_neto"]), (16, 16, 0))

    def test_iva_neto_negativo_y_nomina(self):
        self.cargar(
            factura(uid(1), 625, [iva(0.16, 625), Impuesto("IVA", "Retencion", None, 0, 10)], rfc_emisor=RFC),
            factura(uid(2), 937.5, [iva(0.16, 937.5)], rfc_emisor="PRO010101AA1", rfc_receptor=RFC),
            nomina(uid(3), "2024-03-15T12:00:00",
                   Nomina("2024-03-15", "AAAA800101HNLRRR01", [("001", "Sueldo", 10000, 0)], [("002", "ISR", 1500)]),
                   rfc_emisor=RFC, rfc_receptor="TRA800101AB1"),
        )
        # Payroll keeps its ISR in the deductions; a withheld ISR line stored for it still counts.
        self.sql("INSERT INTO impuesto_cfdi (uuid_cfdi, tipo, traslado_retencion, tasa, importe, base_impuesto)"
                 " VALUES (?, 'ISR', 'Retencion', 0, 1500, 0)", (uid(3),))
        [f] = self.reporte()
        self.assertEqual(f["iva_neto"], -60)
        self.assertEqual(f["isr_retenido"], 1500)
        self.assertEqual(f["total_ingresos"], 715)  # 625 + 100 - 10; the payroll adds nothing

    def test_fechas_que_no_son_del_anio(self):
        mio = dict(rfc_emisor=RFC, rfc_receptor="CLI010101AA1")
        self.cargar(factura(uid(1), 100, [iva(0.16, 100)], fecha="2024-03-05T09:00:00", **mio),
                    factura(uid(2), 200, [iva(0.16, 200)], fecha="2024-03-06T09:00:00", **mio),
                    factura(uid(3), 300, [iva(0.16, 300)], fecha="2024-03-07T09:00:00", **mio))
        # Stored as the XML gave them: no month 13, and a time zone that moves it to another year.
        self.sql("UPDATE cfdi SET fecha = '2024-13-05T09:00:00' WHERE uuid = ?", (uid(2),))
        self.sql("UPDATE cfdi SET fecha = '2024-12-31T23:00:00-06:00' WHERE uuid = ?", (uid(3),))
        self.assertEqual([(f["mes"], f["total_ingresos"]) for f in self.reporte()], [("2024-03", 116)])
        self.assertEqual([(f["mes"], f["total_ingresos"]) for f in self.reporte(anio="2025")], [])

    def test_filtros_sin_coincidencia(self):
        self.cargar(factura(uid(1), 100, [iva(0.16, 100)], rfc_emisor=RFC))
        self.assertEqual(len(self.reporte()), 1)
        for rfc, anio in [(RFC, ""), (RFC, "24"), (RFC, "2024-03"), (RFC.lower(), "2024"), ("", "2024")]:
            self.assertEqual(self.reporte(rfc, anio), [], (rfc, anio))


# ---------------------------------------------------------------------------------------------
# Export detail rows

class Exportar(CasoReportes):
    def setUp(self):
        super().setUp()
        self.cargar(
            factura(uid(2), 300, [iva(0.16, 300)], fecha="2024-05-01T10:00:00", rfc_emisor=RFC, serie="A",
                    folio="7", conceptos=[Concepto("Uno", 100), Concepto("Dos", 200, cantidad=4, unidad=None)]),
            # Same instant as uid(2): ordered by UUID.
            factura(uid(1), 50, [Impuesto("IEPS", "Traslado", 0.08, 50, 4), iva(0.16, 54),
                                 Impuesto("IVA", "Retencion", None, 0, 5.76),
                                 Impuesto("ISR", "Retencion", None, 0, 5)],
                    fecha="2024-05-01T10:00:00", rfc_emisor="PRO010101AA1", rfc_receptor=RFC,
                    conceptos=[Concepto("Tres", 50, descuento=0)]),
            factura(uid(3), 10, [iva(0.16, 10)], fecha="2023-01-01T00:00:00", rfc_emisor="OTR010101AA1",
                    rfc_receptor="OTR020202BB2", conceptos=[Concepto("Viejo", 10)]),
            factura(uid(4), 10, [iva(0.16, 10)], fecha="2024-06-01T00:00:00", rfc_emisor=RFC,
                    conceptos=[Concepto("Cancelado", 10)]),
            nomina(uid(5), "2024-03-15T12:00:00",
                   Nomina("2024-03-15", "AAAA800101HNLRRR01",
                          [("019", "Horas extra", 500, 500), ("001", "Sueldo", 9000, 0)],
                          [("002", "ISR", 1200), ("001", "IMSS", 250)]),
                   rfc_emisor=RFC, rfc_receptor="TRA800101AB1", nombre_receptor="JUAN PEREZ"),
            nomina(uid(6), "2023-03-15T12:00:00",
                   Nomina("2023-03-15", "BBBB800101HNLRRR02", [("001", "Sueldo", 100, 0)], []),
                   rfc_emisor="OTR010101AA1", rfc_receptor="TRA800101AB1"),
        )
        self.cancelar(uid(4))

    def test_conceptos(self):
        filas = self.ok("obtener_conceptos_detalle", {"rfc": RFC, "anio": "2024"})
        self.assertEqual([(f["uuid"], f["descripcion"]) for f in filas],
                         [(uid(1), "Tres"), (uid(2), "Uno"), (uid(2), "Dos"), (uid(5), "Pago de nómina")])
        self.assertEqual(list(filas[2]), [
            "uuid", "fecha", "tipo_cfdi", "estatus", "serie", "folio", "rfc_emisor", "nombre_emisor", "rfc_receptor",
            "nombre_receptor", "moneda", "tipo_cambio", "clave_prod_serv", "descripcion", "cantidad", "clave_unidad",
            "unidad", "valor_unitario", "importe", "descuento"])
        self.assertEqual(filas[2], {
            "uuid": uid(2), "fecha": "2024-05-01T10:00:00", "tipo_cfdi": "Ingreso", "estatus": "Vigente",
            "serie": "A", "folio": "7", "rfc_emisor": RFC, "nombre_emisor": "EMISOR SA DE CV",
            "rfc_receptor": "REC010101BBB", "nombre_receptor": "RECEPTOR SA DE CV", "moneda": "MXN",
            "tipo_cambio": 1, "clave_prod_serv": "84111506", "descripcion": "Dos", "cantidad": 4,
            "clave_unidad": "E48", "unidad": "", "valor_unitario": 50, "importe": 200, "descuento": 0})
        sin_serie = filas[0]
        self.assertEqual((sin_serie["serie"], sin_serie["folio"], sin_serie["unidad"]), ("", "", "Servicio"))
        # Every valid CFDI of every RFC and year, newest first; the cancelled one nowhere.
        todas = self.ok("obtener_conceptos_detalle", {"rfc": "", "anio": ""})
        self.assertEqual([f["uuid"] for f in todas], [uid(1), uid(2), uid(2), uid(5), uid(6), uid(3)])
        self.assertEqual({f["uuid"] for f in self.ok("obtener_conceptos_detalle", {"rfc": "", "anio": "2023"})},
                         {uid(3), uid(6)})
        self.assertEqual({f["uuid"] for f in self.ok("obtener_conceptos_detalle",
                                                     {"rfc": "OTR020202BB2", "anio": ""})}, {uid(3)})
        for rfc, anio in [(RFC.lower(), ""), ("", "24"), (RFC, "2022")]:
            self.assertEqual(self.ok("obtener_conceptos_detalle", {"rfc": rfc, "anio": anio}), [])

    def test_impuestos(self):
        filas = self.ok("obtener_impuestos_detalle", {"rfc": RFC, "anio": "2024"})
        self.assertEqual([(f["uuid"], f["tipo_impuesto"], f["traslado_retencion"]) for f in filas], [
            (uid(1), "IEPS", "Traslado"), (uid(1), "ISR", "Retencion"), (uid(1), "IVA", "Retencion"),
            (uid(1), "IVA", "Traslado"), (uid(2), "IVA", "Traslado")])
        self.assertEqual(filas[3], {
            "uuid": uid(1), "fecha": "2024-05-01T10:00:00", "tipo_cfdi": "Ingreso", "estatus": "Vigente",
            "rfc_emisor": "PRO010101AA1", "nombre_emisor": "EMISOR SA DE CV", "rfc_receptor": RFC,
            "nombre_receptor": "RECEPTOR SA DE CV", "subtotal": 50, "total": 51.88, "moneda": "MXN",
            "tipo_impuesto": "IVA", "traslado_retencion": "Traslado", "tasa": 0.16, "base_impuesto": 54,
            "importe": 8.64})
        self.assertEqual([f["uuid"] for f in self.ok("obtener_impuestos_detalle", {"rfc": "", "anio": "2023"})],
                         [uid(3)])

    def test_nomina_desglosada(self):
        filas = self.ok("obtener_nomina_desglosada", {"rfc": RFC, "anio": "2024"})
        self.assertEqual([(f["categoria"], f["tipo_concepto"]) for f in filas], [
            ("Percepcion", "001"), ("Percepcion", "019"), ("Deduccion", "001"), ("Deduccion", "002")])
        self.assertEqual(filas[1], {
            "uuid": uid(5), "fecha": "2024-03-15T12:00:00", "rfc_emisor": RFC, "nombre_receptor": "JUAN PEREZ",
            "rfc_receptor": "TRA800101AB1", "curp_trabajador": "AAAA800101HNLRRR01", "fecha_pago": "2024-03-15",
            "tipo_nomina": "O", "version_nomina": "1.2", "categoria": "Percepcion", "tipo_concepto": "019",
            "concepto": "Horas extra", "importe_gravado": 500, "importe_exento": 500, "importe": 0})
        self.assertEqual((filas[3]["importe_gravado"], filas[3]["importe_exento"], filas[3]["importe"]),
                         (0, 0, 1200))
        # The worker's RFC finds both receipts, newest first; with the year, one.
        por_trabajador = self.ok("obtener_nomina_desglosada", {"rfc": "TRA800101AB1", "anio": ""})
        self.assertEqual([f["uuid"] for f in por_trabajador], [uid(5)] * 4 + [uid(6)])
        self.assertEqual(len(self.ok("obtener_nomina_desglosada", {"rfc": "TRA800101AB1", "anio": "2023"})), 1)

    def test_nulo_en_columna_requerida(self):
        self.sql("UPDATE cfdi SET moneda = NULL WHERE uuid = ?", (uid(3),))
        self.assertEqual(self.falla("obtener_conceptos_detalle", {"rfc": "", "anio": ""}),
                         "Invalid column type Null at index: 10, name: moneda")
        # The other filters do not reach that row and answer normally.
        self.assertEqual(len(self.ok("obtener_conceptos_detalle", {"rfc": RFC, "anio": ""})), 4)
        self.sql("UPDATE impuesto_cfdi SET tasa = NULL WHERE uuid_cfdi = ?", (uid(2),))
        self.assertEqual(self.falla("obtener_impuestos_detalle", {"rfc": RFC, "anio": ""}),
                         "Invalid column type Null at index: 13, name: tasa")

    def test_argumentos(self):
        self.assertEqual(self.falla("obtener_nomina_desglosada", {"rfc": RFC}),
                         "invalid args `anio` for command `obtener_nomina_desglosada`: "
                         "command obtener_nomina_desglosada missing required key anio")
        self.assertEqual(self.falla("obtener_conceptos_detalle", {"rfc": 5, "anio": ""}),
                         "invalid args `rfc` for command `obtener_conceptos_detalle`: "
                         "invalid type: integer `5`, expected a string")


# ---------------------------------------------------------------------------------------------
# Cancelled CFDIs

class Canceladas(CasoReportes):
    def setUp(self):
        super().setUp()
        fechas = {1: "2024-03-01T07:59:59", 2: "2024-03-01T08:00:00", 3: "2024-03-31T12:00:00",
                  4: "2024-03-31T12:00:01", 5: "2024-03-31T23:59:59", 6: "2024-04-01T00:00:00"}
        self.cargar(*[factura(uid(n), 100, [iva(0.16, 100)], fecha=f, rfc_emisor=RFC if n % 2 else "PRO010101AA1",
                              rfc_receptor="CLI010101AA1" if n % 2 else RFC, serie="C" if n == 1 else None)
                      for n, f in fechas.items()],
                    factura(uid(7), 100, [], fecha="2024-03-15T00:00:00", rfc_emisor="OTR010101AA1",
                            rfc_receptor="OTR020202BB2"),
                    factura(uid(8), 100, [], fecha="2024-03-16T00:00:00", rfc_emisor=RFC))
        self.cancelar(*[uid(n) for n in range(1, 8)])  # uid(8) stays valid

    def canceladas(self, rfc="", inicio="", fin=""):
        return [f["uuid"] for f in self.ok("obtener_canceladas", {"rfc": rfc, "fechaInicio": inicio, "fechaFin": fin})]

    def test_filtros_de_fecha(self):
        self.assertEqual(self.canceladas(), [uid(n) for n in (6, 5, 4, 3, 7, 2, 1)])
        for fin in ("2024-03-31", "2024-03-31T00:00:00", "2024-03-31T23:59:59", "2024-03-31T00:00:00T00:00:00"):
            self.assertEqual(self.canceladas(fin=fin), [uid(n) for n in (5, 4, 3, 7, 2, 1)], fin)
        # A time of day in the end date stays in the bound: up to 12:00:00, not a second later.
        self.assertEqual(self.canceladas(fin="2024-03-31T12:00:00"), [uid(n) for n in (3, 7, 2, 1)])
        self.assertEqual(self.canceladas(inicio="2024-03-01T08:00:00", fin="2024-03-15"), [uid(7), uid(2)])
        self.assertEqual(self.canceladas(inicio="2024-03-01"), [uid(n) for n in (6, 5, 4, 3, 7, 2, 1)])

    def test_rfc_y_columnas(self):
        self.assertEqual(self.canceladas(rfc=RFC, inicio="2024-03-01", fin="2024-03-31"),
                         [uid(n) for n in (5, 4, 3, 2, 1)])
        self.assertEqual(self.canceladas(rfc=RFC.lower()), [])
        fila = self.ok("obtener_canceladas", {"rfc": "", "fechaInicio": "", "fechaFin": "2024-03-01"})[-1]
        self.assertEqual(fila, {
            "uuid": uid(1), "fecha": "2024-03-01T07:59:59", "tipo": "Ingreso", "serie": "C", "folio": "",
            "rfc_emisor": RFC, "nombre_emisor": "EMISOR SA DE CV", "rfc_receptor": "CLI010101AA1",
            "nombre_receptor": "RECEPTOR SA DE CV", "subtotal": 100, "total": 116, "moneda": "MXN",
            "metodo_pago": "PUE"})
        self.sql("UPDATE cfdi SET metodo_pago = NULL WHERE uuid = ?", (uid(1),))
        self.assertEqual(self.ok("obtener_canceladas", {"rfc": "", "fechaInicio": "", "fechaFin": "2024-03-01"})
                         [-1]["metodo_pago"], "")
        self.sql("UPDATE cfdi SET total = NULL WHERE uuid = ?", (uid(1),))
        self.assertEqual(self.falla("obtener_canceladas", {"rfc": "", "fechaInicio": "", "fechaFin": ""}),
                         "Invalid column type Null at index: 10, name: total")

    def test_tipo_de_cambio_a_peticion(self):
        # Rates as stored: a dollar invoice, pesos at 1, and rates absent or zero, which count as 1.
        for n, moneda, tipo in ((1, "USD", 17.5), (2, "MXN", 1), (3, "MXN", None), (4, "EUR", 0)):
            self.sql("UPDATE cfdi SET moneda = ?, tipo_cambio = ? WHERE uuid = ?", (moneda, tipo, uid(n)))
        filtros = {"rfc": RFC, "fechaInicio": "", "fechaFin": ""}
        simples = self.ok("obtener_canceladas", filtros)
        for con in (None, False):
            pedido = filtros if con is None else dict(filtros, conTipoCambio=con)
            self.assertEqual(self.ok("obtener_canceladas", pedido), simples, con)
        self.assertTrue(all("tipo_cambio" not in f for f in simples))

        con_cambio = self.ok("obtener_canceladas", dict(filtros, conTipoCambio=True))
        # The same rows in the same order, each with the one key more at the end.
        self.assertEqual([{k: v for k, v in f.items() if k != "tipo_cambio"} for f in con_cambio], simples)
        self.assertTrue(all(list(f)[-1] == "tipo_cambio" for f in con_cambio))
        self.assertEqual({f["uuid"]: f["tipo_cambio"] for f in con_cambio if f["uuid"] in (uid(1), uid(2), uid(3), uid(4))},
                         {uid(1): 17.5, uid(2): 1, uid(3): 1, uid(4): 1})
        self.assertEqual(self.falla("obtener_canceladas", dict(filtros, conTipoCambio="si")),
                         "invalid args `conTipoCambio` for command `obtener_canceladas`: "
                         "invalid type: string \"si\", expected a boolean")

    def test_forma_en_columnas(self):
        """The compact form the tab asks for holds the very rows of the plain list, in its order and
        with its keys in order, every repeated text once; a bad value fails with the same text."""
        self.sql("UPDATE cfdi SET moneda = 'USD', tipo_cambio = 17.5, metodo_pago = NULL WHERE uuid = ?", (uid(3),))

        def filas(compacta):
            textos, columnas = compacta["textos"], compacta["columnas"]
            self.assertEqual(len(textos), len(set(textos)))
            compartidas = {"tipo", "serie", "rfc_emisor", "nombre_emisor", "rfc_receptor", "nombre_receptor",
                           "moneda", "metodo_pago"}
            return [{k: textos[v[i]] if k in compartidas else v[i] for k, v in columnas.items()}
                    for i in range(compacta["filas"])]

        for filtros in ({"rfc": "", "fechaInicio": "", "fechaFin": ""},
                        {"rfc": RFC, "fechaInicio": "2024-03-01", "fechaFin": "2024-03-31"},
                        {"rfc": "NAD010101AA1", "fechaInicio": "", "fechaFin": ""}):
            for cambio in (False, True):
                pedido = dict(filtros, conTipoCambio=cambio)
                simples = self.ok("obtener_canceladas", pedido)
                self.assertEqual(self.ok("obtener_canceladas", dict(pedido, forma="filas")), simples)
                compactas = filas(self.ok("obtener_canceladas", dict(pedido, forma="columnas")))
                self.assertEqual(compactas, simples, pedido)
                self.assertEqual([list(f) for f in compactas], [list(f) for f in simples])
        self.assertEqual(self.falla("obtener_canceladas", {"rfc": "", "fechaInicio": "", "fechaFin": "", "forma": "tabla"}),
                         'forma: se esperaba "filas" o "columnas", no "tabla"')
        self.sql("UPDATE cfdi SET total = NULL WHERE uuid = ?", (uid(1),))
        pedido = {"rfc": "", "fechaInicio": "", "fechaFin": ""}
        self.assertEqual(self.falla("obtener_canceladas", dict(pedido, forma="columnas")),
                         self.falla("obtener_canceladas", pedido))


# ---------------------------------------------------------------------------------------------
# PPD reconciliation

class ConciliacionPpd(CasoReportes):
    def ppd(self, n, total, **kw):
        kw.setdefault("rfc_emisor", RFC)
        kw.setdefault("fecha", f"2024-02-{n:02d}T10:00:00")
        # Subtotal and total are the same: the reconciliation reads only the total.
        return factura(uid(n), total, [], metodo_pago="PPD", **kw)

    def filas(self, rfc=RFC, anio="2024"):
        return {f["uuid_ppd"]: f for f in self.ok("obtener_conciliacion_ppd", {"rfc": rfc, "anio": anio})}

    def test_estados_y_pagos(self):
        self.cargar(
            self.ppd(1, 1000), self.ppd(2, 1000), self.ppd(3, 500), self.ppd(4, 0.01), self.ppd(5, 1000),
            self.ppd(6, 1000), self.ppd(7, 1000), self.ppd(8, 1000),
            pago(uid(101), "2024-02-15T12:00:00", [DocPagado(uid(1), 1, 1000, 400, 600),
                                                   DocPagado(uid(2), 1, 1000, 400, 600)]),
            pago(uid(102), "2024-03-15T12:00:00", [DocPagado(uid(1), 2, 600, 600, 0)]),
            pago(uid(103), "2024-03-01T12:00:00", [DocPagado(uid(5), 1, 1000, 0.01, 999.99)]),
            pago(uid(104), "2024-03-01T12:00:00", [DocPagado(uid(6), 1, 1000, 500, 500)]),
            pago(uid(105), "2024-03-02T12:00:00", [DocPagado(uid(6), 2, 500, 499.995, 0.005)]),
            # Two payments of one date: the higher instalment's balance is the latest.
            pago(uid(106), "2024-03-05T12:00:00", [DocPagado(uid(7), 3, 300, 200, 100)]),
            pago(uid(107), "2024-03-05T12:00:00", [DocPagado(uid(7), 2, 500, 200, 300)]),
            # A cancelled payment complement paid nothing.
            pago(uid(108), "2024-03-01T12:00:00", [DocPagado(uid(8), 1, 1000, 400, 600)]),
            pago(uid(109), "2024-04-01T12:00:00", [DocPagado(uid(8), 2, 600, 600, 0)]),
        )
        self.cancelar(uid(109))
        filas = self.ok("obtener_conciliacion_ppd", {"rfc": RFC, "anio": "2024"})
        self.assertEqual([f["uuid_ppd"] for f in filas], [uid(n) for n in range(8, 0, -1)])
        self.assertEqual(list(filas[0]), [
            "uuid_ppd", "fecha", "serie", "folio", "rfc_emisor", "nombre_emisor", "rfc_receptor", "nombre_receptor",
            "total", "moneda", "total_pagado", "saldo_insoluto", "num_pagos", "ultimo_pago", "estado"])
        f = {x["uuid_ppd"]: x for x in filas}
        resumen = {u: (x["total_pagado"], x["saldo_insoluto"], x["num_pagos"], x["ultimo_pago"], x["estado"])
                   for u, x in f.items()}
        self.assertEqual(resumen[uid(1)], (1000, 0, 2, "2024-03-15T12:00:00", "Pagado"))
        self.assertEqual(resumen[uid(2)], (400, 600, 1, "2024-02-15T12:00:00", "Parcial"))
        self.assertEqual(resumen[uid(3)], (0, 500, 0, "", "Pendiente"))
        self.assertEqual(resumen[uid(4)], (0, 0.01, 0, "", "Pagado"))
        self.assertEqual(resumen[uid(5)], (0.01, 999.99, 1, "2024-03-01T12:00:00", "Pendiente"))
        self.assertEqual(resumen[uid(6)][1:], (0.005, 2, "2024-03-02T12:00:00", "Pagado"))
        self.assertEqual(resumen[uid(7)][1:], (100, 2, "2024-03-05T12:00:00", "Parcial"))
        self.assertEqual(resumen[uid(8)], (400, 600, 1, "2024-03-01T12:00:00", "Parcial"))
        self.assertEqual(f[uid(3)], {
            "uuid_ppd": uid(3), "fecha": "2024-02-03T10:00:00", "serie": "", "folio": "", "rfc_emisor": RFC,
            "nombre_emisor": "EMISOR SA DE CV", "rfc_receptor": "REC010101BBB",
            "nombre_receptor": "RECEPTOR SA DE CV", "total": 500, "moneda": "MXN", "total_pagado": 0,
            "saldo_insoluto": 500, "num_pagos": 0, "ultimo_pago": "", "estado": "Pendiente"})

    def test_seleccion_y_filtros(self):
        self.cargar(
            self.ppd(1, 100), self.ppd(2, 100, tipo="Egreso"), self.ppd(3, 100),
            factura(uid(4), 100, [], rfc_emisor=RFC, metodo_pago="PUE"),
            self.ppd(5, 100, rfc_emisor="PRO010101AA1", rfc_receptor=RFC),
            self.ppd(6, 100, fecha="2023-07-01T10:00:00"),
            self.ppd(7, 100, rfc_emisor="OTR010101AA1"),
        )
        self.cancelar(uid(3))
        self.assertEqual(set(self.filas()), {uid(1), uid(5)})
        self.assertEqual(set(self.filas(anio="")), {uid(1), uid(5), uid(6)})
        self.assertEqual(set(self.filas(rfc="", anio="")), {uid(1), uid(5), uid(6), uid(7)})
        self.assertEqual(set(self.filas(rfc="OTR010101AA1", anio="2023")), set())
        self.assertEqual(self.filas(rfc=RFC.lower(), anio=""), {})

    def test_tipo_de_cambio_a_peticion(self):
        # As the reader stores them: pesos at 1, a dollar invoice at its rate, a dollar invoice that
        # gave no rate (stored as 1), and rates another writer left NULL or 0, which count as 1.
        self.cargar(
            self.ppd(1, 17852.75), self.ppd(2, 17852.75, moneda="USD", tipo_cambio=20),
            self.ppd(3, 100, moneda="USD"), self.ppd(4, 100, moneda="USD", tipo_cambio=17.1),
            self.ppd(5, 100, moneda="EUR", tipo_cambio=21),
            pago(uid(101), "2024-03-01T12:00:00", [DocPagado(uid(2), 1, 17852.75, 852.75, 17000)]),
        )
        self.sql("UPDATE cfdi SET tipo_cambio = NULL WHERE uuid = ?", (uid(4),))
        self.sql("UPDATE cfdi SET tipo_cambio = 0 WHERE uuid = ?", (uid(5),))
        filtros = {"rfc": RFC, "anio": "2024"}
        crudo = self.invocar("obtener_conciliacion_ppd", json.dumps(filtros))
        for con in (False, None):
            # Without the argument, or with it false or null, the reply is the same text to the byte.
            r = self.invocar("obtener_conciliacion_ppd", json.dumps(dict(filtros, conTipoCambio=con)))
            self.assertEqual((r.codigo, r.salida), (crudo.codigo, crudo.salida), con)
        simples = json.loads(crudo.salida)
        self.assertTrue(all("tipo_cambio" not in f for f in simples))

        con_cambio = self.ok("obtener_conciliacion_ppd", dict(filtros, conTipoCambio=True))
        # The same rows in the same order, each with the one key more at the end.
        self.assertEqual([{k: v for k, v in f.items() if k != "tipo_cambio"} for f in con_cambio], simples)
        self.assertTrue(all(list(f)[-1] == "tipo_cambio" for f in con_cambio))
        self.assertEqual({f["uuid_ppd"]: f["tipo_cambio"] for f in con_cambio},
                         {uid(1): 1, uid(2): 20, uid(3): 1, uid(4): 1, uid(5): 1})
        # What the screen sums: each invoice and its payments at the invoice's rate.
        self.assertAlmostEqual(sum(f["total"] * f["tipo_cambio"] for f in con_cambio),
                               17852.75 * 21 + 300, places=6)
        pagada = next(f for f in con_cambio if f["uuid_ppd"] == uid(2))
        self.assertEqual((pagada["total_pagado"] * pagada["tipo_cambio"], pagada["saldo_insoluto"] * pagada["tipo_cambio"]),
                         (17055, 340000))
        self.assertEqual(self.falla("obtener_conciliacion_ppd", dict(filtros, conTipoCambio="si")),
                         "invalid args `conTipoCambio` for command `obtener_conciliacion_ppd`: "
                         "invalid type: string \"si\", expected a boolean")


# ---------------------------------------------------------------------------------------------
# DIOT lines and text

def linea_esperada(**valores):
    linea = {k: ("" if k in TEXTOS_DIOT else 0) for k in CAMPOS_DIOT}
    linea.update(tipo_tercero="04", tipo_operacion="03", manifiesto="01")
    linea.update(valores)
    return linea


class Diot(CasoReportes):
    def diot(self, rfc=RFC, periodo="2024-03"):
        lineas = self.ok("obtener_diot", {"rfc": rfc, "periodo": periodo})
        for l in lineas:
            self.assertEqual(list(l), CAMPOS_DIOT)
        return lineas

    def proveedor(self, n, rfc, nombre, subtotal, impuestos=(), **kw):
        kw.setdefault("fecha", "2024-03-10T10:00:00")
        return factura(uid(n), subtotal, impuestos, rfc_emisor=rfc, nombre_emisor=nombre, rfc_receptor=RFC, **kw)

    def test_lineas_por_proveedor(self):
        self.cargar(
            self.proveedor(1, "PUN010101AA1", "A UNO", 1000.40, [Impuesto("IVA", "Traslado", 0.16, 1000.40, 160.06)]),
            self.proveedor(2, "PDO010101AA1", "B DOS", 500, [iva(0.08, 500)]),
            self.proveedor(3, "PTR010101AA1", "C TRES", 200, [iva(0.15, 100), iva(0.07, 100)]),
            self.proveedor(4, "PCU010101AA1", "D CUATRO", 300, [iva(0.0, 300)]),
            self.proveedor(5, "PCU010101AA1", "D CUATRO", 120, [iva(None, 120)]),
            self.proveedor(6, "PCU010101AA1", "D CUATRO", 80, []),
            self.proveedor(7, "PCI010101AA1", "E CINCO", 100, [iva(0.04, 100)]),
            self.proveedor(8, "PSE010101AA1", "F SEIS", 100.40, []),
            self.proveedor(9, "PSE010101AA1", "F SEIS", 100.40, []),
            self.proveedor(10, "PSI010101AA1", "G SIETE", 1000, [iva(0.16, 1000), Impuesto("IVA", "Retencion", None,
                                                                                           0, 106.67),
                                                                 Impuesto("ISR", "Retencion", None, 0, 100)]),
            self.proveedor(11, "XAXX010101000", "H PUBLICO", 100, [iva(0.16, 100)]),
            self.proveedor(12, "xaxx010101000", "I minusculas", 100, [iva(0.16, 100)]),
            self.proveedor(13, "", "J SIN RFC", 100, [iva(0.16, 100)]),
            self.proveedor(14, "GEM010101AA1", "K GEMELO", 100, [iva(0.16, 100)]),
            self.proveedor(15, "GEM020202BB2", "K GEMELO", 200, [iva(0.16, 200)]),
            # Nowhere: payroll, payment, cancelled, another month, issued by the taxpayer.
            nomina(uid(16), "2024-03-15T12:00:00", Nomina("2024-03-15", "X", [("001", "Sueldo", 100, 0)], []),
                   rfc_emisor="PNO010101AA1", rfc_receptor=RFC),
            pago(uid(17), "2024-03-15T12:00:00", [DocPagado(uid(2), 1, 540, 540, 0)], rfc_emisor="PDO010101AA1",
                 rfc_receptor=RFC),
            self.proveedor(18, "PUN010101AA1", "A UNO", 5000, [iva(0.16, 5000)]),
            self.proveedor(19, "PUN010101AA1", "A UNO", 5000, [iva(0.16, 5000)], fecha="2024-04-01T00:00:00"),
            factura(uid(20), 100, [iva(0.16, 100)], rfc_emisor=RFC, rfc_receptor="PUN010101AA1",
                    fecha="2024-03-10T10:00:00"),
        )
        self.cancelar(uid(18))
        lineas = self.diot()
        self.assertEqual([(l["nombre"], l["rfc_tercero"]) for l in lineas[:-2]], [
            ("A UNO", "PUN010101AA1"), ("B DOS", "PDO010101AA1"), ("C TRES", "PTR010101AA1"),
            ("D CUATRO", "PCU010101AA1"), ("E CINCO", "PCI010101AA1"), ("F SEIS", "PSE010101AA1"),
            ("G SIETE", "PSI010101AA1"), ("H PUBLICO", "XAXX010101000"), ("I minusculas", "xaxx010101000"),
            ("J SIN RFC", "")])
        self.assertEqual(sorted(l["rfc_tercero"] for l in lineas[-2:]), ["GEM010101AA1", "GEM020202BB2"])
        por_rfc = {l["rfc_tercero"]: l for l in lineas}
        esperadas = {
            "PUN010101AA1": linea_esperada(rfc_tercero="PUN010101AA1", nombre="A UNO", num_cfdi=1,
                                           total_operaciones=1160, base_16=1000, iva_acred_16=160, iva_16=160),
            "PDO010101AA1": linea_esperada(rfc_tercero="PDO010101AA1", nombre="B DOS", num_cfdi=1,
                                           total_operaciones=540, base_16=500, iva_acred_16=40, iva_8=40),
            "PTR010101AA1": linea_esperada(rfc_tercero="PTR010101AA1", nombre="C TRES", num_cfdi=1,
                                           total_operaciones=222, base_16=200, iva_acred_16=22, iva_16=15, iva_8=7),
            # A transfer at rate 0, an exempt transfer and no taxes at all: the subtotals are exempt.
            "PCU010101AA1": linea_esperada(rfc_tercero="PCU010101AA1", nombre="D CUATRO", num_cfdi=3,
                                           total_operaciones=500, base_exento=500, iva_exento=500),
            "PCI010101AA1": linea_esperada(rfc_tercero="PCI010101AA1", nombre="E CINCO", num_cfdi=1,
                                           total_operaciones=104, base_0=100, iva_0=4),
            # 100.40 + 100.40 rounds once, after summing.
            "PSE010101AA1": linea_esperada(rfc_tercero="PSE010101AA1", nombre="F SEIS", num_cfdi=2,
                                           total_operaciones=201, base_exento=201, iva_exento=201),
            "PSI010101AA1": linea_esperada(rfc_tercero="PSI010101AA1", nombre="G SIETE", num_cfdi=1,
                                           total_operaciones=953, base_16=1000, iva_acred_16=160, iva_16=160,
                                           iva_retenido=107),
            "XAXX010101000": linea_esperada(tipo_tercero="15", tipo_operacion="87", rfc_tercero="XAXX010101000",
                                            nombre="H PUBLICO", num_cfdi=1, total_operaciones=116, base_16=100,
                                            iva_acred_16=16, iva_16=16),
            "xaxx010101000": linea_esperada(rfc_tercero="xaxx010101000", nombre="I minusculas", num_cfdi=1,
                                            total_operaciones=116, base_16=100, iva_acred_16=16, iva_16=16),
            "": linea_esperada(tipo_tercero="15", tipo_operacion="87", nombre="J SIN RFC", num_cfdi=1,
                               total_operaciones=116, base_16=100, iva_acred_16=16, iva_16=16),
        }
        for rfc, esperada in esperadas.items():
            self.assertEqual(por_rfc[rfc], esperada, rfc)
        self.assertEqual(por_rfc["GEM020202BB2"]["total_operaciones"], 232)

    def test_notas_de_credito_y_moneda_extranjera(self):
        self.cargar(
            self.proveedor(1, "PUN010101AA1", "A UNO", 1000, [iva(0.16, 1000)]),
            self.proveedor(2, "PUN010101AA1", "A UNO", 100, [iva(0.16, 100)], tipo="Egreso"),
            self.proveedor(3, "PDO010101AA1", "B DOS", 100, [iva(0.16, 100)], moneda="USD", tipo_cambio=17.5),
            self.proveedor(4, "PDO010101AA1", "B DOS", 10, [], moneda="USD", tipo_cambio=17.5, tipo="Egreso"),
        )
        uno, dos = self.diot()
        # The invoice's value stays whole; the credit note's base is its return; the IVA is net.
        self.assertEqual(uno, linea_esperada(rfc_tercero="PUN010101AA1", nombre="A UNO", num_cfdi=2,
                                             total_operaciones=1160, base_16=1000, devoluciones_16=100,
                                             iva_acred_16=144, iva_16=144))
        # 116 USD at 17.5 is 2030. An exempt credit note has no returns field: it changes nothing.
        self.assertEqual(dos, linea_esperada(rfc_tercero="PDO010101AA1", nombre="B DOS", num_cfdi=2,
                                             total_operaciones=2030, base_16=1750, iva_acred_16=280, iva_16=280))

    def test_notas_de_credito_sin_montos_negativos(self):
        retencion = lambda importe: Impuesto("IVA", "Retencion", None, 0, importe)
        self.cargar(
            # Only a credit note in the month.
            self.proveedor(1, "PUN010101AA1", "A SOLO NOTA", 500, [iva(0.16, 500)], tipo="Egreso"),
            # Credit notes whose IVA exceeds the invoices' IVA, in dollars.
            self.proveedor(2, "PDO010101AA1", "B MAS NOTAS", 100, [iva(0.16, 100)]),
            self.proveedor(3, "PDO010101AA1", "B MAS NOTAS", 200, [iva(0.16, 200)], tipo="Egreso", moneda="USD",
                           tipo_cambio=20),
            # At 8 %, which this line counts in the 16 % class, and with IVA withheld.
            self.proveedor(4, "PTR010101AA1", "C OCHO", 1000, [iva(0.08, 1000), retencion(106.67)]),
            self.proveedor(5, "PTR010101AA1", "C OCHO", 200.40, [iva(0.08, 200.40), retencion(213.33)],
                           tipo="Egreso"),
        )
        solo, mas, ocho = self.diot()
        self.assertEqual(solo, linea_esperada(rfc_tercero="PUN010101AA1", nombre="A SOLO NOTA", num_cfdi=1,
                                              devoluciones_16=500))
        self.assertEqual(mas, linea_esperada(rfc_tercero="PDO010101AA1", nombre="B MAS NOTAS", num_cfdi=2,
                                             total_operaciones=116, base_16=100, devoluciones_16=4000))
        self.assertEqual(ocho, linea_esperada(rfc_tercero="PTR010101AA1", nombre="C OCHO", num_cfdi=2,
                                              total_operaciones=973, base_16=1000, devoluciones_16=200,
                                              iva_acred_16=64, iva_8=64))
        for linea in (solo, mas, ocho):
            for k, v in linea.items():
                if k not in TEXTOS_DIOT:
                    self.assertGreaterEqual(v, 0, (linea["nombre"], k))
        # In the batch text the return sits right after its value; nothing carries a minus sign.
        texto = self.ok("generar_txt_diot", {"lineas": [solo, mas, ocho]})
        self.assertNotIn("-", texto)
        campos = [f.split("|") for f in texto.split("\n")]
        self.assertEqual([(c[11], c[12], c[21]) for c in campos],
                         [("", "500", ""), ("100", "4000", ""), ("1000", "200", "64")])

    def test_periodo_y_rfc_sin_coincidencia(self):
        self.cargar(self.proveedor(1, "PUN010101AA1", "A UNO", 100, [iva(0.16, 100)]))
        self.assertEqual(len(self.diot()), 1)
        for rfc, periodo in [(RFC, "2024-3"), (RFC, "2024"), (RFC, ""), (RFC.lower(), "2024-03"), ("", "2024-03")]:
            self.assertEqual(self.diot(rfc, periodo), [], (rfc, periodo))

    def test_nombre_nulo_falla(self):
        self.cargar(self.proveedor(1, "PUN010101AA1", "A UNO", 100, [iva(0.16, 100)]))
        self.sql("UPDATE cfdi SET nombre_emisor = NULL")
        self.assertEqual(self.falla("obtener_diot", {"rfc": RFC, "periodo": "2024-03"}),
                         "Invalid column type Null at index: 1, name: nombre")

    def test_texto_de_las_lineas_obtenidas(self):
        self.cargar(
            self.proveedor(1, "PUN010101AA1", "A UNO", 1000, [iva(0.16, 1000), Impuesto("IVA", "Retencion", None,
                                                                                       0, 106.67)]),
            self.proveedor(2, "XAXX010101000", "B PUBLICO", 100, [iva(0.08, 100)]),
            self.proveedor(3, "PTR010101AA1", "C EXENTO", 300, []),
        )
        lineas = self.diot()
        texto = self.ok("generar_txt_diot", {"lineas": lineas})
        filas = texto.split("\n")
        self.assertEqual(len(filas), 3)
        self.assertFalse(texto.endswith("\n"))
        campos = [f.split("|") for f in filas]
        for c in campos:
            self.assertEqual(len(c), 54)
        vacios = lambda c, llenos: [i + 1 for i, v in enumerate(c) if v and i + 1 not in llenos]
        # Positions counted from 1: identity 1-7, value of acts 8-17, creditable IVA 18-27,
        # additional data 48-54.
        uno, publico, exento = campos
        self.assertEqual((uno[0], uno[1], uno[2], uno[11], uno[21], uno[47], uno[53]),
                         ("04", "03", "PUN010101AA1", "1000", "160", "107", "01"))
        self.assertEqual(vacios(uno, {1, 2, 3, 12, 22, 48, 54}), [])
        self.assertEqual((publico[0], publico[1], publico[2], publico[11], publico[21]), ("15", "87", "", "100", "8"))
        self.assertEqual(vacios(publico, {1, 2, 12, 22, 54}), [])
        self.assertEqual((exento[2], exento[49]), ("PTR010101AA1", "300"))
        self.assertEqual(vacios(exento, {1, 2, 3, 50, 54}), [])
        # The very objects the page got back read into the same lines: array form too.
        como_arreglos = [[l[k] for k in CAMPOS_DIOT] for l in lineas]
        self.assertEqual(self.ok("generar_txt_diot", {"lineas": como_arreglos}), texto)


@unittest.skipUnless(os.path.isdir(os.path.join(FIXTURES, "cfdi")), "sin los CFDI reales de ../shared/fixtures")
class CfdiReales(CasoReportes):
    """A stamped PPD invoice and the Pagos 2.0 payment that settles it, as others wrote them."""
    FACTURA = "6D7434A6-E3F2-47AD-9E4C-08849946AFA0"
    PAGO = "5B64ADA3-AA4C-40B4-A2F5-572CED52BE31"

    def setUp(self):
        super().setUp()
        carpeta = tempfile.mkdtemp(dir=self.xdg)
        for nombre in ("satcfdi_ingreso_iva16_stamped_ppd.xml", "satcfdi_pago_ingreso_iva16.xml"):
            shutil.copy(os.path.join(FIXTURES, "cfdi", nombre), carpeta)
        cfdis = self.ok("parsear_directorio", {"dirPath": carpeta})
        self.assertEqual(self.ok("guardar_cfdis", {"cfdis": cfdis}), 2)

    def test_reportes_del_receptor(self):
        receptor = "KIJ0906199R1"
        [ppd] = self.ok("obtener_conciliacion_ppd", {"rfc": receptor, "anio": "2020"})
        self.assertEqual(ppd, {
            "uuid_ppd": self.FACTURA, "fecha": "2020-01-01T22:40:38", "serie": "A", "folio": "123456",
            "rfc_emisor": "H&E951128469", "nombre_emisor": "HERRERIA & ELECTRICOS S DE CV",
            "rfc_receptor": receptor, "nombre_receptor": "KIJ, S.A DE C.V.", "total": 17852.75, "moneda": "MXN",
            "total_pagado": 17852.75, "saldo_insoluto": 0, "num_pagos": 1, "ultimo_pago": "2020-01-02T22:40:38",
            "estado": "Pagado"})
        [mes] = self.ok("obtener_reporte_iva", {"rfc": receptor, "anio": "2020"})
        self.assertEqual((mes["mes"], mes["iva_acreditable"], mes["total_egresos"], mes["iva_trasladado"]),
                         ("2020-01", 2462.45, 17852.75, 0))
        [linea] = self.ok("obtener_diot", {"rfc": receptor, "periodo": "2020-01"})
        self.assertEqual(linea, linea_esperada(rfc_tercero="H&E951128469", nombre="HERRERIA & ELECTRICOS S DE CV",
                                               num_cfdi=1, total_operaciones=17853, base_16=15390,
                                               iva_acred_16=2462, iva_16=2462))
        campos = self.ok("generar_txt_diot", {"lineas": [linea]}).split("|")
        self.assertEqual((len(campos), campos[2], campos[11], campos[21], campos[53]),
                         (54, "H&E951128469", "15390", "2462", "01"))
        # Once its payment complement is cancelled, the invoice is outstanding again.
        self.cancelar(self.PAGO)
        [ppd] = self.ok("obtener_conciliacion_ppd", {"rfc": receptor, "anio": ""})
        self.assertEqual((ppd["total_pagado"], ppd["saldo_insoluto"], ppd["num_pagos"], ppd["ultimo_pago"],
                          ppd["estado"]), (0, 17852.75, 0, "", "Pendiente"))


class TextoDiot(CasoCorvan):
    def test_vacio_y_errores(self):
        self.assertEqual(self.ok("generar_txt_diot", {"lineas": []}), "")
        linea = linea_esperada(rfc_tercero="PUN010101AA1", nombre="A")
        sin_manifiesto = {k: v for k, v in linea.items() if k != "manifiesto"}
        casos = [
            ({"lineas": [linea, sin_manifiesto]}, "missing field `manifiesto`"),
            ({"lineas": [{}]}, "missing field `tipo_tercero`"),
            ({"lineas": {"a": linea}}, "invalid type: map, expected a sequence"),
            ({"lineas": [dict(linea, base_16=1500.0)]}, "invalid type: floating point `1500.0`, expected i64"),
            ({"lineas": [dict(linea, num_cfdi=-1)]}, "invalid value: integer `-1`, expected u32"),
            ({"lineas": ["texto"]}, 'invalid type: string "texto", expected struct DiotLinea'),
            ({"lineas": [list(linea.values())[:52]]},
             "invalid length 52, expected struct DiotLinea with 53 elements"),
            ({}, "command generar_txt_diot missing required key lineas"),
        ]
        for args, causa in casos:
            self.assertEqual(self.falla("generar_txt_diot", args),
                             "invalid args `lineas` for command `generar_txt_diot`: " + causa)

    def test_extranjero_y_textos_que_romperian_el_archivo(self):
        extranjero = linea_esperada(tipo_tercero="05", rfc_tercero="NOVA", id_fiscal="TAX|9", nombre="ACME\nINC",
                                    pais="US", nacionalidad="Estadounidense\r", base_16=10, manifiesto="01")
        texto = self.ok("generar_txt_diot", {"lineas": [extranjero, extranjero]})
        lineas = texto.split("\n")
        self.assertEqual(len(lineas), 2)
        c = lineas[0].split("|")
        self.assertEqual(len(c), 54)
        self.assertEqual(c[:7], ["05", "03", "", "TAX 9", "ACME INC", "US", "Estadounidense "])
        self.assertEqual(c[11], "10")

    def test_caracteres_de_control_en_los_campos(self):
        # Every control character and the Unicode line and paragraph separators become one space;
        # a reader that splits lines on any of them (NEL, U+2028, VT, FF) still sees one record.
        controles = [chr(c) for c in range(0x20)] + [chr(c) for c in range(0x7F, 0xA0)] + ["\u2028", "\u2029"]
        for c in controles:
            with self.subTest(caracter=hex(ord(c))):
                linea = linea_esperada(tipo_tercero="05", id_fiscal=f"T{c}9", nombre=f"{c}ACME{c}INC{c}",
                                       pais="US", nacionalidad=f"Mexicana{c}", manifiesto=f"0{c}1")
                texto = self.ok("generar_txt_diot", {"lineas": [linea, linea]})
                lineas = texto.split("\n")
                self.assertEqual(len(lineas), 2)
                self.assertEqual(texto.splitlines(), lineas)
                self.assertNotIn(c, lineas[0])
                campos = lineas[0].split("|")
                self.assertEqual(len(campos), 54)
                self.assertEqual(campos[:7] + campos[53:], ["05", "03", "", "T 9", " ACME INC ", "US", "Mexicana ",
                                                            "0 1"])
        # Next to the ranges, texts pass unchanged.
        intacto = "\u00a0\u00a9ñ\u2027\u202a\ufeff😀~ "
        texto = self.ok("generar_txt_diot", {"lineas": [linea_esperada(tipo_tercero="05", nombre=intacto)]})
        self.assertEqual(texto.split("|")[4], intacto)


if __name__ == "__main__":
    unittest.main()
