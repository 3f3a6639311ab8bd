"""Start-up failures of the real program stop it with their message and a failure status."""
import os
import shutil
import subprocess
import tempfile
import unittest

from ventana_corvan import CORVAN, HOST_ACTUALIZACIONES, puerto_libre


class Arranque(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="corvan-arranque-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.xdg = os.path.join(self.tmp, "datos")
        self.entorno = dict(os.environ, XDG_DATA_HOME=self.xdg, HOME=self.tmp, NO_AT_BRIDGE="1",
                            XDG_CACHE_HOME=os.path.join(self.tmp, "cache"),
                            CORVAN_CONNECT_TO=f"{HOST_ACTUALIZACIONES}:443:127.0.0.1:{puerto_libre()}")

    def correr(self, entorno):
        p = subprocess.run([CORVAN], env=entorno, capture_output=True, text=True, timeout=60, cwd=self.tmp)
        return p.returncode, p.stderr

    def assertDetiene(self, entorno, mensaje):
        codigo, error = self.correr(entorno)
        self.assertNotEqual(codigo, 0, error)
        lineas = [l for l in error.splitlines() if l.startswith(mensaje)]
        self.assertEqual(len(lineas), 1, error)
        return lineas[0]

    def test_sin_pantalla(self):
        entorno = {k: v for k, v in self.entorno.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        codigo, error = self.correr(entorno)
        self.assertEqual(codigo, 1, error)
        self.assertEqual(error.splitlines()[-1], "Error al iniciar Corvan: cannot open display: ")
        self.assertFalse(os.path.exists(self.xdg))  # the setup step never ran

    def test_archivo_en_lugar_del_directorio_de_datos(self):
        os.makedirs(self.xdg)
        with open(os.path.join(self.xdg, "com.corvan.app"), "w") as f:
            f.write("no soy una carpeta")
        linea = self.assertDetiene(self.entorno, "Failed to setup app: ")
        self.assertGreater(len(linea), len("Failed to setup app: "))

    def test_base_que_no_es_sqlite(self):
        dir_datos = os.path.join(self.xdg, "com.corvan.app")
        os.makedirs(dir_datos)
        with open(os.path.join(dir_datos, "corvan.db"), "wb") as f:
            f.write(b"esto no es una base de datos SQLite" * 200)
        linea = self.assertDetiene(self.entorno, "No se pudo inicializar la base de datos")
        self.assertEqual(linea, "No se pudo inicializar la base de datos: La base de datos está dañada. Restaura un "
                                "respaldo: copia el archivo respaldado en lugar de corvan.db.")

    def test_base_en_uso_por_otro_programa(self):
        """A database another program keeps locked stops the window after a bounded wait, with the
        text that says what to do."""
        import sqlite3
        dir_datos = os.path.join(self.xdg, "com.corvan.app")
        os.makedirs(dir_datos)
        ruta = os.path.join(dir_datos, "corvan.db")
        otra = sqlite3.connect(ruta)
        otra.execute("CREATE TABLE suya (x)")
        otra.commit()
        otra.close()
        bloqueo = sqlite3.connect(ruta, isolation_level=None)
        self.addCleanup(bloqueo.close)
        bloqueo.execute("BEGIN EXCLUSIVE")
        linea = self.assertDetiene(self.entorno, "No se pudo inicializar la base de datos")
        self.assertEqual(linea, "No se pudo inicializar la base de datos: otro programa la está usando (otra ventana "
                                "de Corvan o un programa que abrió corvan.db). Ciérralo y vuelve a intentarlo.")

    def test_sin_directorio_de_datos(self):
        entorno = {k: v for k, v in self.entorno.items() if k not in ("HOME", "XDG_DATA_HOME")}
        self.assertDetiene(entorno, "No se pudo obtener el directorio de datos: ")


if __name__ == "__main__":
    unittest.main()
