"""What each README command asks apt for, on a machine that has nothing yet: scripts/run (and
scripts/package) only what building and opening the window takes, no test tool among it;
scripts/test everything, the test tools included. apt-get, dpkg-query and sudo are stand-ins on
PATH that record the request; nothing is installed and nothing is built."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# Packages that only the tests, benchmarks, fuzz runs and package checks use.
SOLO_PRUEBAS = {
    "libgtest-dev", "libgmock-dev", "libbenchmark-dev", "clang", "clang-16", "llvm",
    "libclang-rt-14-dev", "libclang-rt-16-dev", "chromium", "webkit2gtk-driver", "xvfb", "xauth",
    "dbus-x11", "x11-utils", "xdotool", "lintian", "appstream", "desktop-file-utils",
    "libreoffice-calc-nogui", "python3-openpyxl", "libxml2-utils",
}
# What the window cannot be built without.
PARA_LA_VENTANA = {
    "build-essential", "cmake", "ninja-build", "pkg-config", "libwebkit2gtk-4.1-dev", "libgtk-3-dev",
    "libsqlite3-dev", "libssl-dev", "libcurl4-openssl-dev", "libxlsxwriter-dev", "librsvg2-bin",
}

def ejecutable(ruta, texto):
    with open(ruta, "w") as f:
        f.write(texto)
    os.chmod(ruta, os.stat(ruta).st_mode | stat.S_IXUSR)


class Deps(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="corvan-deps-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.raiz = os.path.join(self.tmp, "checkout")
        scripts = os.path.join(self.raiz, "scripts")
        os.makedirs(scripts)
        for nombre in ("run", "deps", "package"):
            shutil.copy2(os.path.join(RAIZ, "scripts", nombre), scripts)
        # Everything after the installation ends here: the request is what is looked at.
        for nombre in ("build", "build-ui", "build-dir"):
            ejecutable(os.path.join(scripts, nombre), "#!/usr/bin/env bash\nexit 0\n")
        os.makedirs(os.path.join(self.raiz, "build"))
        ejecutable(os.path.join(self.raiz, "build", "corvan"), "#!/bin/sh\nexit 0\n")
        self.pedido = os.path.join(self.tmp, "apt-get.txt")
        falsos = os.path.join(self.tmp, "bin")
        os.makedirs(falsos)
        ejecutable(os.path.join(falsos, "dpkg-query"), "#!/bin/sh\nexit 1\n")
        ejecutable(os.path.join(falsos, "apt-get"), f'#!/bin/sh\necho "$@" >> "{self.pedido}"\n')
        ejecutable(os.path.join(falsos, "sudo"), '#!/bin/sh\nexec "$@"\n')
        self.env = dict(os.environ, PATH=falsos + os.pathsep + os.environ.get("PATH", ""))

    def pedidos(self, *orden):
        r = subprocess.run(["bash", *orden], cwd=self.raiz, env=self.env, capture_output=True, text=True,
                           timeout=120)
        instalar = []
        if os.path.exists(self.pedido):
            with open(self.pedido) as f:
                for linea in f:
                    partes = linea.split()
                    if "install" in partes:
                        instalar += [p for p in partes[partes.index("install") + 1:] if not p.startswith("-")]
            os.remove(self.pedido)
        return r, set(instalar)

    def test_cada_orden_pide_lo_suyo(self):
        casos = [
            # command, asks for the test tools, ends well here (scripts/package goes on to a release
            # build this small checkout cannot make; its request to apt comes first)
            (["scripts/run"], False, True),
            (["scripts/package"], False, False),
            (["scripts/deps"], False, True),
            (["scripts/deps", "pruebas"], True, True),
        ]
        for orden, con_pruebas, termina in casos:
            with self.subTest(orden=" ".join(orden)):
                r, pedidos = self.pedidos(*orden)
                if termina:
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertLessEqual(PARA_LA_VENTANA, pedidos)
                if con_pruebas:
                    self.assertLessEqual(SOLO_PRUEBAS, pedidos)
                else:
                    self.assertEqual(pedidos & SOLO_PRUEBAS, set())

    def test_argumento_desconocido(self):
        r, pedidos = self.pedidos("scripts/deps", "prueba")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("uso: scripts/deps", r.stderr)
        self.assertEqual(pedidos, set())


if __name__ == "__main__":
    unittest.main()
