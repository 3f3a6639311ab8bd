"""Paths that are not what they seem: a NUL inside the text, a FIFO, a socket or a folder where a
file should be, and backup destinations that are not regular files. Each call ends at once with a
clear error and nothing is written anywhere."""
import os
import resource
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import unittest

from corvan import CasoCorvan

NUL = "Ruta no válida: contiene un carácter nulo"


class Rutas(CasoCorvan):
    def setUp(self):
        super().setUp()
        self.dir = tempfile.mkdtemp(prefix="corvan-rutas-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.fifo = os.path.join(self.dir, "tuberia")
        os.mkfifo(self.fifo)
        self.enchufe = os.path.join(self.dir, "enchufe")
        self.s = socket.socket(socket.AF_UNIX)
        self.s.bind(self.enchufe)
        self.addCleanup(self.s.close)
        self.carpeta = os.path.join(self.dir, "carpeta")
        os.mkdir(self.carpeta)
        self.archivo = os.path.join(self.dir, "a.xml")
        with open(self.archivo, "w") as f:
            f.write("<a/>")
        self.ok("get_all_config")  # the database exists before the listing below

    def contenido(self):
        return sorted(os.listdir(self.dir))

    def rapido(self, comando, args):
        """A call that must end by itself: a reader blocked on a FIFO would hang it."""
        r = self.invocar_con_limite(comando, args, 20)
        self.assertEqual(r.returncode, 1, f"{comando}: {r.stdout} {r.stderr}")
        import json
        return json.loads(r.stdout)

    def invocar_con_limite(self, comando, args, segundos, **popen):
        import json
        return subprocess.run([os.environ.get("CORVAN_INVOKE", "../../build/corvan-invoke"), comando,
                               json.dumps(args, ensure_ascii=False)], capture_output=True, text=True,
                              env=self.entorno, timeout=segundos, **popen)

    def test_nulo_en_cada_ruta(self):
        antes = self.contenido()
        con_nulo = self.archivo + "\x00/../../x"
        destino = os.path.join(self.dir, "r.db") + "\x00.x"
        casos = [
            ("parsear_xml", {"xmlPath": con_nulo}),
            ("parsear_directorio", {"dirPath": self.dir + "\x00/carpeta"}),
            ("reimportar_directorio", {"dirPath": self.dir + "\x00/carpeta"}),
            ("respaldar_db", {"destino": destino}),
            ("inspeccionar_key", {"keyPath": con_nulo}),
            ("validar_fiel", {"cerPath": con_nulo, "keyPath": self.archivo, "password": "x"}),
            ("validar_fiel", {"cerPath": self.archivo, "keyPath": con_nulo, "password": "x"}),
            ("importar_lista_negra", {"tipo": "69-B", "csvPath": con_nulo}),
            ("descargar_paquete", {"token": "t", "idPaquete": "p", "cerPath": self.archivo, "keyPath": self.archivo,
                                   "password": "x", "rfc": "AAA010101AAA",
                                   "destinoDir": os.path.join(self.dir, "d") + "\x00/../e"}),
            ("abrir_directorio", {"path": self.dir + "\x00/carpeta"}),
            ("guardar_solicitud", {"id": "s", "rfc": "AAA010101AAA", "tipo": "emitidos", "fechaInicio": "2024-01-01",
                                   "fechaFin": "2024-01-31", "destinoDir": self.dir + "\x00x"}),
        ]
        for comando, args in casos:
            with self.subTest(comando=comando, args=sorted(args)):
                self.assertEqual(self.rapido(comando, args), NUL)
        self.assertEqual(self.contenido(), antes)
        self.assertEqual(self.sql("SELECT COUNT(*) FROM solicitud_descarga"), [(0,)])
        self.assertEqual(self.sql("PRAGMA integrity_check"), [("ok",)])

    def test_lo_que_no_es_archivo(self):
        cer = os.path.join(self.dir, "x.cer")
        with open(cer, "wb") as f:
            f.write(b"no es un certificado")
        for ruta in (self.fifo, self.enchufe):
            with self.subTest(ruta=ruta):
                self.assertEqual(self.rapido("inspeccionar_key", {"keyPath": ruta}), "not a regular file")
                self.assertEqual(self.rapido("validar_fiel", {"cerPath": ruta, "keyPath": cer, "password": "x"}),
                                 "not a regular file")
                self.assertEqual(self.rapido("validar_fiel", {"cerPath": cer, "keyPath": ruta, "password": "x"}),
                                 "not a regular file")
                self.assertEqual(self.rapido("importar_lista_negra", {"tipo": "69-B", "csvPath": ruta}),
                                 "No se pudo leer el archivo: not a regular file")
                self.assertEqual(self.rapido("parsear_xml", {"xmlPath": ruta}),
                                 f"No se pudo leer {ruta}: not a regular file")
        # Endless devices are refused before a byte is read, not read until memory runs out.
        self.assertEqual(self.rapido("importar_lista_negra", {"tipo": "69-B", "csvPath": "/dev/zero"}),
                         "No se pudo leer el archivo: not a regular file")
        self.assertEqual(self.rapido("inspeccionar_key", {"keyPath": "/dev/zero"}), "not a regular file")

    def restos(self):
        return [n for n in os.listdir(self.dir) if n.startswith(".corvan-") or ".corvan-tmp-" in n or n.endswith("-journal")]

    def test_respaldo_a_lo_que_no_es_archivo(self):
        enlace = os.path.join(self.dir, "enlace")
        os.symlink(self.fifo, enlace)
        no_archivo = "la ruta no es un archivo normal (es una tubería, un dispositivo o un socket)"
        for destino, texto in ((self.fifo, no_archivo), (self.enchufe, no_archivo), (self.carpeta, "la ruta es una carpeta"),
                               (enlace, no_archivo), ("/dev/full", no_archivo)):
            with self.subTest(destino=destino):
                modo = os.lstat(destino).st_mode
                self.assertEqual(self.rapido("respaldar_db", {"destino": destino}), "Error al respaldar: " + texto)
                self.assertEqual(os.lstat(destino).st_mode, modo)
        self.assertEqual(os.listdir(self.carpeta), [])
        self.assertEqual(self.restos(), [])
        # A regular file, and a link to one, are replaced by the copy.
        viejo = os.path.join(self.dir, "viejo.db")
        with open(viejo, "w") as f:
            f.write("antes")
        self.assertIsNone(self.ok("respaldar_db", {"destino": viejo}))
        con = sqlite3.connect(viejo)
        self.assertEqual(con.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
        con.close()
        self.assertEqual(self.restos(), [])

    def test_respaldo_que_falla_a_medias_no_deja_restos(self):
        # Enough rows that the copy is larger than the file-size limit set below.
        lista = os.path.join(self.dir, "lista.csv")
        with open(lista, "w") as f:
            f.write("RFC,Situacion\n")
            for i in range(20000):
                f.write(f"AAA{i:06d}AA{i % 10},Definitivo con un texto que ocupa lugar\n")
        self.ok("importar_lista_negra", {"tipo": "69-B", "csvPath": lista})
        os.remove(lista)

        def limitar():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (256 * 1024, 256 * 1024))

        destino = os.path.join(self.dir, "r.db")
        r = self.invocar_con_limite("respaldar_db", {"destino": destino}, 60, preexec_fn=limitar)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertTrue(r.stdout.startswith('"Error al respaldar: '), r.stdout)
        self.assertFalse(os.path.exists(destino))
        self.assertEqual(self.restos(), [])
        self.assertEqual(self.sql("PRAGMA integrity_check"), [("ok",)])
        self.assertEqual(self.sql("SELECT COUNT(*) FROM lista_negra"), [(20000,)])


if __name__ == "__main__":
    unittest.main()
