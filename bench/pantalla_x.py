"""What the X screen shows, read back from the X server, to time when a change reaches the screen.

The page's own clock (a requestAnimationFrame after the change) says when WebKit has laid out and
painted into its buffer; the screen is later, when the web process's frame has been composited and
the window has drawn it. A `Vigia` reads a rectangle of the root window every few milliseconds and
keeps a digest of its pixels with the wall-clock time: the moment the rectangle first shows what it
shows once everything has settled is the moment the change was on screen."""
import ctypes
import ctypes.util
import hashlib
import struct
import threading
import time
import zlib


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


_ZPIXMAP = 2
_TODOS_LOS_PLANOS = 0xFFFFFFFF

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.POINTER(_XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class Vigia:
    """Reads the rectangle (x, y, ancho, alto) of the screen on its own thread until `parar`, and
    keeps, for every reading that differs from the one before, a digest of each band of `banda`
    lines: afterwards any run of lines (a table's rows, a drawer) can be followed on its own."""

    def __init__(self, x, y, ancho, alto, banda=8, cada=0.004):
        self.rect = (x, y, ancho, alto)
        self.banda = banda
        self.cada = cada
        self.muestras = []  # (time.time(), digests of the bands)
        self._seguir = True
        self._hilo = threading.Thread(target=self._leer, daemon=True)
        self._hilo.start()

    def _leer(self):
        d = _x11.XOpenDisplay(None)
        if not d:
            raise RuntimeError("no X display")
        raiz = _x11.XDefaultRootWindow(d)
        x, y, ancho, alto = self.rect
        try:
            while self._seguir:
                t = time.time()
                img = _x11.XGetImage(d, raiz, x, y, ancho, alto, _TODOS_LOS_PLANOS, _ZPIXMAP)
                if img:
                    linea = img.contents.bytes_per_line
                    datos = ctypes.string_at(img.contents.data, linea * alto)
                    _x11.XDestroyImage(img)
                    paso = linea * self.banda
                    bandas = tuple(hashlib.blake2b(datos[i:i + paso], digest_size=8).digest()
                                   for i in range(0, len(datos), paso))
                    if not self.muestras or self.muestras[-1][1] != bandas:
                        self.muestras.append((t, bandas))
                time.sleep(self.cada)
        finally:
            _x11.XCloseDisplay(d)

    def parar(self):
        if self._seguir:
            self._seguir = False
            self._hilo.join()
        return self.muestras

    def ultimo_cambio(self):
        return self.muestras[-1][0] if self.muestras else None

    def lineas(self, desde, hasta, despues):
        """For the lines [desde, hasta) of the rectangle, after the wall-clock time `despues`: when
        they first changed and when they first showed what they show at the last reading."""
        b0, b1 = desde // self.banda, max(desde // self.banda + 1, -(-hasta // self.banda))
        vistas = [(t, m[b0:b1]) for t, m in self.muestras]
        final = vistas[-1][1]
        antes = [v for t, v in vistas if t <= despues]
        inicial = antes[-1] if antes else vistas[0][1]
        cambio = next((t for t, v in vistas if t > despues and v != inicial), None)
        asentado = None
        for t, v in reversed(vistas):
            if v != final:
                break
            asentado = t
        return cambio, asentado


def guardar_png(ruta, x, y, ancho, alto):
    """Writes the rectangle of the screen as it is now to a PNG file (to look at what the window shows)."""
    d = _x11.XOpenDisplay(None)
    if not d:
        raise RuntimeError("no X display")
    try:
        img = _x11.XGetImage(d, _x11.XDefaultRootWindow(d), x, y, ancho, alto, _TODOS_LOS_PLANOS, _ZPIXMAP)
        linea = img.contents.bytes_per_line
        datos = ctypes.string_at(img.contents.data, linea * alto)
        _x11.XDestroyImage(img)
    finally:
        _x11.XCloseDisplay(d)
    # 32-bit BGRX pixels to RGB rows, each behind PNG's filter byte.
    crudo = bytearray()
    for f in range(alto):
        fila = datos[f * linea:f * linea + ancho * 4]
        rgb = bytearray(ancho * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = fila[2::4], fila[1::4], fila[0::4]
        crudo += b"\0" + rgb

    def trozo(tipo, cuerpo):
        return struct.pack(">I", len(cuerpo)) + tipo + cuerpo + struct.pack(">I", zlib.crc32(tipo + cuerpo))

    with open(ruta, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + trozo(b"IHDR", struct.pack(">IIBBBBB", ancho, alto, 8, 2, 0, 0, 0))
                + trozo(b"IDAT", zlib.compress(bytes(crudo), 6)) + trozo(b"IEND", b""))
