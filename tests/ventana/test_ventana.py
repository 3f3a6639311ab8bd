"""The real window under Xvfb: size, first page, the bridge, storage, routes and links."""
import base64
import os
import stat
import time
import unittest

from ventana_corvan import ORIGEN, CasoVentana, esperar_que


class Ventana(CasoVentana):
    def test_tamano_inicial_y_minimo(self):
        s = self.sesion()
        self.assertEqual(s.ejecutar("return [innerWidth, innerHeight]"), [1280, 800])
        rect = s.pedir("GET", "/window/rect")
        self.assertEqual((rect["width"], rect["height"]), (1280, 800))
        s.pedir("POST", "/window/rect", {"width": 500, "height": 400})
        rect = s.pedir("GET", "/window/rect")
        self.assertEqual((rect["width"], rect["height"]), (900, 600))
        s.pedir("POST", "/window/rect", {"width": 2400, "height": 1500})
        # The page hears of the new size only after the window manager's round trip, which a
        # loaded machine can delay past the driver's answer.
        s.esperar("return innerWidth == 2400 && innerHeight == 1500")
        # No zoom hot keys: Ctrl with "+", "=" or "-" leaves the page's scale alone.
        teclas = []
        for tecla in ("+", "=", "-", "+"):
            teclas += [{"type": "keyDown", "value": "\uE009"}, {"type": "keyDown", "value": tecla},
                       {"type": "keyUp", "value": tecla}, {"type": "keyUp", "value": "\uE009"}]
        # Then a plain key the page hears: keys are handled in order, so once it has come, the
        # window has done whatever it does with the keys before it.
        teclas += [{"type": "keyDown", "value": "q"}, {"type": "keyUp", "value": "q"}]
        s.ejecutar("window.__ultima = null; addEventListener('keyup', (e) => { window.__ultima = e.key; }, true)")
        s.pedir("POST", "/actions", {"actions": [{"type": "key", "id": "teclado", "actions": teclas}]})
        s.esperar("return window.__ultima === 'q'")
        s.esperar_quieta()
        self.assertEqual(s.ejecutar("return [innerWidth, devicePixelRatio]"), [2400, 1])

    def test_primera_pagina_y_front_end_incrustado(self):
        s = self.sesion()
        self.assertEqual(s.url(), ORIGEN + "/")
        self.assertEqual(s.ejecutar("return location.pathname"), "/")
        self.assertTrue(s.ejecutar("return isSecureContext"))
        # The page's script ran and drew into its root element.
        s.esperar("const r = document.getElementById('root'); return r && r.childNodes.length > 0")
        # Every file the entry page names comes from the embedded set with its own type.
        tipos = s.ejecutar_async("""
            const listo = arguments[0];
            const urls = [...document.querySelectorAll('script[src], link[rel=stylesheet][href], link[rel=icon][href]')]
              .map(e => e.getAttribute('src') || e.getAttribute('href'));
            Promise.all(urls.map(u => fetch(u).then(r => r.text().then(t => [u, r.status, r.headers.get('content-type'), t.length]))))
              .then(listo, e => listo(String(e)));
        """)
        por_tipo = {}
        for url, estado, tipo, largo in tipos:
            self.assertEqual(estado, 200, url)
            self.assertGreater(largo, 0, url)
            self.assertTrue(url.startswith("/"), url)
            por_tipo.setdefault(tipo, []).append(url)
        self.assertIn("text/javascript", por_tipo)
        self.assertIn("text/css", por_tipo)
        self.assertGreater(s.ejecutar("return [...document.styleSheets].reduce((n, h) => n + h.cssRules.length, 0)"), 0)

    def test_barra_lateral_del_front_end(self):
        raiz = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
        if not os.path.exists(os.path.join(raiz, "ui", "dist", "index.html")):
            self.skipTest("the build embedded the test page, not the front end")
        s = self.sesion()
        s.esperar("return document.body.innerText.includes('Corvan v1.3.1')")
        texto = s.ejecutar("return document.querySelector('nav, aside').innerText")
        for etiqueta in ("Corvan", "Gestor de CFDIs", "Corvan v1.3.1"):
            self.assertIn(etiqueta, texto)

    def test_puente(self):
        s = self.sesion()
        self.assertEqual(s.llamar("get_config", {"key": "xml_dir"}), {"ok": True, "value": None})
        self.assertEqual(s.llamar("set_config", {"key": "xml_dir", "value": "/home/ana/xml"}), {"ok": True, "value": None})
        self.assertEqual(s.llamar("get_config", {"key": "xml_dir"}), {"ok": True, "value": "/home/ana/xml"})
        self.assertEqual(s.llamar("no_existe"), {"ok": False, "error": "Command no_existe not found"})
        self.assertEqual(s.llamar("get_config", {}), {"ok": False, "error":
                         "invalid args `key` for command `get_config`: command get_config missing required key key"})
        self.assertEqual(s.llamar("fs.remove", {"path": self.home}),
                         {"ok": False, "error": "fs.remove not allowed by the permissions of window main"})
        self.assertEqual(s.llamar("opener.open_path", {"path": "/etc/passwd"}),
                         {"ok": False, "error": "opener.open_path not allowed by the permissions of window main"})
        # Not the JSON text of a call: still exactly one answer.
        r = s.ejecutar_async("""const listo = arguments[0];
            window.webkit.messageHandlers.corvan.postMessage({cmd: 'get_config'}).then(t => listo(JSON.parse(t)), e => listo(String(e)));""")
        self.assertEqual(r, {"ok": False, "error": "the bridge expects the JSON text of an object {cmd, args}"})
        # Calls overlap; each gets its own answer.
        r = s.ejecutar_async("""const listo = arguments[0];
            const llamar = (cmd, args) => window.webkit.messageHandlers.corvan.postMessage(JSON.stringify({cmd, args})).then(JSON.parse);
            Promise.all(Array.from({length: 30}, (_, i) => i % 2 ? llamar('get_config', {key: 'xml_dir'}) : llamar('nada_' + i, {})))
              .then(rs => listo(rs.map(x => x.ok ? x.value : x.error)));""")
        self.assertEqual(r, [("/home/ana/xml" if i % 2 else f"Command nada_{i} not found") for i in range(30)])
        # The key order of a result is the native one, as the page's JSON.parse keeps it.
        orden = s.ejecutar_async("""const listo = arguments[0];
            window.webkit.messageHandlers.corvan.postMessage(JSON.stringify({cmd: 'get_app_info', args: {}}))
              .then(t => listo(Object.keys(JSON.parse(t).value)));""")
        self.assertEqual(orden, ["db_path", "db_size_kb", "total_cfdis", "total_nomina", "total_listas"])

    def test_escribir_archivo_en_casa(self):
        s = self.sesion()
        destino = os.path.join(self.home, "Documentos", "reporte.xlsx")
        os.makedirs(os.path.dirname(destino))
        contenido = bytes(range(256)) * 10
        datos = base64.b64encode(contenido).decode()
        self.assertEqual(s.llamar("fs.write_file", {"path": destino, "data": datos}), {"ok": True, "value": None})
        with open(destino, "rb") as f:
            self.assertEqual(f.read(), contenido)
        fuera = os.path.join(self.tmp, "fuera.txt")
        self.assertEqual(s.llamar("fs.write_file", {"path": fuera, "data": datos}),
                         {"ok": False, "error": "forbidden path: " + fuera})
        self.assertFalse(os.path.exists(fuera))

    def test_almacenamiento_sobrevive_a_reiniciar(self):
        s = self.sesion()
        valor = '{"state":{"fieles":[],"fielActivaId":null,"fielInfo":null,"cerPath":"","keyPath":"","rfcActivo":"AAA010101AAA"},"version":0}'
        s.ejecutar("localStorage.setItem('corvan-fiel-v2', arguments[0])", valor)
        s.cerrar_ventana()
        s2 = self.sesion()
        self.assertEqual(s2.ejecutar("return localStorage.getItem('corvan-fiel-v2')"), valor)
        self.assertTrue(os.path.isdir(os.path.join(self.xdg, "com.corvan.app", "webview")))

    def test_recargar_en_otra_ruta(self):
        s = self.sesion()
        s.ir(ORIGEN + "/descarga")
        s.esperar("return location.pathname === '/descarga' && document.readyState === 'complete'")
        s.ejecutar("window.__antes_de_recargar = true")
        s.pedir("POST", "/refresh", {})
        # A new document, still on the route.
        s.esperar("return !window.__antes_de_recargar && document.readyState === 'complete'")
        self.assertEqual(s.ejecutar("return location.pathname"), "/descarga")
        mismos = s.ejecutar_async("""const listo = arguments[0];
            Promise.all(['/', '/index.html', location.pathname, '/facturas/123'].map(u => fetch(u).then(r => r.text())))
              .then(ts => listo(ts[0].length > 0 && ts.every(t => t === ts[0])));""")
        self.assertTrue(mismos)
        s.esperar("const r = document.getElementById('root'); return r && r.childNodes.length > 0")

    def test_enlaces(self):
        # A stand-in default handler for web links records what the desktop would open.
        marca = os.path.join(self.tmp, "abiertos.txt")
        manejador = os.path.join(self.tmp, "abrir.sh")
        with open(manejador, "w") as f:
            f.write(f'#!/bin/sh\necho "$1" >> "{marca}"\n')
        os.chmod(manejador, stat.S_IRWXU)
        apps = os.path.join(self.xdg, "applications")
        os.makedirs(apps)
        with open(os.path.join(apps, "corvan-prueba.desktop"), "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName=Prueba\nExec={manejador} %u\n"
                    "MimeType=x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/file;\n")
        conf = self.entorno["XDG_CONFIG_HOME"]
        os.makedirs(conf)
        with open(os.path.join(conf, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=corvan-prueba.desktop\n"
                    "x-scheme-handler/http=corvan-prueba.desktop\nx-scheme-handler/file=corvan-prueba.desktop\n")
        s = self.sesion()
        s.ejecutar("""
            for (const [id, href, target] of [['nueva', 'https://www.sat.gob.mx/consulta', '_blank'],
                                              ['misma', 'https://omawww.sat.gob.mx/', ''],
                                              ['archivo', 'file:///etc/passwd', '_blank'],
                                              ['control', 'https://www.sat.gob.mx/ctrl', '']]) {
              const a = document.createElement('a');
              a.id = id; a.href = href; a.textContent = id; if (target) a.target = target;
              a.style = 'display:block;font-size:40px';
              document.body.prepend(a);
            }""")
        for ident in ("misma", "archivo", "nueva"):
            elemento = s.pedir("POST", "/element", {"using": "css selector", "value": "#" + ident})
            s.pedir("POST", f"/element/{next(iter(elemento.values()))}/click", {})
        # The same kind of link as "misma", clicked with Ctrl held.
        control = s.pedir("POST", "/element", {"using": "css selector", "value": "#control"})
        s.pedir("POST", "/actions", {"actions": [
            {"type": "key", "id": "teclado", "actions": [{"type": "keyDown", "value": "\uE009"}, {"type": "pause", "duration": 0},
                                                         {"type": "pause", "duration": 0}, {"type": "keyUp", "value": "\uE009"}]},
            {"type": "pointer", "id": "raton", "parameters": {"pointerType": "mouse"}, "actions": [
                {"type": "pointerMove", "origin": control, "x": 0, "y": 0},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}, {"type": "pause", "duration": 0}]}]})
        s.pedir("DELETE", "/actions")

        def abiertos():
            if not os.path.exists(marca):
                return []
            with open(marca) as f:
                return f.read().split()
        esperar_que(lambda: len(abiertos()) >= 2, "dos enlaces abiertos por el escritorio")
        # Time for a link that must not open to show up, had it been handed to the desktop.
        time.sleep(0.5)
        with open(marca) as f:
            self.assertEqual(sorted(f.read().split()), ["https://www.sat.gob.mx/consulta", "https://www.sat.gob.mx/ctrl"])
        # The window never left the application.
        self.assertEqual(s.ejecutar("return location.href"), ORIGEN + "/")
        s.ejecutar("location.href = 'https://www.sat.gob.mx/'")
        # Time for the page to leave, had the window let it go: nothing comes of a refused move.
        time.sleep(0.5)
        self.assertEqual(s.ejecutar("return location.href"), ORIGEN + "/")


if __name__ == "__main__":
    unittest.main()
