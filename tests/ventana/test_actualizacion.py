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
                estado, cuerpo = servidor.rutas.get(self.path, (404, b"no existe"))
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

    def firmar(self, datos, secreta=None):
        ruta = os.path.join(self.tmp, "artefacto-a-firmar")
        with open(ruta, "wb") as f:
            f.write(datos)
        return subprocess.run([FIRMA, "firmar", secreta or self.secreta, ruta], check=True, capture_output=True,
                              text=True).stdout.strip()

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
        artefacto = (f'#!/bin/sh\necho "$@" > "{marca}"\n' + "#" * 20000 + "\n").encode()
        self.publicar("1.4.0", artefacto, self.firmar(artefacto))
        s = self.sesion_copia()
        r = s.llamar("updater.check")
        self.assertTrue(r["ok"], r)
        self.assertEqual(r["value"], {"id": r["value"]["id"], "version": "1.4.0", "currentVersion": "1.3.1",
                                      "body": "Mejoras\nSegunda linea", "date": "2025-05-01T12:00:00Z"})
        d = s.ejecutar_async(DESCARGAR, r["value"]["id"])
        self.assertEqual(d["respuesta"], {"ok": True, "value": None})
        eventos = d["eventos"]
        self.assertTrue(all(canal == 7 for canal, _ in eventos))
        eventos = [e for _, e in eventos]
        self.assertEqual(eventos[0], {"event": "Started", "data": {"contentLength": len(artefacto)}})
        self.assertEqual(eventos[-1], {"event": "Finished"})
        progreso = eventos[1:-1]
        self.assertGreater(len(progreso), 1)
        self.assertTrue(all(e["event"] == "Progress" for e in progreso))
        self.assertEqual(sum(e["data"]["chunkLength"] for e in progreso), len(artefacto))
        with open(self.exe, "rb") as f:
            self.assertEqual(f.read(), artefacto)
        self.assertTrue(os.stat(self.exe).st_mode & stat.S_IXUSR)
        self.assertEqual(sorted(os.listdir(self.carpeta)), ["corvan"])
        self.assertEqual([p for p, _ in self.servidor.peticiones], ["/updates/latest.json", "/descargas/corvan-1.4.0"])
        # The restart starts what now stands at the executable's path, with the same arguments.
        s.ejecutar("setTimeout(() => window.webkit.messageHandlers.corvan.postMessage(JSON.stringify({cmd: 'process.restart'})), 100)")
        limite = time.monotonic() + 20
        while not os.path.exists(marca) and time.monotonic() < limite:
            time.sleep(0.1)
        time.sleep(0.2)
        with open(marca) as f:
            self.assertEqual(f.read().split(), ["--automation"])
        s.abierta = False

    def test_firma_que_no_verifica(self):
        with open(self.exe, "rb") as f:
            original = f.read()
        artefacto = b"#!/bin/sh\necho malicioso\n"
        otra = os.path.join(self.tmp, "otra")
        subprocess.run([FIRMA, "claves", otra], check=True, capture_output=True)
        casos = [
            (self.firmar(artefacto, os.path.join(otra, "corvan.key")),
             "the update was signed with another key than the configured public key"),
            (self.firmar(artefacto + b" "), "the update's signature does not verify with the configured public key"),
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
        deb = b"!<arch>\ndebian-binary   " + os.urandom(30000)
        ejecutable = b"#!/bin/sh\necho no es para un paquete\n"
        self.publicar("1.4.0", ejecutable, self.firmar(ejecutable), paquete=(deb, self.firmar(deb)))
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
        deb = b"!<arch>\n" + os.urandom(5000)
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
                self.publicar("1.4.0", b"x", self.firmar(b"x"), paquete=(deb, self.firmar(deb)))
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
        self.publicar("1.4.0", b"x", self.firmar(b"x"))
        s = self.sesion_copia()
        self.assertEqual(s.llamar("updater.check"),
                         {"ok": False, "error": "the update manifest offers no artifact for linux-x86_64-deb"})


if __name__ == "__main__":
    unittest.main()
