"""Excel workbooks saved from the real window: the export button opens the GTK save dialog, the
path is typed into it as a user would (xdotool, through the X server's test extension), the
native half writes the file there, and the file is read back with openpyxl. Cancelling the
dialog writes nothing."""
import base64
import math
import os
import shutil
import sqlite3
import subprocess
import sys
import time
import unittest
from datetime import date

try:
    import openpyxl
except ImportError:  # a python3 other than Debian's: Debian's openpyxl is pure Python
    sys.path.append("/usr/lib/python3/dist-packages")
    import openpyxl

from ventana_corvan import RAIZ, CasoVentana, entrar_como, esperar_que

sys.path.insert(0, os.path.join(RAIZ, "tests", "blackbox"))
from cfdi_xml import Comprobante, Concepto, Impuesto  # noqa: E402

XDOTOOL = shutil.which("xdotool")
RFC = "EKU9003173C9"
DINERO = "#,##0.00"
TITULO_DIALOGO = "Guardar Excel"


def al_centavo(x):
    """To cents, halves upward, as the workbooks round."""
    return math.floor(x * 100 + 0.5) / 100


def comprobantes(hoy):
    este = f"{hoy.year}-{hoy.month:02d}"
    iva = lambda base: [Impuesto("IVA", "Traslado", 0.16, base, round(base * 0.16, 2))]  # noqa: E731
    return [
        Comprobante("B0000000-0000-4000-8000-000000000001", fecha=f"{este}-01T09:30:00", rfc_emisor=RFC,
                    nombre_emisor="ESCUELA KEMPER URGATE", rfc_receptor="CLI010101AA1", nombre_receptor="CLIENTE «ÑANDÚ» & CÍA",
                    subtotal=90_182_013.88, total=104_611_136.10,
                    conceptos=[Concepto("Consultoría", 90_000_000), Concepto("Viáticos", 182_013.875, cantidad=4)],
                    impuestos=iva(90_182_013.88), serie="A", folio="0012"),
        Comprobante("B0000000-0000-4000-8000-000000000002", fecha=f"{este}-02T11:00:00", rfc_emisor="PRO010101AA1",
                    nombre_emisor="PROVEEDORA DEL CENTRO", rfc_receptor=RFC, nombre_receptor="ESCUELA KEMPER URGATE",
                    subtotal=1_000, total=1_160, conceptos=[Concepto("Papelería", 1_000)], impuestos=iva(1_000)),
    ]


@unittest.skipUnless(XDOTOOL, "sin xdotool")
class Libros(CasoVentana):
    def setUp(self):
        super().setUp()
        if not os.path.exists(os.path.join(RAIZ, "ui", "dist", "index.html")):
            self.skipTest("the build embedded the test page, not the front end")
        self.hoy = date.today()
        carpeta = os.path.join(self.tmp, "xml")
        os.makedirs(carpeta)
        for c in comprobantes(self.hoy):
            with open(os.path.join(carpeta, c.uuid + ".xml"), "w", encoding="utf-8") as f:
                f.write(c.a_xml())
        self.invocar("reimportar_directorio", {"dirPath": carpeta})
        self.salida = os.path.join(self.home, "Documentos")
        os.makedirs(self.salida)

    def abrir(self, ruta):
        s = self.sesion()
        entrar_como(s, RFC, ruta=ruta)
        return s

    def pulsar(self, s, texto):
        ok = s.ejecutar("""const b = [...document.querySelectorAll('button')].find((x) => x.innerText.trim() === arguments[0]);
            if (b) b.click(); return Boolean(b);""", texto)
        self.assertTrue(ok, f"no hay botón «{texto}»")

    # -- the GTK dialog, as the user works it --------------------------------------------------------

    def xdotool(self, *args):
        return subprocess.run([XDOTOOL, *args], env=self.entorno, capture_output=True, text=True, timeout=60, check=True).stdout

    def dialogo(self):
        """The save dialog's window once it is shown, with the keyboard's focus."""
        ventanas = esperar_que(self.dialogos_a_la_vista, "el diálogo «Guardar Excel» abierto")
        self.assertEqual(len(ventanas), 1)
        ventana = ventanas[0]
        # The dialog puts the keyboard's focus on its name field as it is shown, and X hands the
        # dialog the focus and then the keys in order: nothing more to wait for.
        self.xdotool("windowfocus", "--sync", ventana)
        return ventana

    def dialogos_a_la_vista(self):
        return subprocess.run([XDOTOOL, "search", "--onlyvisible", "--name", f"^{TITULO_DIALOGO}$"], env=self.entorno,
                              capture_output=True, text=True, timeout=60).stdout.split()

    def esperar_cierre(self, ventana):
        esperar_que(lambda: not self.dialogos_a_la_vista(), "el diálogo cerrado")

    def guardar_como(self, ruta):
        """Types the whole path over the proposed name and accepts."""
        ventana = self.dialogo()
        self.xdotool("key", "--clearmodifiers", "ctrl+a")
        self.xdotool("type", "--delay", "15", ruta)
        self.xdotool("key", "--clearmodifiers", "Return")
        self.esperar_cierre(ventana)

    def esperar_archivo(self, s, ruta, boton):
        # The button says "Exportando…" until the writer has answered.
        s.esperar("return [...document.querySelectorAll('button')].some((b) => b.innerText.trim() === arguments[0] && !b.disabled)",
                  boton)
        self.assertTrue(os.path.isfile(ruta), f"no se escribió {ruta}")
        self.assertEqual(s.ejecutar("return document.querySelectorAll('[data-prueba=error-exportar]').length"), 0)
        return openpyxl.load_workbook(ruta)

    # -- the workbooks -----------------------------------------------------------------------------

    def test_facturas_desde_las_filas_de_la_pantalla(self):
        s = self.abrir("/facturas")
        s.esperar("return document.querySelectorAll('[data-prueba=tabla-facturas] tr[data-uuid]').length === 2")
        self.pulsar(s, "Exportar Excel")
        ruta = os.path.join(self.salida, "facturas junio.xlsx")
        self.guardar_como(ruta)
        libro = self.esperar_archivo(s, ruta, "Exportar Excel")
        self.assertEqual(libro.sheetnames, ["CFDIs"])
        hoja = libro["CFDIs"]
        filas = [[c.value for c in f] for f in hoja.iter_rows()]
        self.assertEqual(filas[0], [
            "UUID", "Fecha", "Fecha Timbrado", "Tipo", "Estatus", "Serie", "Folio", "RFC_Emisor", "Emisor", "RFC_Receptor",
            "Receptor", "Uso_CFDI", "Subtotal", "Descuento", "Total", "Moneda", "Tipo_Cambio", "Metodo_Pago", "Forma_Pago",
            "Lugar_Expedicion"])
        # The rows as listed, newest first; texts stay texts (a folio with a leading zero too).
        self.assertEqual([f[0] for f in filas[1:]], ["B0000000-0000-4000-8000-000000000002", "B0000000-0000-4000-8000-000000000001"])
        venta = filas[2]
        self.assertEqual((venta[5], venta[6], venta[10]), ("A", "0012", "CLIENTE «ÑANDÚ» & CÍA"))
        self.assertEqual(hoja.cell(3, 7).data_type, "s")
        # Amounts are numbers with two decimals shown, not rounded; the exchange rate keeps its own format.
        self.assertEqual(venta[12], 90_182_013.88)
        self.assertEqual(venta[14], 104_611_136.10)
        self.assertEqual([hoja.cell(3, c).number_format for c in (13, 14, 15)], [DINERO] * 3)
        self.assertNotEqual(hoja.cell(3, 17).number_format, DINERO)
        self.assertEqual(round(hoja.column_dimensions["A"].width), 39)  # 38 characters and the cell's padding
        self.assertEqual(round(hoja.column_dimensions["I"].width), 41)

    def test_conceptos_escritos_desde_la_base_de_datos(self):
        s = self.abrir("/exportar")
        s.esperar("return document.querySelectorAll('[data-prueba=tarjeta-exportar]').length === 5")
        self.pulsar(s, "Exportar Conceptos (Filas)")
        ruta = os.path.join(self.salida, "conceptos.xlsx")
        self.guardar_como(ruta)
        libro = self.esperar_archivo(s, ruta, "Exportar Conceptos (Filas)")
        self.assertEqual(libro.sheetnames, ["Conceptos"])
        hoja = libro["Conceptos"]
        filas = [[c.value for c in f] for f in hoja.iter_rows()]
        self.assertEqual(filas[0], [
            "UUID", "Fecha", "Tipo", "Serie", "Folio", "RFC_Emisor", "Emisor", "RFC_Receptor", "Receptor", "Moneda",
            "Tipo_Cambio", "Clave_ProdServ", "Descripcion", "Cantidad", "Valor_Unitario", "Importe", "Descuento"])
        detalle = self.invocar("obtener_conceptos_detalle", {"rfc": RFC, "anio": str(self.hoy.year)})
        self.assertEqual(len(filas) - 1, len(detalle))
        self.assertEqual(len(detalle), 3)
        for fila, d in zip(filas[1:], detalle):
            self.assertEqual(fila[0], d["uuid"])
            año, mes, dia = d["fecha"][:10].split("-")
            self.assertEqual(fila[1], f"{dia}/{mes}/{año}")
            self.assertEqual(fila[12], d["descripcion"])
            self.assertEqual(fila[15], al_centavo(d["importe"]))
            self.assertEqual(hoja.cell(filas.index(fila) + 1, 16).number_format, DINERO)
        viaticos = next(f for f in filas[1:] if f[12] == "Viáticos")
        self.assertEqual(viaticos[15], 182_013.88)

    def test_un_texto_recortado_se_dice_en_su_tarjeta(self):
        """A stored Descripcion longer than Excel allows is written cut to its limit, and the card
        that exported it says so; the screen is kept under build/ventana-libros/ to look at."""
        con = sqlite3.connect(os.path.join(self.xdg, "com.corvan.app", "corvan.db"))
        con.execute("UPDATE concepto_cfdi SET descripcion = ? WHERE descripcion = 'Papelería'", ("p" * 40_000,))
        con.commit()
        con.close()
        s = self.abrir("/exportar")
        s.esperar("return document.querySelectorAll('[data-prueba=tarjeta-exportar]').length === 5")
        self.pulsar(s, "Exportar Conceptos (Filas)")
        ruta = os.path.join(self.salida, "conceptos largos.xlsx")
        self.guardar_como(ruta)
        libro = self.esperar_archivo(s, ruta, "Exportar Conceptos (Filas)")
        descripciones = sorted(f[12].value for f in libro["Conceptos"].iter_rows(min_row=2))
        self.assertEqual(descripciones, ["Consultoría", "Viáticos", "p" * 32_767])
        avisos = s.ejecutar("""return [...document.querySelectorAll('[data-prueba=aviso-exportar]')]
            .map((a) => [a.innerText.trim(), a.closest('[data-prueba=tarjeta-exportar]').querySelector('button').innerText.trim()])""")
        self.assertEqual(avisos, [["1 texto recortado al límite de Excel de 32,767 caracteres", "Exportar Conceptos (Filas)"]])
        carpeta = os.path.join(RAIZ, "build", "ventana-libros")
        os.makedirs(carpeta, exist_ok=True)
        with open(os.path.join(carpeta, "texto-recortado.png"), "wb") as f:
            f.write(base64.b64decode(s.captura()))

    def test_sin_nada_que_escribir_lo_dice_antes_del_dialogo(self):
        """The taxpayer has neither IEPS nor payroll lines: each card says so at once and the save
        dialog never opens; the screen is kept under build/ventana-libros/ to look at."""
        s = self.abrir("/exportar")
        s.esperar("return document.querySelectorAll('[data-prueba=tarjeta-exportar]').length === 5")
        textos = {
            "Exportar IEPS Multi-Tasa": "No se encontraron registros de IEPS para los filtros seleccionados.",
            "Exportar Nómina Desglosada": "No se encontraron percepciones/deducciones desglosadas. Reimporta los XMLs de "
                                          "nómina para actualizar la BD.",
        }
        for boton, texto in textos.items():
            self.pulsar(s, boton)
            s.esperar("""return [...document.querySelectorAll('[data-prueba=tarjeta-exportar]')].some((t) =>
                t.querySelector('button').innerText.trim() === arguments[0] && t.querySelector('[data-prueba=error-exportar]'))""",
                      boton)
        mensajes = s.ejecutar("""return [...document.querySelectorAll('[data-prueba=error-exportar]')]
            .map((e) => [e.closest('[data-prueba=tarjeta-exportar]').querySelector('button').innerText.trim(), e.innerText.trim()])""")
        self.assertEqual(dict(mensajes), textos)
        # Given time to come up, no save dialog is there, and nothing was written.
        time.sleep(1.5)
        self.assertEqual(self.dialogos_a_la_vista(), [])
        self.assertEqual(os.listdir(self.salida), [])
        carpeta = os.path.join(RAIZ, "build", "ventana-libros")
        os.makedirs(carpeta, exist_ok=True)
        with open(os.path.join(carpeta, "nada-que-escribir.png"), "wb") as f:
            f.write(base64.b64decode(s.captura()))

    def test_cancelar_el_dialogo_no_escribe_nada(self):
        s = self.abrir("/exportar")
        s.esperar("return document.querySelectorAll('[data-prueba=tarjeta-exportar]').length === 5")
        self.pulsar(s, "Exportar Impuestos")
        ventana = self.dialogo()
        self.xdotool("key", "--clearmodifiers", "Escape")
        self.esperar_cierre(ventana)
        s.esperar("return [...document.querySelectorAll('button')].some((b) => b.innerText.trim() === 'Exportar Impuestos' && !b.disabled)")
        self.assertEqual(os.listdir(self.salida), [])
        self.assertEqual([n for n in os.listdir(self.home) if n.endswith(".xlsx")], [])
        self.assertEqual(s.ejecutar("return document.querySelectorAll('[data-prueba=error-exportar]').length"), 0)


if __name__ == "__main__":
    unittest.main()
