"""scripts/build-dir on a small checkout: a build folder configured elsewhere (the checkout moved or
was copied with its build folders) is configured afresh by CMake instead of refused; one configured
in place is left alone."""
import os
import shutil
import subprocess
import tempfile
import unittest

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CMAKE = shutil.which("cmake") or "cmake"
PROYECTO = "cmake_minimum_required(VERSION 3.25)\nproject(pequeno NONE)\n"


class CarpetaDeBuild(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="corvan-build-dir-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def checkout(self, nombre):
        """A checkout with only the script and a project CMake configures in a blink."""
        raiz = os.path.join(self.tmp, nombre)
        os.makedirs(os.path.join(raiz, "scripts"))
        shutil.copy2(os.path.join(RAIZ, "scripts", "build-dir"), os.path.join(raiz, "scripts"))
        with open(os.path.join(raiz, "CMakeLists.txt"), "w") as f:
            f.write(PROYECTO)
        return raiz

    def configurar(self, raiz, carpeta):
        return subprocess.run([CMAKE, "-S", ".", "-B", carpeta], cwd=raiz, capture_output=True, text=True)

    def preparar(self, raiz, carpeta):
        r = subprocess.run(["bash", os.path.join(raiz, "scripts", "build-dir"), carpeta],
                           cwd=self.tmp, capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stderr

    def cache(self, raiz, carpeta):
        with open(os.path.join(raiz, carpeta, "CMakeCache.txt")) as f:
            return f.read()

    def test_carpetas_movidas_o_copiadas(self):
        casos = [
            # how the checkout got where it is, the build folder
            ("movido", "build"),
            ("copiado", "build"),
            ("movido", "build/paquete"),
        ]
        for como, carpeta in casos:
            with self.subTest(como=como, carpeta=carpeta):
                origen = self.checkout(f"origen-{como}-{carpeta.replace('/', '-')}")
                r = self.configurar(origen, carpeta)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(os.path.join(origen, carpeta, "corvan_1.0_amd64.deb"), "w") as f:
                    f.write("lo ya construido")
                destino = origen.replace("origen-", "destino-")
                if como == "movido":
                    shutil.move(origen, destino)
                else:
                    shutil.copytree(origen, destino, symlinks=True)
                # Without the script, CMake refuses the folder: what the script is there for.
                r = self.configurar(destino, carpeta)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn("CMakeCache.txt", r.stderr)

                aviso = self.preparar(destino, carpeta)
                self.assertIn(carpeta, aviso)
                self.assertFalse(os.path.exists(os.path.join(destino, carpeta, "CMakeCache.txt")))
                self.assertFalse(os.path.exists(os.path.join(destino, carpeta, "CMakeFiles")))
                # What else the folder holds stays.
                self.assertTrue(os.path.exists(os.path.join(destino, carpeta, "corvan_1.0_amd64.deb")))
                r = self.configurar(destino, carpeta)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(f"CMAKE_HOME_DIRECTORY:INTERNAL={os.path.realpath(destino)}\n",
                              self.cache(destino, carpeta))
                if como == "copiado":
                    # The original checkout's folder is its own still.
                    self.assertEqual(self.preparar(origen, carpeta), "")
                    self.assertEqual(self.configurar(origen, carpeta).returncode, 0)

    def test_carpeta_en_su_sitio_o_sin_configurar(self):
        raiz = self.checkout("propio")
        # No folder, and a folder without a cache: nothing to do.
        self.assertEqual(self.preparar(raiz, "build"), "")
        os.makedirs(os.path.join(raiz, "build"))
        self.assertEqual(self.preparar(raiz, "build"), "")
        self.assertEqual(self.configurar(raiz, "build").returncode, 0)
        antes = os.stat(os.path.join(raiz, "build", "CMakeCache.txt")).st_mtime_ns
        # Reached through a symbolic link, the folder is still the one it was configured in.
        enlace = os.path.join(self.tmp, "enlace")
        os.symlink(raiz, enlace)
        for r in (raiz, enlace):
            self.assertEqual(self.preparar(r, "build"), "")
        self.assertEqual(os.stat(os.path.join(raiz, "build", "CMakeCache.txt")).st_mtime_ns, antes)
        self.assertTrue(os.path.isdir(os.path.join(raiz, "build", "CMakeFiles")))


if __name__ == "__main__":
    unittest.main()
