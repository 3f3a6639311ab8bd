"""scripts/run builds the window and nothing else before it starts it: on a small checkout with the
real build scripts, the window's executable is built and started with the arguments given while a
test and a benchmark target stay unbuilt (scripts/build with no target still builds them, as
scripts/test needs); and in this checkout's own build tree the window's target needs no object of a
test, benchmark or fuzz target."""
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
NINJA = shutil.which("ninja") or "ninja"
SCRIPTS = ("run", "build", "build-dir", "build-ui")

PROYECTO = """cmake_minimum_required(VERSION 3.25)
project(pequeno C)
add_executable(corvan ventana.c)
add_executable(test_algo prueba.c)
add_executable(bench_algo prueba.c)
"""
VENTANA = """#include <stdio.h>
int main(int argc, char** argv) {
    printf("ventana abierta con");
    for (int i = 1; i < argc; ++i) printf(" [%s]", argv[i]);
    printf("\\n");
    return 0;
}
"""
PRUEBA = "int main(void) { return 0; }\n"


class ScriptRun(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="corvan-run-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def checkout(self):
        """The build scripts as they are, a project with a window, a test and a benchmark target, and a
        scripts/deps that installs nothing (the packages are there already; this test never asks apt)."""
        raiz = os.path.join(self.tmp, "checkout")
        os.makedirs(os.path.join(raiz, "scripts"))
        for nombre in SCRIPTS:
            shutil.copy2(os.path.join(RAIZ, "scripts", nombre), os.path.join(raiz, "scripts"))
        deps = os.path.join(raiz, "scripts", "deps")
        with open(deps, "w") as f:
            f.write("#!/usr/bin/env bash\nexit 0\n")
        os.chmod(deps, os.stat(deps).st_mode | stat.S_IXUSR)
        for nombre, texto in (("CMakeLists.txt", PROYECTO), ("ventana.c", VENTANA), ("prueba.c", PRUEBA)):
            with open(os.path.join(raiz, nombre), "w") as f:
                f.write(texto)
        return raiz

    def test_run_construye_solo_la_ventana(self):
        raiz = self.checkout()
        build = os.path.join(raiz, "build")
        casos = [
            # script, its arguments, what is built afterwards, what its output says
            ("run", ["--uno", "dos tres"], {"corvan"}, "ventana abierta con [--uno] [dos tres]"),
            ("build", [], {"corvan", "test_algo", "bench_algo"}, None),
        ]
        for script, args, construidos, salida in casos:
            with self.subTest(script=script):
                r = subprocess.run(["bash", os.path.join(raiz, "scripts", script), *args], cwd=self.tmp,
                                   capture_output=True, text=True, timeout=240)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                if salida is not None:
                    self.assertEqual(r.stdout.strip().splitlines()[-1], salida)
                hechos = {n for n in ("corvan", "test_algo", "bench_algo") if os.path.isfile(os.path.join(build, n))}
                self.assertEqual(hechos, construidos)

    def test_la_ventana_no_necesita_pruebas(self):
        build = os.environ.get("CORVAN_BUILD_DIR")
        if not build or not os.path.isfile(os.path.join(build, "build.ninja")):
            self.skipTest("no Ninja build tree of this checkout (CTest names it in CORVAN_BUILD_DIR)")
        r = subprocess.run([NINJA, "-C", build, "-t", "inputs", "corvan"], capture_output=True, text=True, timeout=60)
        if r.returncode != 0 and "unknown target" in r.stderr:
            self.skipTest("the build tree has no window (configured without the desktop)")
        self.assertEqual(r.returncode, 0, r.stderr)
        # CMake puts each target's objects under its own "NAME.dir" folder.
        objetivos = {m.group(1) for m in re.finditer(r"CMakeFiles/([^/]+)\.dir/", r.stdout)}
        self.assertIn("corvan_core", objetivos)
        self.assertIn("corvan", objetivos)
        ajenos = {o for o in objetivos if re.match(r"(test|bench|fuzz)_", o)}
        self.assertEqual(ajenos, set())


if __name__ == "__main__":
    unittest.main()
