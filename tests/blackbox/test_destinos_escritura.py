"""How workbooks and backups reach the disk, through corvan-invoke: any legal file name, the
permissions of the file replaced (a new backup private, a new workbook as the umask says), the
file system's refusals said in Spanish with the old file left whole, and what a killed backup
left behind removed by the next write, never a temporary another process is writing."""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import unittest

try:
    import openpyxl
except ImportError:  # a python3 other than Debian's: Debian's openpyxl is pure Python
    sys.path.append("/usr/lib/python3/dist-packages")
    import openpyxl

from corvan import INVOKE, CasoCorvan

HOJAS = [{"nombre": "H", "columnas": [{"titulo": "A", "ancho": 10}], "filas": [["uno"], [2]]}]

SIN_ESPACIO = "No hay espacio en el disco para guardar {}. Libera espacio o elige otra carpeta."
SIN_PERMISO = "No tienes permiso para guardar {} en esa carpeta. Elige otra carpeta."
SOLO_LECTURA = "La carpeta está en un disco de solo lectura y no se puede guardar {} ahí. Elige otra carpeta."
ES_LA_BASE = "No se puede guardar {} en ese archivo: es la base de datos de Corvan; elige otro archivo."
ENLACE_ROTO = "No se puede guardar {} en ese archivo: es un enlace a un archivo que no existe; elige otro archivo."

# Each way a file the user named is written: the command and its arguments for a destination,
# and the prefix its errors carry.
ESCRITORES = {
    "guardar_libro": (lambda ruta: ("guardar_libro", {"ruta": ruta, "hojas": HOJAS}), "", "el libro"),
    "exportar_libro": (lambda ruta: ("exportar_libro", {"tipo": "conceptos_filas", "rfc": "", "anio": "", "ruta": ruta}),
                       "", "el libro"),
    "respaldar_db": (lambda ruta: ("respaldar_db", {"destino": ruta}), "Error al respaldar: ", "el respaldo"),
}


def es_temporal(nombre):
    # Ours, and the row files the workbook library makes beside them.
    return nombre.startswith((".corvan-", "tmp.")) or ".corvan-tmp-" in nombre


class Destinos(CasoCorvan):
    def setUp(self):
        super().setUp()
        self.ok("get_all_config")  # creates corvan.db
        self.dir = tempfile.mkdtemp(prefix="corvan-destinos-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def escribir(self, escritor, ruta, preexec_fn=None, prefijo=(), xdg=None):
        comando, args = ESCRITORES[escritor][0](ruta)
        env = dict(self.entorno, XDG_DATA_HOME=xdg or self.xdg)
        return subprocess.run(list(prefijo) + [INVOKE, comando, json.dumps(args, ensure_ascii=False)],
                              capture_output=True, text=True, env=env, timeout=120, preexec_fn=preexec_fn)

    def escribe_bien(self, escritor, ruta, **kw):
        proc = self.escribir(escritor, ruta, **kw)
        self.assertEqual(proc.returncode, 0, f"{escritor}: {proc.stdout} {proc.stderr}")
        self.assertAbre(escritor, ruta)

    def escribe_mal(self, escritor, ruta, **kw):
        proc = self.escribir(escritor, ruta, **kw)
        self.assertEqual(proc.returncode, 1, f"{escritor}: {proc.stdout} {proc.stderr}")
        return json.loads(proc.stdout)

    def texto(self, escritor, plantilla):
        _, prefijo, que = ESCRITORES[escritor]
        return prefijo + plantilla.format(que)

    def assertAbre(self, escritor, ruta):
        if escritor == "respaldar_db":
            con = sqlite3.connect(ruta)
            try:
                self.assertEqual(con.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
                self.assertEqual(con.execute("SELECT COUNT(*) FROM configuracion").fetchone()[0] >= 0, True)
            finally:
                con.close()
        else:
            with open(ruta, "rb") as f:  # openpyxl goes by the extension of a name, not of a file
                self.assertGreaterEqual(len(openpyxl.load_workbook(f).worksheets), 1)

    def assertBaseIntacta(self):
        """The database whole, with the row the test put there before writing."""
        con = sqlite3.connect(self.ruta_db)
        try:
            self.assertEqual(con.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
            self.assertEqual(con.execute("SELECT valor FROM configuracion WHERE clave = 'prueba'").fetchall(),
                             [("sigue aquí",)])
        finally:
            con.close()

    def restos(self, carpeta=None):
        return sorted(n for n in os.listdir(carpeta or self.dir) if es_temporal(n))

    def montar(self, opciones):
        """A small file system of its own under the test's folder; skipped where none can be mounted."""
        punto = os.path.join(self.dir, "montaje")
        os.mkdir(punto)
        if os.geteuid() != 0 or not shutil.which("mount"):
            self.skipTest("mounting a tmpfs needs root")
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", opciones, "tmpfs", punto], capture_output=True, text=True)
        if r.returncode != 0:
            self.skipTest("tmpfs cannot be mounted here: " + r.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", punto], capture_output=True)
        return punto

    # -----------------------------------------------------------------------------------------

    def test_nombres_largos(self):
        """A destination name of 250 to 255 bytes (the most a folder takes) is written and then
        replaced, with nothing left beside it."""
        for escritor in ESCRITORES:
            for largo in (250, 255):
                with self.subTest(escritor=escritor, largo=largo):
                    nombre = "ñ" * ((largo - 5) // 2) + "x" * ((largo - 5) % 2) + ".xlsx"
                    self.assertEqual(len(nombre.encode()), largo)
                    ruta = os.path.join(self.dir, nombre)
                    self.escribe_bien(escritor, ruta)
                    self.escribe_bien(escritor, ruta)
                    os.remove(ruta)
                    self.assertEqual(os.listdir(self.dir), [])

    def test_permisos(self):
        """What is replaced keeps its mode; a new backup is private whatever the umask; a new
        workbook follows the umask."""
        casos = [
            # (writer, mode of the file replaced or None, umask, mode expected)
            ("guardar_libro", 0o600, 0o022, 0o600),
            ("guardar_libro", 0o640, 0o077, 0o640),
            ("guardar_libro", None, 0o022, 0o644),
            ("guardar_libro", None, 0o077, 0o600),
            ("guardar_libro", None, 0o027, 0o640),
            ("exportar_libro", 0o600, 0o022, 0o600),
            ("exportar_libro", None, 0o002, 0o664),
            ("respaldar_db", 0o600, 0o022, 0o600),
            ("respaldar_db", 0o644, 0o077, 0o644),
            ("respaldar_db", None, 0o022, 0o600),
            ("respaldar_db", None, 0o000, 0o600),
        ]
        for escritor, previo, umask, esperado in casos:
            with self.subTest(escritor=escritor, previo=previo and oct(previo), umask=oct(umask)):
                ruta = os.path.join(self.dir, "destino")
                if previo is not None:
                    with open(ruta, "w") as f:
                        f.write("viejo")
                    os.chmod(ruta, previo)
                self.escribe_bien(escritor, ruta, preexec_fn=lambda: os.umask(umask))
                self.assertEqual(oct(os.stat(ruta).st_mode & 0o7777), oct(esperado))
                os.remove(ruta)
                self.assertEqual(os.listdir(self.dir), [])

    def test_disco_lleno(self):
        """A file larger than the room left: the Spanish text, the old file whole, nothing left."""
        punto = self.montar("size=64k,mode=0777")
        # Random text does not compress: the workbook and the database outgrow 64 KB.
        relleno = os.urandom(150_000).hex()
        self.sql("INSERT INTO configuracion (clave, valor) VALUES ('relleno', ?)", (relleno,))
        filas = [[relleno[i:i + 200]] for i in range(0, 200_000, 200)]
        ESCRITORES_LLENOS = dict(ESCRITORES, guardar_libro=(
            lambda ruta: ("guardar_libro", {"ruta": ruta, "hojas": [{"nombre": "H", "columnas": [{"titulo": "A"}],
                                                                      "filas": filas}]}), "", "el libro"))
        for escritor in ("guardar_libro", "respaldar_db"):
            with self.subTest(escritor=escritor):
                ruta = os.path.join(punto, "previo")
                with open(ruta, "wb") as f:
                    f.write(b"lo de antes")
                comando, args = ESCRITORES_LLENOS[escritor][0](ruta)
                r = self.invocar(comando, "-", entrada=json.dumps(args))
                self.assertEqual(r.codigo, 1, r.salida + r.error)
                self.assertEqual(r.valor, self.texto(escritor, SIN_ESPACIO))
                with open(ruta, "rb") as f:
                    self.assertEqual(f.read(), b"lo de antes")
                self.assertEqual(os.listdir(punto), ["previo"])

    def test_disco_de_solo_lectura(self):
        punto = self.montar("size=64k,mode=0777")
        previo = os.path.join(punto, "previo")
        with open(previo, "wb") as f:
            f.write(b"lo de antes")
        r = subprocess.run(["mount", "-o", "remount,ro", punto], capture_output=True, text=True)
        if r.returncode != 0:
            self.skipTest("the tmpfs cannot be made read-only: " + r.stderr.strip())
        for escritor in ESCRITORES:
            for ruta in (previo, os.path.join(punto, "nuevo")):
                with self.subTest(escritor=escritor, ruta=ruta):
                    self.assertEqual(self.escribe_mal(escritor, ruta), self.texto(escritor, SOLO_LECTURA))
                    self.assertEqual(os.listdir(punto), ["previo"])

    def test_carpeta_sin_permiso(self):
        base, carpeta, prefijo = self.carpeta_sin_escritura()
        for escritor in ESCRITORES:
            with self.subTest(escritor=escritor):
                texto = self.escribe_mal(escritor, os.path.join(carpeta, "x"), prefijo=prefijo, xdg=base)
                self.assertEqual(texto, self.texto(escritor, SIN_PERMISO))
                self.assertEqual(os.listdir(carpeta), [])

    def test_otros_errores_llevan_su_texto(self):
        """Any other refusal of the system keeps its own words after a Spanish lead."""
        for escritor, esperado in (("guardar_libro", "No se pudo guardar el libro: No such file or directory (os error 2)"),
                                   ("respaldar_db", "Error al respaldar: No such file or directory")):
            with self.subTest(escritor=escritor):
                self.assertEqual(self.escribe_mal(escritor, os.path.join(self.dir, "no", "x")), esperado)

    def test_restos_de_un_proceso_muerto(self):
        """A temporary nobody holds (its writer was killed) goes with its journal at the next
        write into that folder; one another live process holds is left alone."""
        vivo = os.path.join(self.dir, ".corvan-Vivo00")
        for n in (".corvan-Muert0", ".corvan-Muert0-journal", ".corvan-Zq81xx-wal", ".corvan-Vivo00",
                  ".corvan-Vivo00-journal"):
            with open(os.path.join(self.dir, n), "wb") as f:
                f.write(os.urandom(4096))
        dueno = self.retener(vivo)  # a second process writing it, until it is stopped
        for escritor in ESCRITORES:
            with self.subTest(escritor=escritor):
                ruta = os.path.join(self.dir, "destino")
                self.escribe_bien(escritor, ruta)
                self.assertEqual(self.restos(), [".corvan-Vivo00", ".corvan-Vivo00-journal"])
                os.remove(ruta)
        dueno.kill()
        dueno.wait()
        self.escribe_bien("respaldar_db", os.path.join(self.dir, "destino"))
        self.assertEqual(self.restos(), [])

    def test_la_base_de_datos_nunca_es_destino(self):
        """The database and the files SQLite keeps beside it, by any path, link or second hard link
        that leads to them: refused before anything is written, the database whole with its rows."""
        self.sql("INSERT INTO configuracion (clave, valor) VALUES ('prueba', 'sigue aquí')")
        # A reader keeps the -wal and -shm in place, as the open window does.
        lector = sqlite3.connect(self.ruta_db)
        self.addCleanup(lector.close)
        lector.execute("SELECT COUNT(*) FROM configuracion").fetchall()
        self.assertTrue(os.path.exists(self.ruta_db + "-wal"))
        self.assertFalse(os.path.exists(self.ruta_db + "-journal"))
        enlace = os.path.join(self.dir, "enlace.xlsx")
        os.symlink(self.ruta_db, enlace)
        os.symlink("enlace.xlsx", os.path.join(self.dir, "cadena.xlsx"))
        os.symlink(self.ruta_db + "-journal", os.path.join(self.dir, "al-journal.xlsx"))
        os.link(self.ruta_db, os.path.join(self.dir, "duro.xlsx"))
        os.link(self.ruta_db + "-wal", os.path.join(self.dir, "duro-wal.xlsx"))
        destinos = [self.ruta_db, self.ruta_db + "-wal", self.ruta_db + "-shm", self.ruta_db + "-journal",
                    os.path.join(self.dir_datos, ".", "corvan.db"),
                    os.path.join(self.dir_datos, "..", "com.corvan.app", "corvan.db-wal"),
                    enlace] + [os.path.join(self.dir, n) for n in ("cadena.xlsx", "al-journal.xlsx", "duro.xlsx",
                                                                   "duro-wal.xlsx")]
        identidad = {n: (os.lstat(os.path.join(c, n)).st_ino, os.lstat(os.path.join(c, n)).st_size)
                     for c in (self.dir, self.dir_datos) for n in os.listdir(c)}
        for escritor in ESCRITORES:
            for destino in destinos:
                with self.subTest(escritor=escritor, destino=os.path.relpath(destino, self.xdg)):
                    self.assertEqual(self.escribe_mal(escritor, destino), self.texto(escritor, ES_LA_BASE))
                    # Nothing renamed over a name, nothing new beside them.
                    ahora = {n: (os.lstat(os.path.join(c, n)).st_ino, os.lstat(os.path.join(c, n)).st_size)
                             for c in (self.dir, self.dir_datos) for n in os.listdir(c)}
                    self.assertEqual(ahora, identidad)
        self.assertBaseIntacta()
        self.assertEqual(self.ok("get_config", {"key": "prueba"}), "sigue aquí")

    def test_un_enlace_lleva_al_archivo_que_nombra(self):
        """A link, or a chain of them, to a file in another folder: that file gets the new content
        and keeps its mode; every link stays as it was; no temporary is left in either folder."""
        otra = os.path.join(self.dir, "sincronizada")
        os.mkdir(otra)
        real = os.path.join(otra, "real")
        casos = [
            ("absoluto", [("enlace", real)]),
            ("relativo", [("enlace", "sincronizada/real")]),
            ("cadena", [("eslabon", real), ("medio", "eslabon"), ("enlace", os.path.join(self.dir, "medio"))]),
        ]
        for escritor in ESCRITORES:
            for que, eslabones in casos:
                with self.subTest(escritor=escritor, enlace=que):
                    with open(real, "wb") as f:
                        f.write(b"viejo")
                    os.chmod(real, 0o640)
                    for nombre, apunta in eslabones:
                        os.symlink(apunta, os.path.join(self.dir, nombre))
                    ruta = os.path.join(self.dir, "enlace")
                    self.escribe_bien(escritor, ruta)
                    self.assertAbre(escritor, real)
                    self.assertEqual(oct(os.stat(real).st_mode & 0o7777), oct(0o640))
                    for nombre, apunta in eslabones:
                        self.assertEqual(os.readlink(os.path.join(self.dir, nombre)), apunta)
                    self.assertEqual(os.listdir(otra), ["real"])
                    self.assertEqual(sorted(os.listdir(self.dir)), sorted(["sincronizada"] + [n for n, _ in eslabones]))
                    for nombre, _ in eslabones:
                        os.remove(os.path.join(self.dir, nombre))
                    os.remove(real)

    def test_un_enlace_roto_se_rechaza(self):
        """A link whose file is gone (or a chain ending at one) is refused: nothing is made where it
        points, and the link stays."""
        otra = os.path.join(self.dir, "otra")
        os.mkdir(otra)
        os.symlink(os.path.join(otra, "borrado.xlsx"), os.path.join(self.dir, "roto"))
        os.symlink("roto", os.path.join(self.dir, "cadena"))
        os.symlink(os.path.join(self.dir, "no-hay-carpeta", "x.xlsx"), os.path.join(self.dir, "sin-carpeta"))
        for escritor in ESCRITORES:
            for nombre in ("roto", "cadena", "sin-carpeta"):
                with self.subTest(escritor=escritor, enlace=nombre):
                    texto = self.escribe_mal(escritor, os.path.join(self.dir, nombre))
                    self.assertEqual(texto, self.texto(escritor, ENLACE_ROTO))
                    self.assertEqual(os.listdir(otra), [])
                    self.assertEqual(sorted(os.listdir(self.dir)), ["cadena", "otra", "roto", "sin-carpeta"])
                    self.assertEqual(os.readlink(os.path.join(self.dir, "cadena")), "roto")

    def test_un_enlace_de_carpeta_cambiado_a_media_escritura(self):
        """A folder link that another process keeps swapping between a folder of the user's and the
        data folder, while workbooks and backups are saved through it under the database's name:
        each call lands in the folder it checked or is refused, the database stays whole, and no
        temporary is left in either folder."""
        self.sql("INSERT INTO configuracion (clave, valor) VALUES ('prueba', 'sigue aquí')")
        seguro = os.path.join(self.dir, "seguro")
        os.mkdir(seguro)
        enlace = os.path.join(self.dir, "dl")
        os.symlink(seguro, enlace)
        basta = threading.Event()

        def cambiar():
            nuevo = os.path.join(self.dir, "dl.nuevo")
            while not basta.is_set():
                for carpeta in (self.dir_datos, seguro):
                    os.symlink(carpeta, nuevo)
                    os.replace(nuevo, enlace)

        hilo = threading.Thread(target=cambiar)
        hilo.start()
        resultados = {}
        try:
            for escritor in ESCRITORES:
                for _ in range(30):
                    proc = self.escribir(escritor, os.path.join(enlace, "corvan.db"))
                    salida = json.loads(proc.stdout) if proc.stdout else proc.stderr
                    self.assertIn(proc.returncode, (0, 1), salida)
                    if proc.returncode == 1:
                        self.assertEqual(salida, self.texto(escritor, ES_LA_BASE))
                    resultados.setdefault(escritor, set()).add(proc.returncode)
                    with open(self.ruta_db, "rb") as f:
                        self.assertEqual(f.read(16), b"SQLite format 3\0", escritor)
        finally:
            basta.set()
            hilo.join()
        # Both ways were seen, or the swap raced nothing.
        for escritor, codigos in resultados.items():
            self.assertEqual(codigos, {0, 1}, escritor)
        self.assertEqual(self.restos(seguro), [])
        self.assertEqual(self.restos(self.dir_datos), [])
        self.assertEqual(sorted(n for n in os.listdir(self.dir_datos) if not n.startswith("corvan.db")), [])
        self.assertBaseIntacta()

    def test_respaldo_matado_no_deja_nada_tras_el_siguiente(self):
        """kill -9 in the middle of a backup of a database of some 60 MB."""
        con = sqlite3.connect(self.ruta_db)
        con.execute("CREATE TABLE IF NOT EXISTS relleno_prueba (b BLOB)")
        con.executemany("INSERT INTO relleno_prueba VALUES (randomblob(65536))", [()] * 900)
        con.commit()
        con.close()
        destino = os.path.join(self.dir, "respaldo.db")
        with open(destino, "wb") as f:
            f.write(b"respaldo anterior")
        def escrito(_pid):
            return sum(os.path.getsize(os.path.join(self.dir, n)) for n in self.restos()
                       if os.path.exists(os.path.join(self.dir, n)))
        if not self.matar_a_medias("respaldar_db", {"destino": destino}, self.entorno, escrito):
            self.skipTest("every backup ended before it could be killed")
        self.assertNotEqual(self.restos(), [])
        with open(destino, "rb") as f:
            self.assertEqual(f.read(), b"respaldo anterior")
        self.escribe_bien("respaldar_db", destino)
        self.assertEqual(self.restos(), [])
        self.assertEqual(sorted(os.listdir(self.dir)), ["respaldo.db"])


if __name__ == "__main__":
    unittest.main()
