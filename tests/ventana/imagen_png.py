"""Reads the window's screenshots (8-bit PNG, as WebKitWebDriver writes them) into rows of RGB
pixels, and measures contrast the way WCAG 2 defines it. Python's standard library only."""
import struct
import zlib

FIRMA = b"\x89PNG\r\n\x1a\n"
CANALES = {0: 1, 2: 3, 4: 2, 6: 4}  # grey, RGB, grey+alpha, RGBA


class Imagen:
    def __init__(self, ancho, alto, filas):
        self.ancho = ancho
        self.alto = alto
        self.filas = filas  # alto lists of ancho (r, g, b) tuples

    def recorte(self, x0, y0, x1, y1):
        """The pixels of the box, clipped to the image, row by row."""
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.ancho, int(x1)), min(self.alto, int(y1))
        return [fila[x0:x1] for fila in self.filas[y0:y1]]


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decodificar_png(datos):
    """(width, height, bytes per pixel, rows of unfiltered bytes) of an 8-bit non-interlaced PNG."""
    if not datos.startswith(FIRMA):
        raise ValueError("no es un PNG")
    pos = len(FIRMA)
    idat = bytearray()
    cabecera = None
    while pos < len(datos):
        largo, tipo = struct.unpack(">I4s", datos[pos:pos + 8])
        cuerpo = datos[pos + 8:pos + 8 + largo]
        pos += 12 + largo
        if tipo == b"IHDR":
            cabecera = struct.unpack(">IIBBBBB", cuerpo)
        elif tipo == b"IDAT":
            idat += cuerpo
        elif tipo == b"IEND":
            break
    ancho, alto, bits, color, _, _, entrelazado = cabecera
    if bits != 8 or color not in CANALES or entrelazado:
        raise ValueError(f"PNG no admitido: {bits} bits, color {color}, entrelazado {entrelazado}")
    bpp = CANALES[color]
    crudo = zlib.decompress(bytes(idat))
    paso = ancho * bpp
    previa = bytearray(paso)
    lineas = []
    i = 0
    for _ in range(alto):
        filtro = crudo[i]
        linea = bytearray(crudo[i + 1:i + 1 + paso])
        i += 1 + paso
        if filtro == 1:
            for x in range(bpp, paso):
                linea[x] = (linea[x] + linea[x - bpp]) & 0xFF
        elif filtro == 2:
            for x in range(paso):
                linea[x] = (linea[x] + previa[x]) & 0xFF
        elif filtro == 3:
            for x in range(paso):
                izq = linea[x - bpp] if x >= bpp else 0
                linea[x] = (linea[x] + ((izq + previa[x]) >> 1)) & 0xFF
        elif filtro == 4:
            for x in range(paso):
                izq = linea[x - bpp] if x >= bpp else 0
                diag = previa[x - bpp] if x >= bpp else 0
                linea[x] = (linea[x] + _paeth(izq, previa[x], diag)) & 0xFF
        elif filtro != 0:
            raise ValueError(f"filtro PNG {filtro}")
        lineas.append(bytes(linea))
        previa = linea
    return ancho, alto, bpp, lineas


def leer_png(datos):
    ancho, alto, bpp, lineas = decodificar_png(datos)
    if bpp >= 3:
        filas = [[tuple(linea[x:x + 3]) for x in range(0, len(linea), bpp)] for linea in lineas]
    else:
        filas = [[(linea[x],) * 3 for x in range(0, len(linea), bpp)] for linea in lineas]
    return Imagen(ancho, alto, filas)


def _lineal(c):
    c /= 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def luminancia(rgb):
    r, g, b = (_lineal(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contraste(a, b):
    la, lb = luminancia(a), luminancia(b)
    if la < lb:
        la, lb = lb, la
    return (la + 0.05) / (lb + 0.05)


def contraste_de_texto(anillo, contenido):
    """The contrast a control's text shows against its own background, from its pixels.

    `anillo` holds pixels of the control's own background (its padding, inside the border);
    `contenido` those of its content box, where the text is drawn. The background is the most
    common colour of the ring. The text's colour is read from the content pixels that stand out
    from that background: anti-aliasing gives a text many in-between pixels, so the figure is the
    contrast reached by the strongest tenth of them (the cores of the strokes), which is the
    colour the text is drawn in. Returns (ratio, background, text colour), or None when nothing
    is drawn in the content box."""
    cuenta = {}
    for p in anillo:
        cuenta[p] = cuenta.get(p, 0) + 1
    if not cuenta:
        return None
    fondo = max(cuenta, key=cuenta.get)
    luz_fondo = luminancia(fondo)
    marcados = []
    for p in contenido:
        lp = luminancia(p)
        c = (max(lp, luz_fondo) + 0.05) / (min(lp, luz_fondo) + 0.05)
        if c > 1.05:
            marcados.append((c, p))
    if len(marcados) < 4:
        return None
    marcados.sort()
    c, color = marcados[int(len(marcados) * 0.9)]
    return c, fondo, color
