"""The Debian package as a user gets it: its fields and files, its manual page, lintian, the
desktop-entry and AppStream validators, and (as root) the installed package: its files in place,
`man corvan`, its window with its WM class and icon, and its program deaf to the switches the tests
use to choose whom it trusts. The package is removed again at the end."""
import fnmatch
import gzip
import json
import os
import re
import select
import shutil
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import unittest

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(RAIZ, "tests", "ventana"))

from imagen_png import decodificar_png  # noqa: E402
from test_actualizacion import DEB as DEB_FALSO, MontajeActualizacion  # noqa: E402
from ventana_corvan import HOST_ACTUALIZACIONES, puerto_libre  # noqa: E402

DEB = os.environ.get("CORVAN_DEB", os.path.join(RAIZ, "build", "corvan_1.3.1_amd64.deb"))
# The release build the package was made from (scripts/package).
BUILD_PAQUETE = os.path.join(RAIZ, "build", "paquete")
EMPAQUE = os.path.join(RAIZ, "empaque")
ID = "com.corvan.app"
ICONOS = {f"./usr/share/icons/hicolor/{n}x{n}/apps/{ID}.png": n for n in (32, 128, 256)}
ARCHIVOS = {
    "./usr/bin/corvan": "-rwxr-xr-x",
    f"./usr/share/applications/{ID}.desktop": "-rw-r--r--",
    f"./usr/share/metainfo/{ID}.metainfo.xml": "-rw-r--r--",
    f"./usr/share/icons/hicolor/scalable/apps/{ID}.svg": "-rw-r--r--",
    "./usr/share/doc/corvan/copyright": "-rw-r--r--",
    "./usr/share/doc/corvan/avisos-terceros.txt": "-rw-r--r--",
    "./usr/share/doc/corvan/changelog.gz": "-rw-r--r--",
    "./usr/share/man/man1/corvan.1.gz": "-rw-r--r--",
    **{ruta: "-rw-r--r--" for ruta in ICONOS},
}


# What the build the tests use reads to choose whom the program trusts; the release build, never.
INTERRUPTORES = ("CORVAN_CONNECT_TO", "CORVAN_CAFILE", "CORVAN_PRUEBA_CLAVE_ACTUALIZACION", "CORVAN_PRUEBA_PKEXEC")


class ProxyTunel:
    """An HTTP proxy on 127.0.0.1 that records the target of each CONNECT and tunnels every one of
    them to 127.0.0.1:`puerto`, whatever it names."""

    def __init__(self, puerto):
        self.destinos = []
        proxy = self

        class Manejador(socketserver.BaseRequestHandler):
            def handle(self):
                cabecera = b""
                while b"\r\n\r\n" not in cabecera:
                    trozo = self.request.recv(4096)
                    if not trozo:
                        return
                    cabecera += trozo
                metodo, destino, _ = cabecera.split(b"\r\n", 1)[0].decode().split(" ", 2)
                if metodo != "CONNECT":
                    self.request.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                    return
                proxy.destinos.append(destino)
                with socket.create_connection(("127.0.0.1", puerto)) as otro:
                    self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                    extremos = [self.request, otro]
                    while True:
                        listos, _, _ = select.select(extremos, [], [], 60)
                        if not listos:
                            return
                        for desde in listos:
                            datos = desde.recv(65536)
                            if not datos:
                                return
                            (otro if desde is self.request else self.request).sendall(datos)

        self.servidor = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Manejador)
        self.servidor.daemon_threads = True
        self.puerto = self.servidor.server_address[1]
        threading.Thread(target=self.servidor.serve_forever, daemon=True).start()

    def cerrar(self):
        self.servidor.shutdown()
        self.servidor.server_close()


UI = os.path.join(RAIZ, "ui")
# What the front-end build wrote from the bundle: the notices as people read them, and the same
# components as a list.
AVISOS_TEXTO = os.path.join(UI, "dist", "avisos-terceros.txt")
AVISOS_JSON = os.path.join(UI, "dist", "avisos-terceros.json")


def correr(*orden, **kw):
    return subprocess.run(list(orden), capture_output=True, text=True, **kw)


def leer_png(ruta):
    """(width, height, RGBA bytes) of an 8-bit RGBA, non-interlaced PNG."""
    with open(ruta, "rb") as f:
        ancho, alto, bpp, lineas = decodificar_png(f.read())
    assert bpp == 4, ruta
    return ancho, alto, b"".join(lineas)


def parrafos_dep5(texto):
    """The paragraphs of a machine-readable copyright file: {field: [first line, continuation...]}."""
    parrafos = []
    for bloque in re.split(r"\n\s*\n", texto.strip("\n")):
        campos, campo = {}, None
        for linea in bloque.splitlines():
            if linea.startswith((" ", "\t")):
                campos[campo].append("" if linea.strip() == "." else linea[1:])
            else:
                campo, valor = linea.split(":", 1)
                campos[campo] = [valor.strip()]
        parrafos.append(campos)
    return parrafos


def sin_espacios_finales(texto):
    return "\n".join(l.rstrip() for l in texto.strip("\n").splitlines())


def archivos_compilados(build):
    """The files from outside the checkout and the build tree that went into the executable of a
    Ninja build: the headers its objects were compiled with, as Ninja recorded them, and the
    static archives it was linked with."""
    def entradas(objetivo):
        # `ninja -t query` lists an edge's inputs (explicit, then "| implicit", "|| order-only").
        texto = correr("ninja", "-C", build, "-t", "query", objetivo, check=True).stdout
        bloque = texto.split("  input:", 1)[1].split("  outputs:", 1)[0]
        return [l.strip().lstrip("|").strip() for l in bloque.splitlines()[1:] if l.strip()]

    propio = os.path.realpath(build)
    dentro = lambda ruta: ruta.startswith((RAIZ + os.sep, propio + os.sep))  # noqa: E731
    objetos, archivos, pendientes = [], set(), ["corvan"]
    while pendientes:
        for entrada in entradas(pendientes.pop()):
            ruta = os.path.realpath(os.path.join(build, entrada))
            if entrada.endswith(".o"):
                objetos.append(entrada)
            elif entrada.endswith(".a"):
                # An archive built here holds objects of this tree; any other is compiled in whole.
                if dentro(ruta):
                    pendientes.append(entrada)
                else:
                    archivos.add(ruta)
    texto = correr("ninja", "-C", build, "-t", "deps", *objetos, check=True).stdout
    for linea in texto.splitlines():
        if linea.startswith("    "):
            ruta = os.path.realpath(os.path.join(build, linea.strip()))
            if not dentro(ruta):
                archivos.add(ruta)
    return archivos


def paquetes_de(archivos):
    """{file: the Debian package that installed it, or None}."""
    r = correr("dpkg-query", "-S", *sorted(archivos))
    duenos = dict.fromkeys(archivos)
    for linea in r.stdout.splitlines():
        paquetes, _, ruta = linea.partition(": ")
        if ruta in duenos:
            duenos[ruta] = paquetes.split(", ")[0].split(":")[0]
    return duenos


def trae_biblioteca_compartida(paquete):
    lista = correr("dpkg-query", "-L", paquete, check=True).stdout.splitlines()
    return any(re.search(r"/lib[^/]*\.so(\.[0-9.]+)?$", ruta) for ruta in lista)


def pagina_de_manual(argumentos, ancho):
    """What `man` shows in a UTF-8 locale at a terminal of the width given."""
    entorno = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "LANG", "MAN"))}
    r = correr("man", *argumentos, env=dict(entorno, LANG="C.UTF-8", MANWIDTH=str(ancho)),
               check=True)
    # Bold and underlining arrive as overstrikes when the output is not a terminal.
    return re.sub(r".\x08", "", r.stdout)


def palabras_partidas(texto):
    """The lines that end in a word broken by a hyphen (groff writes U+2010 in UTF-8)."""
    return [linea for linea in texto.splitlines() if re.search(r"\w[\u2010-]$", linea.rstrip())]


def paquete_instalado():
    r = correr("dpkg-query", "-W", "-f=${Status}", "corvan")
    return r.returncode == 0 and "installed" in r.stdout.split()


class Paquete(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(DEB):
            raise unittest.SkipTest(f"{DEB} is not built (scripts/package builds it)")
        cls.tmp = tempfile.mkdtemp(prefix="corvan-paquete-")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        cls.raiz = os.path.join(cls.tmp, "raiz")
        subprocess.run(["dpkg-deb", "-x", DEB, cls.raiz], check=True)

    def test_campos(self):
        info = correr("dpkg-deb", "--info", DEB, check=True).stdout
        campos = dict(re.findall(r"^ ([A-Z][\w-]*): (.*)$", info, re.M))
        self.assertEqual(campos["Package"], "corvan")
        self.assertEqual(campos["Version"], "1.3.1")
        self.assertEqual(campos["Architecture"], "amd64")
        self.assertEqual(campos["Maintainer"], "Corvan <soporte@corvan.app>")
        # The application's description opens the long description: Debian refuses a synopsis that
        # begins with the package's name.
        self.assertEqual(campos["Description"], "Administrador de CFDIs para el SAT")
        self.assertIn("\n  Corvan - Administrador de CFDIs para el SAT\n  .\n", info)
        self.assertEqual(campos["Recommends"], "pkexec")
        self.assertEqual((campos["Section"], campos["Priority"]), ("misc", "optional"))
        # Computed from the executable's libraries, each with its least version.
        depende = {d.split(" ")[0] for d in campos["Depends"].split(", ")}
        for paquete in ("ca-certificates", "libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libjavascriptcoregtk-4.1-0",
                        "libsqlite3-0", "libcurl4", "libssl3", "libsodium23", "libbrotli1", "libglib2.0-0", "libxlsxwriter4"):
            self.assertIn(paquete, depende)
        self.assertRegex(campos["Depends"], r"libwebkit2gtk-4\.1-0 \(>= [\d.]+\)")
        # The long description follows the synopsis.
        self.assertIn("  Aplicación de escritorio para quienes llevan la contabilidad", info)

    def test_archivos(self):
        lineas = correr("dpkg-deb", "--contents", DEB, check=True).stdout.splitlines()
        archivos = {}
        for linea in lineas:
            permisos, duenos, *_, ruta = linea.split()
            self.assertEqual(duenos, "root/root", linea)
            if not permisos.startswith("d"):
                archivos[ruta] = permisos
        self.assertEqual(archivos, ARCHIVOS)
        # The icon theme's sizes, all rendered from the one drawing that the package also carries.
        for ruta, lado in ICONOS.items():
            ancho, alto, _ = leer_png(os.path.join(self.raiz, ruta))
            self.assertEqual((ancho, alto), (lado, lado), ruta)
        with open(os.path.join(EMPAQUE, f"{ID}.svg"), "rb") as a, \
                open(os.path.join(self.raiz, f"usr/share/icons/hicolor/scalable/apps/{ID}.svg"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        # Stripped: no debugging sections in the shipped executable.
        secciones = correr("readelf", "-S", os.path.join(self.raiz, "usr/bin/corvan"), check=True).stdout
        self.assertNotIn(".debug_info", secciones)

    def test_avisos_de_terceros(self):
        if not os.path.exists(AVISOS_JSON):
            self.skipTest("ui/dist is not built (scripts/build-ui builds it)")
        with open(AVISOS_JSON, encoding="utf-8") as f:
            componentes = json.load(f)
        # The notices are installed as the build wrote them (the package is of this very build).
        with open(AVISOS_TEXTO, "rb") as a, open(os.path.join(self.raiz, "usr/share/doc/corvan/avisos-terceros.txt"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        nombres = {c["nombre"] for c in componentes}
        # The list is the bundle's: every run-time package of the page is in it, and every font the
        # style sheet ships (fontsource's file names begin with the family's package name).
        with open(os.path.join(UI, "package.json"), encoding="utf-8") as f:
            self.assertLessEqual(set(json.load(f)["dependencies"]), nombres)
        fuentes = [n for n in os.listdir(os.path.join(UI, "dist", "assets")) if n.endswith(".woff2")]
        self.assertTrue(fuentes)
        for fuente in fuentes:
            self.assertTrue([n for n in nombres if fuente.startswith(n.rsplit("/", 1)[-1] + "-")], fuente)
        with open(os.path.join(self.raiz, "usr/share/doc/corvan/copyright"), encoding="utf-8") as f:
            parrafos = parrafos_dep5(f.read())
        self.assertEqual(parrafos[0]["Format"], ["https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"])
        self.assertEqual(parrafos[1]["Files"], ["*"])
        self.assertEqual(parrafos[1]["License"][0], "LicenseRef-proprietary")
        pagina = [p for p in parrafos[2:] if p.get("Files", [""])[0].startswith("ui/")]
        por_archivos = {p["Files"][0]: p for p in pagina}
        self.assertEqual(len(por_archivos), len(pagina))
        self.assertEqual(set(por_archivos), {f"ui/{c['carpeta']}/*" for c in componentes})
        # One notice a line, also where a licence runs the notices of its files together.
        for p in parrafos[1:]:
            for linea in p.get("Copyright", []):
                self.assertLessEqual(linea.count("Copyright"), 1, linea)
        for c in componentes:
            with self.subTest(c["nombre"]):
                p = por_archivos[f"ui/{c['carpeta']}/*"]
                self.assertEqual(p["License"][0], c["licencia"])
                self.assertEqual(p["Copyright"], c["copyright"])
                texto = "\n".join(p["License"][1:])
                comun = f"/usr/share/common-licenses/{c['licencia']}"
                if os.path.exists(comun):
                    # A licence Debian keeps in one place is named there, not repeated.
                    self.assertIn(comun, texto.replace("\n", " "))
                else:
                    self.assertEqual(texto, sin_espacios_finales(c["texto"]))
                self.assertIn(f"{c['nombre']} {c['version']}\nLicencia: {c['licencia']}\n", self.avisos())
        por_nombre = {c["nombre"]: c for c in componentes}
        for fuente in ("@fontsource-variable/inter", "@fontsource-variable/jetbrains-mono"):
            self.assertEqual(por_nombre[fuente]["licencia"], "OFL-1.1")
            self.assertIn("SIL OPEN FONT LICENSE Version 1.1", por_nombre[fuente]["texto"])

    def test_bibliotecas_compiladas(self):
        """Every file of another package that went into the executable, rather than being linked at
        run time, is covered by a paragraph of the copyright file: the headers of libraries made of
        headers alone and the static archives."""
        if not os.path.exists(os.path.join(BUILD_PAQUETE, ".ninja_deps")):
            self.skipTest(f"{BUILD_PAQUETE} holds no release build (scripts/package builds it)")
        archivos = archivos_compilados(BUILD_PAQUETE)
        # The record was read: the standard library's headers are in it (linked, so not listed).
        self.assertTrue(any(a.startswith("/usr/include/c++/") for a in archivos), sorted(archivos)[:20])
        duenos = paquetes_de(archivos)
        compartidas = {p: trae_biblioteca_compartida(p) for p in set(duenos.values()) if p}
        with open(os.path.join(self.raiz, "usr/share/doc/corvan/copyright"), encoding="utf-8") as f:
            parrafos = parrafos_dep5(f.read())
        # Corvan's own paragraph (Files: *) speaks of the checkout, not of what other packages put in.
        patrones = [patron for p in parrafos[2:] for linea in p.get("Files", []) for patron in linea.split()]
        faltan = {}
        for archivo in sorted(archivos):
            paquete = duenos.get(archivo)
            # Linked at run time (the package ships the shared library), or the kernel's interface
            # to system calls (constants and structures, no library code).
            if paquete and (compartidas[paquete] or paquete in ("linux-libc-dev",)):
                continue
            if not any(fnmatch.fnmatchcase(archivo, patron.replace("[", "[[]")) for patron in patrones):
                faltan.setdefault(paquete or "(de ningún paquete)", []).append(archivo)
        self.assertEqual(faltan, {})

    def test_compilacion_sin_avisos(self):
        """The release build, with Debian's hardening flags, warns of nothing: those flags make GCC
        warn of what the everyday build does not (an ignored result of a fortified call)."""
        registro = os.path.join(BUILD_PAQUETE, "compilacion.log")
        if not os.path.exists(registro):
            self.skipTest(f"{registro} missing (scripts/package writes it)")
        with open(registro, encoding="utf-8", errors="replace") as f:
            avisos = [linea for linea in f if re.search(r"\b(warning|error):", linea)]
        self.assertEqual(avisos, [])

    def avisos(self):
        with open(os.path.join(self.raiz, "usr/share/doc/corvan/avisos-terceros.txt"), encoding="utf-8") as f:
            return f.read()

    def test_entrada_de_escritorio(self):
        ruta = os.path.join(self.raiz, f"usr/share/applications/{ID}.desktop")
        r = correr("desktop-file-validate", ruta)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))
        with open(ruta, encoding="utf-8") as f:
            entrada = dict(l.split("=", 1) for l in f.read().splitlines() if "=" in l)
        self.assertEqual(entrada["Name"], "Corvan")
        self.assertEqual(entrada["Comment"], "Administrador de CFDIs para el SAT")
        self.assertEqual(entrada["Exec"], "corvan")
        self.assertEqual(entrada["Icon"], ID)
        self.assertEqual(entrada["Categories"], "Office;Finance;")
        self.assertEqual(entrada["StartupWMClass"], ID)

    def test_appstream(self):
        ruta = os.path.join(self.raiz, f"usr/share/metainfo/{ID}.metainfo.xml")
        r = correr("appstreamcli", "validate", "--no-net", "--pedantic", ruta)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(ruta, encoding="utf-8") as f:
            texto = f.read()
        self.assertIn(f"<id>{ID}</id>", texto)
        self.assertIn(f'<launchable type="desktop-id">{ID}.desktop</launchable>', texto)
        self.assertIn('<release version="1.3.1"', texto)

    def test_pagina_de_manual(self):
        """`man corvan` writes Spanish with its accents and breaks no word: groff has no Spanish
        hyphenation patterns, so any break it makes follows English rules ("sigu-iente")."""
        with gzip.open(os.path.join(self.raiz, "usr/share/man/man1/corvan.1.gz"), "rb") as f:
            fuente = f.read().decode("utf-8")
        # Written as UTF-8 text, not as groff's accent escapes (which tools reading the source show
        # as they are).
        self.assertIsNone(re.search(r"\\\(['`^:~]|\\\[u[0-9A-F]{4}", fuente))
        for ancho in (40, 60, 80):
            with self.subTest(ancho=ancho):
                texto = pagina_de_manual(["-l", os.path.join(self.raiz, "usr/share/man/man1/corvan.1.gz")], ancho)
                for palabra in ("DESCRIPCIÓN", "nómina", "revisión", "omisión"):
                    self.assertIn(palabra, texto)
                self.assertEqual(palabras_partidas(texto), [])

    def test_lintian(self):
        r = correr("lintian", "--no-cfg", "--display-info", DEB)
        print("\nlintian:\n" + (r.stdout.strip() or "(nothing to report)"), file=sys.stderr)
        # Neither errors nor warnings; the informational notes left are Spanish words taken for
        # English misspellings and the .comment section that strip keeps.
        self.assertEqual([l for l in r.stdout.splitlines() if l.startswith(("E:", "W:"))], [])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


@unittest.skipUnless(os.geteuid() == 0, "installing the package needs root")
class Instalado(MontajeActualizacion):
    """apt-get installs the package, the tests use what it installed, and it is purged at the end."""

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(DEB):
            raise unittest.SkipTest(f"{DEB} is not built (scripts/package builds it)")
        if paquete_instalado():
            raise unittest.SkipTest("a corvan package is already installed here; the test would replace it")
        if not os.environ.get("DISPLAY"):
            raise unittest.SkipTest("no X display (run under xvfb-run -a)")
        cls.addClassCleanup(cls.purgar)
        r = correr("apt-get", "-o", "DPkg::Lock::Timeout=900", "install", "-y", "--no-install-recommends",
                   os.path.abspath(DEB), env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        if r.returncode != 0:
            raise AssertionError("apt-get install failed:\n" + r.stdout + r.stderr)

    def setUp(self):
        super().setUp()
        # The installed program does not read the test's CORVAN_CONNECT_TO, so the page's own update
        # check would go out to the real update server: a proxy on a closed port stops it here.
        for v in ("no_proxy", "NO_PROXY", "HTTPS_PROXY"):
            self.entorno.pop(v, None)
        self.entorno["https_proxy"] = f"http://127.0.0.1:{puerto_libre()}"

    @staticmethod
    def purgar():
        if paquete_instalado() or correr("dpkg-query", "-W", "corvan").returncode == 0:
            correr("apt-get", "-o", "DPkg::Lock::Timeout=900", "purge", "-y", "corvan",
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        if paquete_instalado():
            raise AssertionError("the corvan package could not be removed")

    def test_instalado(self):
        self.assertTrue(paquete_instalado())
        lista = set(correr("dpkg", "-L", "corvan", check=True).stdout.split())
        for ruta in ARCHIVOS:
            self.assertIn(ruta[1:], lista)
            self.assertTrue(os.path.isfile(ruta[1:]), ruta)
        self.assertTrue(os.access("/usr/bin/corvan", os.X_OK))
        self.assertEqual(correr("desktop-file-validate", f"/usr/share/applications/{ID}.desktop").returncode, 0)
        # `man corvan` finds the installed page and shows it as the package's page reads.
        self.assertEqual(correr("man", "-w", "corvan", check=True).stdout.strip(), "/usr/share/man/man1/corvan.1.gz")
        texto = pagina_de_manual(["corvan"], 60)
        self.assertIn("DESCRIPCIÓN", texto)
        self.assertEqual(palabras_partidas(texto), [])

    def ventana_corvan(self):
        """(WM_CLASS, _NET_WM_ICON values) of the top-level window whose class is the identifier."""
        limite = time.monotonic() + 20
        while True:
            arbol = correr("xwininfo", "-root", "-tree").stdout
            for m in re.finditer(r"^\s+(0x[0-9a-f]+) .*\(\"([^\"]*)\" \"([^\"]*)\"\)", arbol, re.M):
                if m.group(3) == ID:
                    ident = m.group(1)
                    props = correr("xprop", "-id", ident, "-notype", "-f", "_NET_WM_ICON", "32c", " = $0+\n",
                                   "WM_CLASS", "_NET_WM_ICON").stdout
                    icono = re.search(r"^_NET_WM_ICON = (.*)$", props, re.M)
                    if icono:
                        clase = re.search(r"^WM_CLASS = (.*)$", props, re.M).group(1)
                        return clase, [int(v) for v in icono.group(1).split(", ")]
            if time.monotonic() > limite:
                raise AssertionError("no window of class com.corvan.app with an icon:\n" + arbol)
            time.sleep(0.2)

    def test_ventana_con_su_icono(self):
        s = self.sesion("/usr/bin/corvan")
        s.esperar("const r = document.getElementById('root'); return r && r.childNodes.length > 0")
        self.assertEqual(s.ejecutar("return document.title"), "Corvan")
        clase, icono = self.ventana_corvan()
        self.assertEqual(clase, f'"{ID}", "{ID}"')
        # The window's icon is the icon theme's 32x32 picture, pixel for pixel (ARGB cardinals).
        ancho, alto, rgba = leer_png(f"/usr/share/icons/hicolor/32x32/apps/{ID}.png")
        esperado = [ancho, alto] + [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]
                                    for i in range(0, len(rgba), 4)]
        self.assertEqual(icono[:len(esperado)], esperado)

    def test_la_ventana_sirve_los_avisos_instalados(self):
        # The executable embeds the notices beside the page: the page can fetch them, and they are
        # the ones the package installed.
        s = self.sesion("/usr/bin/corvan")
        texto = s.ejecutar_async(
            "const listo = arguments[arguments.length - 1];"
            "fetch('/avisos-terceros.txt').then(r => r.text()).then(listo, e => listo('error: ' + e))")
        with open("/usr/share/doc/corvan/avisos-terceros.txt", encoding="utf-8") as f:
            self.assertEqual(texto, f.read())

    def test_no_lee_los_interruptores_de_prueba(self):
        """The installed program is the release build: the switches by which the tests choose its
        servers, CA, update key and pkexec are not in it, and setting them changes nothing. Its
        update check, sent through a proxy that tunnels to the fake update server, keeps the real
        host name and refuses the fake server's certificate, which only the test CA vouches for."""
        with open("/usr/bin/corvan", "rb") as f:
            binario = f.read()
        for nombre in INTERRUPTORES:
            self.assertNotIn(nombre.encode(), binario)
        registro = self.pkexec_falso()
        deb = DEB_FALSO + os.urandom(2000)
        self.publicar("9.9.9", b"x", self.firmar(b"x", "9.9.9"),
                      paquete=(deb, self.firmar(deb, "9.9.9", "corvan_9.9.9_amd64.deb")))
        proxy = ProxyTunel(self.servidor.puerto)
        self.addCleanup(proxy.cerrar)
        # The switches point at the fake server (CORVAN_CONNECT_TO, CORVAN_CAFILE), the test key and
        # the pkexec stand-in (set by the set-up and pkexec_falso).
        self.assertTrue(all(self.entorno.get(n) for n in INTERRUPTORES))
        self.entorno["https_proxy"] = f"http://127.0.0.1:{proxy.puerto}"
        s = self.sesion("/usr/bin/corvan")
        r = s.llamar("updater.check")
        self.assertFalse(r["ok"], r)
        self.assertIn("SSL certificate problem", r["error"])
        self.assertEqual(set(proxy.destinos), {f"{HOST_ACTUALIZACIONES}:443"})
        self.assertEqual(self.servidor.peticiones, [])
        self.assertFalse(os.path.exists(os.path.join(registro, "ordenes")))

if __name__ == "__main__":
    unittest.main()
