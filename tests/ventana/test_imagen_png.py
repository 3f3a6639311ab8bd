"""The screenshot reader and the contrast measure of the real-window suite, on images made here."""
import struct
import unittest
import zlib

from imagen_png import contraste, contraste_de_texto, leer_png


def png(filas, filtro):
    """An 8-bit RGB PNG of `filas` (lists of (r, g, b)), every row stored with the given filter."""
    crudo = bytearray()
    previa = bytes(len(filas[0]) * 3)
    for fila in filas:
        linea = bytes(c for p in fila for c in p)
        salida = bytearray(len(linea))
        for x, v in enumerate(linea):
            izq = linea[x - 3] if x >= 3 else 0
            arriba = previa[x]
            diag = previa[x - 3] if x >= 3 else 0
            if filtro == 0:
                pred = 0
            elif filtro == 1:
                pred = izq
            elif filtro == 2:
                pred = arriba
            elif filtro == 3:
                pred = (izq + arriba) >> 1
            else:
                p = izq + arriba - diag
                pa, pb, pc = abs(p - izq), abs(p - arriba), abs(p - diag)
                pred = izq if pa <= pb and pa <= pc else arriba if pb <= pc else diag
            salida[x] = (v - pred) & 0xFF
        crudo += bytes([filtro]) + salida
        previa = linea

    def trozo(tipo, datos):
        return struct.pack(">I", len(datos)) + tipo + datos + struct.pack(">I", zlib.crc32(tipo + datos))
    cabecera = struct.pack(">IIBBBBB", len(filas[0]), len(filas), 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + trozo(b"IHDR", cabecera) + trozo(b"IDAT", zlib.compress(bytes(crudo))) + trozo(b"IEND", b"")


class LecturaPng(unittest.TestCase):
    def test_cada_filtro_da_los_mismos_pixeles(self):
        filas = [[((x * 37 + y * 11) % 256, (x * y) % 256, (255 - x * 7) % 256) for x in range(9)] for y in range(5)]
        for filtro in range(5):
            with self.subTest(filtro=filtro):
                img = leer_png(png(filas, filtro))
                self.assertEqual((img.ancho, img.alto), (9, 5))
                self.assertEqual(img.filas, [[tuple(p) for p in f] for f in filas])
                self.assertEqual(img.recorte(7, 3, 20, 20), [f[7:] for f in filas[3:]])

    def test_rechaza_lo_que_no_lee(self):
        with self.assertRaises(ValueError):
            leer_png(b"GIF89a")


class Contraste(unittest.TestCase):
    def test_extremos_de_wcag(self):
        self.assertAlmostEqual(contraste((0, 0, 0), (255, 255, 255)), 21.0, places=2)
        self.assertAlmostEqual(contraste((119, 119, 119), (255, 255, 255)), 4.48, places=2)

    def texto(self, color, fondo):
        # A 40x12 box of background with an anti-aliased stroke of the text's colour.
        def mezcla(a):
            return tuple(round(f + (c - f) * a) for c, f in zip(color, fondo))
        contenido = [fondo] * 300 + [mezcla(0.3)] * 40 + [mezcla(0.7)] * 40 + [color] * 60
        return contraste_de_texto([fondo] * 200, contenido)

    def test_texto_legible_e_ilegible(self):
        casos = [
            ((241, 245, 249), (29, 41, 61), True),    # the page's light text on its slate panels
            ((241, 245, 249), (221, 221, 221), False),  # the same text on a desktop theme's light grey
            ((150, 197, 32), (255, 255, 255), False),
        ]
        for color, fondo, legible in casos:
            with self.subTest(color=color, fondo=fondo):
                razon, medido_fondo, medido_color = self.texto(color, fondo)
                self.assertEqual(medido_fondo, fondo)
                self.assertEqual(medido_color, color)
                self.assertEqual(razon >= 4.5, legible, razon)

    def test_nada_dibujado(self):
        self.assertIsNone(contraste_de_texto([(30, 41, 59)] * 50, [(30, 41, 59)] * 50))


if __name__ == "__main__":
    unittest.main()
