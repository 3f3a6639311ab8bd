"""Helpers shared by the black-box suites: run build/corvan-invoke in a data directory of its own."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

INVOKE = os.environ.get("CORVAN_INVOKE", os.path.join(os.path.dirname(__file__), "../../build/corvan-invoke"))
FIXTURES = os.environ.get("CORVAN_FIXTURES", os.path.join(os.path.dirname(__file__), "../../../shared/fixtures"))


class Resultado:
    def __init__(self, proc):
        self.codigo = proc.returncode
        self.salida = proc.stdout
        self.error = proc.stderr

    @property
    def valor(self):
        return json.loads(self.salida)


class CasoCorvan(unittest.TestCase):
    """Each test gets a fresh XDG_DATA_HOME, so a fresh corvan.db."""

    def setUp(self):
        self.xdg = tempfile.mkdtemp(prefix="corvan-bb-")
        self.addCleanup(shutil.rmtree, self.xdg, ignore_errors=True)
        self.entorno = dict(os.environ, XDG_DATA_HOME=self.xdg)

    @property
    def dir_datos(self):
        return os.path.join(self.xdg, "com.corvan.app")

    @property
    def ruta_db(self):
        return os.path.join(self.dir_datos, "corvan.db")

    def invocar(self, comando, args=None, entrada=None, **extra_env):
        cmd = [INVOKE, comando]
        if args is not None:
            cmd.append(args if isinstance(args, str) else json.dumps(args, ensure_ascii=False))
        env = dict(self.entorno, **extra_env)
        proc = subprocess.run(cmd, input=entrada, capture_output=True, text=True, env=env, timeout=300)
        return Resultado(proc)

    def ok(self, comando, args=None, **extra_env):
        r = self.invocar(comando, args, **extra_env)
        self.assertEqual(r.codigo, 0, f"{comando}: {r.salida} {r.error}")
        return r.valor

    def falla(self, comando, args=None, **extra_env):
        r = self.invocar(comando, args, **extra_env)
        self.assertEqual(r.codigo, 1, f"{comando}: {r.salida} {r.error}")
        return r.valor

    def carpeta_sin_escritura(self):
        """A folder nobody may write into, and how to run the harness so that holds: root writes
        anywhere, so then it runs as nobody, with a data folder of its own. (data folder, folder,
        command prefix); skips the test where root cannot become nobody."""
        base = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, base, ignore_errors=True)
        os.chmod(base, 0o777)
        carpeta = os.path.join(base, "ro")
        os.mkdir(carpeta)
        os.chmod(carpeta, 0o555)
        prefijo = []
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                self.skipTest("root writes into a read-only folder and setpriv is missing")
            prefijo = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        return base, carpeta, prefijo

    def retener(self, ruta):
        """A second process holding the lock of `ruta`, as a live writer holds its temporary file,
        until the test ends."""
        dueno = subprocess.Popen([sys.executable, "-c",
                                  "import fcntl, sys, time\n"
                                  "f = open(sys.argv[1], 'rb')\n"
                                  "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                  "print('listo', flush=True)\n"
                                  "time.sleep(600)\n", ruta], stdout=subprocess.PIPE, text=True)
        self.addCleanup(dueno.stdout.close)
        self.addCleanup(dueno.wait)
        self.addCleanup(dueno.kill)
        self.assertEqual(dueno.stdout.readline().strip(), "listo")
        return dueno

    def matar_a_medias(self, comando, args, entorno, escrito, limpiar=None):
        """Runs `comando` and kills it (SIGKILL) once `escrito(pid)` says it has written more than
        4 MB, trying up to five times (`limpiar` between tries); whether one was killed half-way."""
        for _ in range(5):
            proc = subprocess.Popen([INVOKE, comando, json.dumps(args)], env=entorno,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            fin = time.monotonic() + 60
            while proc.poll() is None and time.monotonic() < fin:
                if escrito(proc.pid) > 4 << 20:
                    proc.send_signal(signal.SIGKILL)
                    break
                time.sleep(0.002)
            if proc.wait() == -signal.SIGKILL:
                return True
            if limpiar:
                limpiar()
        return False

    def sql(self, sentencia, parametros=()):
        import sqlite3
        con = sqlite3.connect(self.ruta_db)
        try:
            filas = con.execute(sentencia, parametros).fetchall()
            con.commit()
            return filas
        finally:
            con.close()
