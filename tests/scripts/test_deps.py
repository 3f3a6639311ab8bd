"""What each README command asks apt for, on a machine that has nothing yet: scripts/run only what
building and opening the window takes, no test tool among it; scripts/package that and what CPack's
Debian generator runs; scripts/test everything, the test tools included. And on a machine where only
scripts/run ran before, scripts/package asks for the packaging tools alone. apt-get, dpkg-query and
sudo are stand-ins on PATH that record the request; nothing is installed and nothing is built."""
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
# What CPack's Debian generator and the release build's flags need beyond the window's build.
SOLO_PAQUETE = {"file", "dpkg-dev"}
# The programs scripts/package and CPack's Debian generator run, each of which must come from a
# package scripts/package asks for (looked up in this machine's own package database).
PROGRAMAS_DEL_PAQUETE = ("file", "dpkg-shlibdeps", "dpkg-buildflags", "cpack", "rsvg-convert")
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
        # Installed: what this file lists, one package a line (nothing unless a test writes it).
        self.instalados = os.path.join(self.tmp, "instalados.txt")
        ejecutable(os.path.join(falsos, "dpkg-query"),
                   f'#!/bin/sh\nfor p; do :; done\n'
                   f'grep -qx "$p" "{self.instalados}" 2>/dev/null || exit 1\n'
                   f"printf 'install ok installed'\n")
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
            # command, asks for the packaging tools, asks for the test tools, ends well here
            # (scripts/package goes on to a release build this small checkout cannot make; its
            # request to apt comes first)
            (["scripts/run"], False, False, True),
            (["scripts/package"], True, False, False),
            (["scripts/deps"], False, False, True),
            (["scripts/deps", "paquete"], True, False, True),
            (["scripts/deps", "pruebas"], True, True, True),
        ]
        for orden, con_paquete, con_pruebas, termina in casos:
            with self.subTest(orden=" ".join(orden)):
                r, pedidos = self.pedidos(*orden)
                if termina:
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertLessEqual(PARA_LA_VENTANA, pedidos)
                for grupo, pedido in ((SOLO_PAQUETE, con_paquete), (SOLO_PRUEBAS, con_pruebas)):
                    if pedido:
                        self.assertLessEqual(grupo, pedidos)
                    else:
                        self.assertEqual(pedidos & grupo, set())

    def test_paquete_despues_de_run(self):
        """A machine where only scripts/run ran: scripts/package asks for what building the package
        adds and nothing else (CPack stops with "file utility is not available" without it)."""
        _, de_run = self.pedidos("scripts/run")
        with open(self.instalados, "w") as f:
            f.write("".join(p + "\n" for p in de_run))
        _, de_package = self.pedidos("scripts/package")
        self.assertEqual(de_package, SOLO_PAQUETE)
        # Once those are in too, nothing is asked for again.
        with open(self.instalados, "a") as f:
            f.write("".join(p + "\n" for p in de_package))
        self.assertEqual(self.pedidos("scripts/package")[1], set())

    def test_los_programas_del_paquete_vienen_de_lo_pedido(self):
        _, pedidos = self.pedidos("scripts/package")
        for programa in PROGRAMAS_DEL_PAQUETE:
            with self.subTest(programa=programa):
                ruta = shutil.which(programa)
                if ruta is None:
                    self.skipTest(f"{programa} is not installed here to say which package brings it")
                # Debian 12's package database names /usr/bin even where /bin leads to the same file.
                candidatas = [ruta, "/usr" + ruta] if not ruta.startswith("/usr/") else [ruta]
                r = subprocess.run(["dpkg-query", "-S", *candidatas], capture_output=True, text=True)
                duenos = {l.split(":", 1)[0].split(",")[0].strip() for l in r.stdout.splitlines() if ":" in l}
                self.assertTrue(duenos, f"no package owns {ruta}: {r.stderr}")
                self.assertTrue(duenos & pedidos, f"{programa} comes from {duenos}, not asked for")

    def test_argumento_desconocido(self):
        r, pedidos = self.pedidos("scripts/deps", "prueba")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("uso: scripts/deps [paquete|pruebas]", r.stderr)
        self.assertEqual(pedidos, set())


if __name__ == "__main__":
    unittest.main()
