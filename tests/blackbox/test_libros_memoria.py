"""What an export holds in memory when the database holds texts of megabytes that no cell can
show whole: every text is cut to what Excel keeps (32,767 UTF-16 units) and the export's peak stays
within a few times the largest text, however many such texts there are, instead of growing with
their sum. Measured from the outside, as the process's peak resident size."""
import json
import os
import shutil
import subprocess
import sys
import unittest

try:
    import openpyxl
except ImportError:  # a python3 other than Debian's: Debian's openpyxl is pure Python
    sys.path.append("/usr/lib/python3/dist-packages")
    import openpyxl

from corvan import INVOKE, CasoCorvan

RFC = "AAA010101AAA"
LIMITE = 32767
MB = 1 << 20
GRANDE = 16 * MB  # each big text
CUANTOS = 5       # of them: their sum is several times what an export may hold


class MemoriaDeExportar(CasoCorvan):
    def setUp(self):
        super().setUp()
        self.ok("get_all_config")  # creates corvan.db
        # Each CFDI has a description of 16 MB, and the oldest also an issuer's name of 16 MB and,
        # like every CFDI, a tax line, so that the tax workbook meets one too. The texts are made
        # by the sqlite3 program: a child's peak as the kernel keeps it starts at the size of the
        # process it was forked from, so this one never holds them.
        sql = ["BEGIN;"]
        for i in range(CUANTOS):
            uuid = f"AAAAAAAA-0000-4000-8000-{i:012d}"
            grande = f"replace(hex(zeroblob({GRANDE // 2})), '0', '{chr(ord('a') + i)}')"
            nombre = f"replace(hex(zeroblob({GRANDE // 2})), '0', 'N')" if i == 0 else "'Emisor'"
            sql += [
                f"INSERT INTO cfdi (uuid, tipo, estatus, fecha, rfc_emisor, nombre_emisor, rfc_receptor, nombre_receptor,"
                f" subtotal, total, moneda, tipo_cambio) VALUES ('{uuid}', 'Ingreso', 'Vigente',"
                f" '2024-02-{i + 1:02d}T10:00:00', '{RFC}', {nombre}, 'XAXX010101000', 'R', 1, 1.16, 'MXN', 1);",
                f"INSERT INTO concepto_cfdi (uuid_cfdi, clave_prod_serv, descripcion, cantidad, clave_unidad, unidad,"
                f" valor_unitario, importe, descuento) VALUES ('{uuid}', '01010101', {grande}, 1, 'H87', 'Pieza', 1, 1, 0);",
                f"INSERT INTO impuesto_cfdi (uuid_cfdi, tipo, traslado_retencion, tasa, base_impuesto, importe)"
                f" VALUES ('{uuid}', 'IVA', 'Traslado', 0.16, 1, 0.16);",
            ]
        sql.append("COMMIT;")
        if not shutil.which("sqlite3"):
            self.skipTest("the sqlite3 program is not installed")
        subprocess.run(["sqlite3", self.ruta_db], input="\n".join(sql), text=True, check=True, timeout=300)

    def test_el_pico_no_crece_con_la_suma_de_los_textos(self):
        # What the export may reach: a few copies of the largest text beside the harness's own
        # start (about 15 MB). Holding every big text at once would pass it.
        limite = 4 * GRANDE + 100 * MB
        for tipo, hoja, recortados in (("conceptos_filas", "Conceptos", CUANTOS + 1),
                                       ("conceptos_columna", "Conceptos Columna", 1),
                                       ("impuestos", "Todos", 2)):
            with self.subTest(tipo):
                r, ruta, pico = self.exportar(tipo)
                self.assertLess(pico, limite, f"{tipo}: {pico / MB:.0f} MB for {CUANTOS} texts of {GRANDE // MB} MB")
                self.assertEqual(r.get("recortados"), recortados, r)
                self.assertEqual(r["hojas"][0]["nombre"], hoja)
                filas = list(openpyxl.load_workbook(ruta, read_only=True).worksheets[0].values)
                # Newest first, the big texts cut at Excel's limit.
                if tipo == "conceptos_filas":
                    self.assertEqual([f[12] for f in filas[1:]],
                                     [chr(ord("a") + i) * LIMITE for i in reversed(range(CUANTOS))])
                self.assertEqual(len(filas), CUANTOS + 1)
                self.assertEqual(filas[-1][6 if tipo == "conceptos_filas" else 4], "N" * LIMITE)

    def exportar(self, tipo):
        """Runs the export; gives its reply, the workbook's path and the process's peak resident
        size in bytes, as the kernel accounts it for the child."""
        ruta = os.path.join(self.xdg, tipo + ".xlsx")
        args = json.dumps({"tipo": tipo, "rfc": RFC, "anio": "2024", "ruta": ruta})
        proc = subprocess.Popen([INVOKE, "exportar_libro", args], env=self.entorno, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        with proc.stdout, proc.stderr:
            salida = proc.stdout.read()
            error = proc.stderr.read()
        _, estado, uso = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(estado)
        self.assertEqual(proc.returncode, 0, salida + error)
        return json.loads(salida), ruta, uso.ru_maxrss * 1024


if __name__ == "__main__":
    unittest.main()
