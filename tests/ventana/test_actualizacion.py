"""The updater in the real window against a fake update server (HTTPS on 127.0.0.1 with a CA made
here), and a copy of the executable alone in an empty folder."""
import http.server
import json
import os
import shutil
import ssl
import stat
import subprocess
import threading
import time
import unittest

from ventana_corvan import CORVAN, FIRMA, HOST_ACTUALIZACIONES as HOST, CasoVentana

DESCARGAR = """
const [id, listo] = arguments;
window.__eventos = [];
window.__corvanCanal = (canal, evento) => window.__eventos.push([canal, evento]);
window.webkit.messageHandlers.corvan.postMessage(JSON.stringify({cmd: 'updater.download_and_install', args: {id, canal: 7}}))
  .then(t => listo({respuesta: JSON.parse(t), eventos: window.__eventos}), e => listo({rechazo: String(e)}));
"""


# The start of a Debian package: an ar archive whose first member is debian-binary.
DEB = b"!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n"


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


class Servidor:
    """Answers from a table of paths and records every request it gets."""

    def __init__(self, dir_certificados):
        self.rutas = {}
        self.peticiones = []
        servidor = self

        class Manejador(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                servidor.peticiones.append((self.path, self.headers.get("Host")))
                ruta = servidor.rutas.get(self.path, (404, b"no existe"))
                if callable(ruta):
                    ruta(self)
                    return
                estado, cuerpo = ruta
                self.send_response(estado)
                self.send_header("Content-Length", str(len(cuerpo)))
                self.end_headers()
                # In pieces, so the download reports progress more than once.
                for i in range(0, len(cuerpo), 4096):
                    self.wfile.write(cuerpo[i:i + 4096])
                    self.wfile.flush()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Manejador)
        contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        contexto.load_cert_chain(os.path.join(dir_certificados, "servidor.pem"),
                                 os.path.join(dir_certificados, "servidor.key"))
        self.httpd.socket = contexto.wrap_socket(self.httpd.socket, server_side=True)
        self.puerto = self.httpd.server_address[1]
        self.hilo = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.hilo.start()

    def cerrar(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class MontajeActualizacion(CasoVentana):
    """A fake update server with its own CA, an update key pair, and a copy of the executable alone
    in an empty folder; no tests of its own."""

    def setUp(self):
        super().setUp()
        certs = os.path.join(self.tmp, "certs")
        os.makedirs(certs)
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Corvan Prueba CA",
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign", cwd=certs)
        openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", "servidor.key", "-out", "servidor.csr", "-subj", f"/CN={HOST}", cwd=certs)
        with open(os.path.join(certs, "ext.cnf"), "w") as f:
            f.write(f"subjectAltName=DNS:{HOST}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
        openssl("x509", "-req", "-in", "servidor.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", "servidor.pem", "-days", "2", "-extfile", "ext.cnf", cwd=certs)
        self.servidor = Servidor(certs)
        self.addCleanup(self.servidor.cerrar)
        claves = os.path.join(self.tmp, "claves")
        self.pubkey = subprocess.run([FIRMA, "claves", claves], check=True, capture_output=True, text=True).stdout.strip()
        self.secreta = os.path.join(claves, "corvan.key")
        # The executable alone in an empty folder: the updater replaces this copy, never the build.
        self.carpeta = os.path.join(self.tmp, "vacia")
        os.makedirs(self.carpeta)
        self.exe = os.path.join(self.carpeta, "corvan")
        shutil.copy2(CORVAN, self.exe)
        self.entorno.update(CORVAN_CONNECT_TO=f"{HOST}:443:127.0.0.1:{self.servidor.puerto}",
                            CORVAN_CAFILE=os.path.join(certs, "ca.pem"),
                            CORVAN_PRUEBA_CLAVE_ACTUALIZACION=self.pubkey)

    def firmar(self, datos, version, nombre="corvan", secreta=None):
        """The Base64 signature of `datos` for release `version`, signed as the file `nombre` (a
        name ending in .deb is the package, any other the executable)."""
        carpeta = os.path.join(self.tmp, "a-firmar")
        os.makedirs(carpeta, exist_ok=True)
        ruta = os.path.join(carpeta, nombre)
        with open(ruta, "wb") as f:
            f.write(datos)
        return subprocess.run([FIRMA, "firmar", secreta or self.secreta, ruta, version], check=True,
                              capture_output=True, text=True).stdout.strip()

    def programa(self, marca, relleno=0):
        """A real program for this computer that writes its arguments, one a line, to `marca`,
        followed by `relleno` bytes that the loader ignores."""
        fuente = os.path.join(self.tmp, "programa.c")
        with open(fuente, "w") as f:
            f.write('#include <stdio.h>\nint main(int argc, char **argv) {\n'
                    f'  FILE *f = fopen({json.dumps(marca)}, "w");\n'
                    '  for (int i = 1; i < argc; i++) fprintf(f, "%s\\n", argv[i]);\n'
                    '  return fclose(f) != 0;\n}\n')
        salida = os.path.join(self.tmp, "programa")
        subprocess.run(["cc", "-O1", "-o", salida, fuente], check=True, capture_output=True)
        with open(salida, "rb") as f:
            return f.read() + bytes(relleno)

    def publicar(self, version, artefacto=b"", firma="", notas="Mejoras\nSegunda linea", paquete=None):
        """Offers `artefacto` as the executable and, when given, `paquete` = (bytes, signature) as the
        Debian package."""
        url = f"https://{HOST}/descargas/corvan-{version}"
        plataformas = {"linux-x86_64": {"signature": firma, "url": url},
                       "linux-aarch64": {"signature": firma, "url": url}}
        if paquete is not None:
            url_deb = f"https://{HOST}/descargas/corvan_{version}_amd64.deb"
            plataformas["linux-x86_64-deb"] = plataformas["linux-aarch64-deb"] = {"signature": paquete[1], "url": url_deb}
            self.servidor.rutas[f"/descargas/corvan_{version}_amd64.deb"] = (200, paquete[0])
        manifiesto = {"version": version, "notes": notas, "pub_date": "2025-05-01T12:00:00Z", "platforms": plataformas}
        self.servidor.rutas["/updates/latest.json"] = (200, json.dumps(manifiesto).encode())
        self.servidor.rutas[f"/descargas/corvan-{version}"] = (200, artefacto)

    def como_paquete(self):
        """Makes the copy look installed from the package (dpkg's file list names it) and puts a
        stand-in for pkexec in its place. Returns the stand-in's folder."""
        info = os.path.join(self.tmp, "dpkg", "info")
        os.makedirs(info)
        with open(os.path.join(info, "corvan.list"), "w") as f:
            f.write(f"/.\n{self.carpeta}\n{self.exe}\n")
        self.entorno.update(DPKG_ADMINDIR=os.path.join(self.tmp, "dpkg"))
        return self.pkexec_falso()

    def pkexec_falso(self):
        """A stand-in for pkexec, which records what would run and exits with the status in the
        file `codigo`; the updater's temporary files go to self.tmpdir. Returns its folder."""
        registro = os.path.join(self.tmp, "pkexec")
        os.makedirs(registro)
        falso = os.path.join(registro, "pkexec-falso")
        with open(falso, "w") as f:
            f.write(f'#!/bin/sh\nd="{registro}"\nprintf "%s\\n" "$@" >> "$d/ordenes"\ncp "$4" "$d/recibido"\n'
                    f'echo "E: sin permiso" >&2\nexit $(cat "$d/codigo")\n')
        os.chmod(falso, 0o755)
        with open(os.path.join(registro, "codigo"), "w") as f:
            f.write("0")
        self.tmpdir = os.path.join(self.tmp, "tmpdir")
        os.makedirs(self.tmpdir)
        self.entorno.update(CORVAN_PRUEBA_PKEXEC=falso, TMPDIR=self.tmpdir)
        return registro

    def sesion_copia(self):
        self.arrancar_driver()
        return self.sesion(self.exe)


class Actualizacion(MontajeActualizacion):

    def test_copia_sola_muestra_el_front_end(self):
        s = self.sesion_copia()
        self.assertEqual(os.listdir(self.carpeta), ["corvan"])
        s.esperar("const r = document.getElementById('root'); return r && r.childNodes.length > 0")
        self.assertGreater(s.ejecutar("return [...document.styleSheets].reduce((n, h) => n + h.cssRules.length, 0)"), 0)
        info = s.llamar("get_app_info")
        self.assertTrue(info["ok"], info)
        self.assertEqual(info["value"]["db_path"], os.path.join(self.xdg, "com.corvan.app", "corvan.db"))

    def test_sin_version_nueva(self):
        self.publicar("1.3.1")
        s = self.sesion_copia()
        self.assertEqual(s.llamar("updater.check"), {"ok": True, "value": None})
        self.assertEqual(self.servidor.peticiones, [("/updates/latest.json", HOST)])

    def test_servidor_inalcanzable(self):
        self.servidor.cerrar()
        s = self.sesion_copia()
        r = s.llamar("updater.check")
        self.assertFalse(r["ok"])
        self.assertTrue(r["error"].startswith(f"error sending request for url (https://{HOST}/updates/latest.json): "),
                        r["error"])

    def test_actualizar_y_reiniciar(self):
        marca = os.path.join(self.tmp, "reiniciado.txt")
        # Megabytes in pieces of 4 KiB: thousands of pieces, grouped into a few events a second.
        artefacto = self.programa(marca, relleno=8 << 20)
        self.publicar("1.4.0", artefacto, self.firmar(artefacto, "1.4.0", "corvan-1.4.0"))
        s = self.sesion_copia()
        r = s.llamar("updater.check")
        self.assertTrue(r["ok"], r)
        self.assertEqual(r["value"], {"id": r["value"]["id"], "version": "1.4.0", "currentVersion": "1.3.1",
                                      "body": "Mejoras\nSegunda linea", "date": "2025-05-01T12:00:00Z"})
        inicio = time.monotonic()
        d = s.ejecutar_async(DESCARGAR, r["value"]["id"])
        duracion = time.monotonic() - inicio
        self.assertEqual(d["respuesta"], {"ok": True, "value": None})
        eventos = d["eventos"]
        self.assertTrue(all(canal == 7 for canal, _ in eventos))
        eventos = [e for _, e in eventos]
        self.assertEqual(eventos[0], {"event": "Started", "data": {"contentLength": len(artefacto)}})
        self.assertEqual(eventos[-1], {"event": "Finished"})
        progreso = eventos[1:-1]
        self.assertTrue(all(e["event"] == "Progress" for e in progreso))
        self.assertEqual(sum(e["data"]["chunkLength"] for e in progreso), len(artefacto))
        # At most four a second, the first and the last besides, however long the call took.
        self.assertGreaterEqual(len(progreso), 1)
        self.assertLessEqual(len(progreso), 4 * duracion + 2, duracion)
        with open(self.exe, "rb") as f:
            self.assertEqual(f.read(), artefacto)
        self.assertTrue(os.stat(self.exe).st_mode & stat.S_IXUSR)
        self.assertEqual(sorted(os.listdir(self.carpeta)), ["corvan"])
        self.assertEqual([p for p, _ in self.servidor.peticiones], ["/updates/latest.json", "/descargas/corvan-1.4.0"])
        # The restart starts what now stands at the executable's path, with the same arguments.
        s.ejecutar("setTimeout(() => window.webkit.messageHandlers.corvan.postMessage(JSON.stringify({cmd: 'process.restart'})), 100)")
        # The program writes its arguments and a line feed after each: wait for the whole line.
        limite = time.monotonic() + 60
        while time.monotonic() < limite:
            if os.path.exists(marca):
                with open(marca) as f:
                    escrito = f.read()
                if escrito.endswith("\n"):
                    break
            time.sleep(0.1)
        with open(marca) as f:
            self.assertEqual(f.read().split("\n"), ["--automation", ""])
        s.abierta = False

    def test_firma_que_no_verifica(self):
        with open(self.exe, "rb") as f:
            original = f.read()
        artefacto = b"#!/bin/sh\necho malicioso\n"
        otra = os.path.join(self.tmp, "otra")
        subprocess.run([FIRMA, "claves", otra], check=True, capture_output=True)
        casos = [
            (self.firmar(artefacto, "2.0.0", secreta=os.path.join(otra, "corvan.key")),
             "the update was signed with another key than the configured public key"),
            (self.firmar(artefacto + b" ", "2.0.0"), "the update's signature does not verify with the configured public key"),
            ("no es una firma", "invalid signature: the signature is not Base64 text"),
        ]
        s = self.sesion_copia()
        for firma, error in casos:
            self.publicar("2.0.0", artefacto, firma, notas="")
            r = s.llamar("updater.check")
            self.assertTrue(r["ok"], r)
            self.assertEqual(r["value"]["body"], "")
            d = s.ejecutar_async(DESCARGAR, r["value"]["id"])
            self.assertEqual(d["respuesta"], {"ok": False, "error": error})
            with open(self.exe, "rb") as f:
                self.assertEqual(f.read(), original)
        self.assertEqual(os.listdir(self.carpeta), ["corvan"])
        # A handle that no check gave.
        d = s.ejecutar_async(DESCARGAR, 999)
        self.assertEqual(d["respuesta"], {"ok": False, "error": "no update with id 999: check for updates first"})

    def test_paquete_instalado_pasa_por_el_instalador(self):
        registro = self.como_paquete()
        with open(self.exe, "rb") as f:
            original = f.read()
        deb = DEB + os.urandom(30000)
        ejecutable = self.programa(os.path.join(self.tmp, "no-corre"))
        self.publicar("1.4.0", ejecutable, self.firmar(ejecutable, "1.4.0"),
                      paquete=(deb, self.firmar(deb, "1.4.0", "corvan_1.4.0_amd64.deb")))
        s = self.sesion_copia()
        r = s.llamar("updater.check")
        self.assertTrue(r["ok"], r)
        d = s.ejecutar_async(DESCARGAR, r["value"]["id"])
        self.assertEqual(d["respuesta"], {"ok": True, "value": None})
        eventos = [e for _, e in d["eventos"]]
        self.assertEqual(eventos[0], {"event": "Started", "data": {"contentLength": len(deb)}})
        self.assertEqual(eventos[-1], {"event": "Finished"})
        self.assertEqual([p for p, _ in self.servidor.peticiones],
                         ["/updates/latest.json", "/descargas/corvan_1.4.0_amd64.deb"])
        # What would have run, on exactly the verified bytes; the package file is gone afterwards
        # and the installed executable was not touched.
        with open(os.path.join(registro, "ordenes")) as f:
            orden = f.read().splitlines()
        self.assertEqual(orden[:3], ["/usr/bin/apt-get", "install", "-y"])
        self.assertTrue(orden[3].startswith(self.tmpdir + "/corvan-actualizacion-"), orden)
        self.assertTrue(orden[3].endswith("/corvan_1.4.0.deb"), orden)
        self.assertEqual(len(orden), 4)
        with open(os.path.join(registro, "recibido"), "rb") as f:
            self.assertEqual(f.read(), deb)
        self.assertEqual(os.listdir(self.tmpdir), [])
        with open(self.exe, "rb") as f:
            self.assertEqual(f.read(), original)

    def test_paquete_sin_consentimiento_o_sin_pkexec(self):
        registro = self.como_paquete()
        with open(self.exe, "rb") as f:
            original = f.read()
        deb = DEB + os.urandom(5000)
        casos = [
            ("126", None, "the update was not installed: the request for an administrator's consent was dismissed; "
                          "nothing was changed"),
            ("127", None, "the update was not installed: an administrator's consent was refused or could not be "
                          "asked for; nothing was changed"),
            ("0", "/no/existe/pkexec", "cannot install the update: /no/existe/pkexec is missing, so the system's "
                                       "package installer cannot ask for an administrator's consent; nothing was changed"),
        ]
        for codigo, pkexec, error in casos:
            with self.subTest(codigo=codigo, pkexec=pkexec):
                with open(os.path.join(registro, "codigo"), "w") as f:
                    f.write(codigo)
                if pkexec:
                    self.entorno["CORVAN_PRUEBA_PKEXEC"] = pkexec
                self.publicar("1.4.0", b"x", self.firmar(b"x", "1.4.0"),
                              paquete=(deb, self.firmar(deb, "1.4.0", "corvan_1.4.0_amd64.deb")))
                s = self.sesion_copia()
                r = s.llamar("updater.check")
                self.assertTrue(r["ok"], r)
                d = s.ejecutar_async(DESCARGAR, r["value"]["id"])
                self.assertEqual(d["respuesta"], {"ok": False, "error": error})
                self.assertEqual(os.listdir(self.tmpdir), [])
                with open(self.exe, "rb") as f:
                    self.assertEqual(f.read(), original)
                s.terminar()

    def test_paquete_sin_artefacto_de_paquete(self):
        self.como_paquete()
        self.publicar("1.4.0", b"x", self.firmar(b"x", "1.4.0"))
        s = self.sesion_copia()
        self.assertEqual(s.llamar("updater.check"),
                         {"ok": False, "error": "the update manifest offers no artifact for linux-x86_64-deb"})

    def descargar_rechazado(self, s, error):
        """Checks, downloads and expects the download to be refused with `error`."""
        r = s.llamar("updater.check")
        self.assertTrue(r["ok"], r)
        d = s.ejecutar_async(DESCARGAR, r["value"]["id"])
        self.assertEqual(d["respuesta"], {"ok": False, "error": error})
        return d

    def test_ejecutable_solo_de_la_version_ofrecida(self):
        """A signed artifact is installed only as the version and the form its signature names."""
        with open(self.exe, "rb") as f:
            original = f.read()
        viejo = self.programa(os.path.join(self.tmp, "viejo"))
        deb = DEB + os.urandom(5000)
        casos = [
            ("an old release offered as newer", viejo, self.firmar(viejo, "1.2.0", "corvan-1.2.0"),
             "the update's signature is for version 1.2.0, not for the offered version 9.9.9; it is refused"),
            ("a signed package served as the executable", deb, self.firmar(deb, "9.9.9", "corvan_9.9.9_amd64.deb"),
             "the update's signature is for the Debian package corvan_9.9.9_amd64.deb, not for the executable; "
             "it is refused"),
            ("package bytes signed under the executable's name", deb, self.firmar(deb, "9.9.9", "corvan"),
             "the update is not an executable program for this computer; it is refused"),
        ]
        s = self.sesion_copia()
        for que, artefacto, firma, error in casos:
            with self.subTest(que):
                self.publicar("9.9.9", artefacto, firma)
                self.descargar_rechazado(s, error)
                with open(self.exe, "rb") as f:
                    self.assertTrue(f.read() == original)
                self.assertEqual(os.listdir(self.carpeta), ["corvan"])

    def test_paquete_solo_de_la_version_ofrecida(self):
        registro = self.como_paquete()
        viejo = DEB + os.urandom(5000)
        ejecutable = self.programa(os.path.join(self.tmp, "no-corre"))
        casos = [
            ("an old package offered as newer", viejo, self.firmar(viejo, "1.2.0", "corvan_1.2.0_amd64.deb"),
             "the update's signature is for version 1.2.0, not for the offered version 9.9.9; it is refused"),
            ("a signed executable served as the package", ejecutable, self.firmar(ejecutable, "9.9.9"),
             "the update's signature is for the file corvan, not for a Debian package; it is refused"),
        ]
        s = self.sesion_copia()
        for que, artefacto, firma, error in casos:
            with self.subTest(que):
                self.publicar("9.9.9", b"x", "x", paquete=(artefacto, firma))
                self.descargar_rechazado(s, error)
                # Nothing was handed to apt, and no package file was left behind.
                self.assertFalse(os.path.exists(os.path.join(registro, "ordenes")))
                self.assertEqual(os.listdir(self.tmpdir), [])

    def test_version_ofrecida_no_valida(self):
        # The package form, where the version becomes the name of the file handed to apt.
        registro = self.como_paquete()
        deb = DEB + os.urandom(100)
        s = self.sesion_copia()
        for version in ("9.9.9+a\u0000b", "9.9.9+a/b", "9.9.9+../../x", "9.9.9-\u202egnp.exe", "v9.9.9", "9.9.9 "):
            with self.subTest(version=version):
                self.publicar(version, b"x", "x", paquete=(deb, self.firmar(deb, "9.9.9", "corvan_9.9.9_amd64.deb")))
                self.assertEqual(s.llamar("updater.check"),
                                 {"ok": False, "error": f"invalid update manifest: `{version}` is not a semantic version"})
                # Refused at the check: nothing was downloaded nor handed to apt (the page's own
                # check a few seconds after it starts asks for the manifest too).
                self.assertIn("/updates/latest.json", [p for p, _ in self.servidor.peticiones])
                self.assertEqual([p for p, _ in self.servidor.peticiones if p != "/updates/latest.json"], [])
                self.assertFalse(os.path.exists(os.path.join(registro, "ordenes")))

    def test_tamano_anunciado_excesivo(self):
        """A server announcing 2 GiB is refused at its header: the body is not read, and the page
        gets no event."""
        enviado, terminado = [0], threading.Event()
        bloque = bytes(1 << 16)

        def enorme(manejador):
            manejador.send_response(200)
            manejador.send_header("Content-Length", str(2 << 30))
            manejador.end_headers()
            try:
                while enviado[0] < 2 << 30:
                    manejador.wfile.write(bloque)
                    enviado[0] += len(bloque)
            except OSError:
                pass
            finally:
                terminado.set()

        with open(self.exe, "rb") as f:
            original = f.read()
        self.publicar("9.9.9", b"", "x")
        self.servidor.rutas["/descargas/corvan-9.9.9"] = enorme
        s = self.sesion_copia()
        d = self.descargar_rechazado(s, "the server's answer is larger than 536870912 bytes")
        self.assertEqual(d["eventos"], [])
        # The server stops writing once the client has gone; what it wrote by then is what the
        # sockets' buffers took, not the half gigabyte the limit would have let in.
        self.assertTrue(terminado.wait(120))
        self.assertLess(enviado[0], 64 << 20)
        with open(self.exe, "rb") as f:
            self.assertTrue(f.read() == original)


if __name__ == "__main__":
    unittest.main()
