"""Which rooms of src/ may include which.

The commands are the top: they read a call's arguments and answer it. Below them the workbooks
(libro/) and, below both, the report statements and their row readers (consultas/). A room
that includes one above it ties the two together again, and the next change to either has to
be made in both; the compiler does not mind, so this check does.
"""

import os
import re
import unittest

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src")

# room -> the rooms that may include its headers ("" is src/ itself: start-up and dispatcher).
QUIEN_PUEDE_INCLUIR = {
    "commands": {"commands", ""},
    "libro": {"libro", "commands"},
    "consultas": {"consultas", "commands", "libro"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"', re.MULTILINE)


def includes_por_sala():
    """(room of the file, file, room included) for every quoted include of a room's header."""
    for raiz, _, archivos in os.walk(SRC):
        sala = os.path.relpath(raiz, SRC).split(os.sep)[0]
        sala = "" if sala == "." else sala
        for nombre in sorted(archivos):
            if not nombre.endswith((".h", ".cpp", ".inc")):
                continue
            ruta = os.path.join(raiz, nombre)
            with open(ruta, encoding="utf-8") as f:
                texto = f.read()
            for m in INCLUDE.finditer(texto):
                yield sala, os.path.relpath(ruta, SRC), m.group(1)


class Salas(unittest.TestCase):
    def test_ninguna_sala_incluye_a_una_de_arriba(self):
        fuera = [
            f"src/{archivo} includes {incluida}/"
            for sala, archivo, incluida in includes_por_sala()
            if incluida in QUIEN_PUEDE_INCLUIR and sala not in QUIEN_PUEDE_INCLUIR[incluida]
        ]
        self.assertEqual(fuera, [])

    def test_la_lectura_ve_los_includes_que_hay(self):
        # If the scan missed includes (a moved src/, a changed style), the check above would pass
        # on nothing: the uses that must be there have to be seen.
        vistos = {(sala, incluida) for sala, _, incluida in includes_por_sala()}
        for par in [("commands", "libro"), ("commands", "consultas"), ("libro", "consultas"), ("", "commands")]:
            self.assertIn(par, vistos)


if __name__ == "__main__":
    unittest.main()
