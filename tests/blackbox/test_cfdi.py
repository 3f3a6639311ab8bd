"""CFDI import and storage through corvan-invoke: files and folders, saving, re-import, list,
detail and payroll, with the texts the page receives."""
import json
import os
import shutil
import tempfile
import unittest

from corvan import CasoCorvan, FIXTURES

CORPUS = os.path.join(FIXTURES, "cfdi")


def cfdi_xml(uuid, total="116.00", extra="", tipo="I", fecha="2024-01-10T10:00:00", emisor="EKU9003173C9",
             receptor="XAXX010101000"):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<cfdi:Comprobante Version="4.0" Fecha="{fecha}" SubTotal="100.00" Total="{total}" '
            f'Moneda="MXN" TipoDeComprobante="{tipo}" LugarExpedicion="01000">'
            f'<cfdi:Emisor Rfc="{emisor}" Nombre="ESCUELA KEMPER"/>'
            f'<cfdi:Receptor Rfc="{receptor}" Nombre="PÚBLICO" UsoCFDI="G03"/>'
            f'<cfdi:Conceptos><cfdi:Concepto ClaveProdServ="01010101" Cantidad="1" ClaveUnidad="H87" '
            f'Descripcion="Artículo" ValorUnitario="100" Importe="100"/></cfdi:Conceptos>'
            f'<cfdi:Impuestos><cfdi:Traslados><cfdi:Traslado Base="100" Impuesto="002" TasaOCuota="0.160000" '
            f'Importe="16.00"/></cfdi:Traslados></cfdi:Impuestos>{extra}'
            f'<cfdi:Complemento><tfd:TimbreFiscalDigital UUID="{uuid}" FechaTimbrado="{fecha}" '
            f'SelloCFD="sello" NoCertificadoSAT="300"/></cfdi:Complemento></cfdi:Comprobante>')


class Cfdis(CasoCorvan):
    def setUp(self):
        super().setUp()
        self.xml = tempfile.mkdtemp(prefix="corvan-xml-")
        self.addCleanup(shutil.rmtree, self.xml, ignore_errors=True)

    def archivo(self, nombre, contenido, carpeta=None):
        ruta = os.path.join(carpeta or self.xml, nombre)
        with open(ruta, "wb") as f:
            f.write(contenido.encode("utf-8") if isinstance(contenido, str) else contenido)
        return ruta

    # -- files ------------------------------------------------------------------------------

    def test_parsear_xml(self):
        ruta = self.archivo("a.xml", "\ufeff" + cfdi_xml("aaaa-1"))
        c = self.ok("parsear_xml", {"xmlPath": ruta})
        self.assertEqual(list(c)[:4], ["uuid", "version", "tipo", "estatus"])
        self.assertEqual((c["uuid"], c["tipo"], c["total"], c["nombre_receptor"]), ("AAAA-1", "Ingreso", 116.0, "PÚBLICO"))
        self.assertEqual(c["impuestos"], [{"tipo": "IVA", "traslado_retencion": "Traslado", "tasa": 0.16,
                                           "importe": 16.0, "base_impuesto": 100.0}])
        # The reply writes whole amounts with their fraction.
        r = self.invocar("parsear_xml", {"xmlPath": ruta})
        self.assertIn('"total":116.0,', r.salida)

        falta = os.path.join(self.xml, "no-existe.xml")
        latin1 = self.archivo("latin1.xml", cfdi_xml("b").encode("iso-8859-1"))
        ascii_ = self.archivo("ascii.xml", cfdi_xml("b").replace("Ú", "U").replace("í", "i"))
        casos = [
            (falta, f"No se pudo leer {falta}: No such file or directory"),
            (self.xml, f"No se pudo leer {self.xml}: Is a directory"),
            (latin1, f"No se pudo leer {latin1}: stream did not contain valid UTF-8"),
            (self.archivo("mal.xml", "<a><b></a>"),
             "Error parseando XML: ill-formed document: expected `</b>`, but `</a>` was found"),
            (self.archivo("sin.xml", "<cfdi:Comprobante/>"), "El XML no contiene un UUID válido (¿es un CFDI?)"),
            (self.archivo("vacio.xml", b""), f"No se pudo leer {self.xml}/vacio.xml: archivo vacío"),
            (self.archivo("blanco.xml", "\ufeff \n"), "El XML no contiene un UUID válido (¿es un CFDI?)"),
        ]
        for ruta_mala, texto in casos:
            self.assertEqual(self.falla("parsear_xml", {"xmlPath": ruta_mala}), texto)
        # A pipe is refused rather than waited on; a file beyond any real CFDI is refused unread.
        tubo = os.path.join(self.xml, "tubo.xml")
        os.mkfifo(tubo)
        self.assertEqual(self.falla("parsear_xml", {"xmlPath": tubo}), f"No se pudo leer {tubo}: not a regular file")
        enorme = os.path.join(self.xml, "enorme.xml")
        with open(enorme, "wb") as f:
            f.truncate(300 << 20)  # sparse: no disk is used
        self.assertEqual(self.falla("parsear_xml", {"xmlPath": enorme}),
                         f"No se pudo leer {enorme}: file too large (the limit is 256 MiB)")
        self.assertEqual(self.ok("parsear_xml", {"xmlPath": ascii_})["uuid"], "B")
        self.assertEqual(self.falla("parsear_xml", {"xmlPath": 5}),
                         "invalid args `xmlPath` for command `parsear_xml`: invalid type: integer `5`, expected a string")

    def test_parsear_directorio(self):
        self.archivo("a.xml", cfdi_xml("a"))
        self.archivo("b.XML", cfdi_xml("b"))
        self.archivo("c.txt", cfdi_xml("c"))
        self.archivo(".xml", cfdi_xml("d"))
        self.archivo("roto.xml", "<a><b></a>")
        self.archivo("nocfdi.xml", "<cfdi:Comprobante/>")
        self.archivo("latin1.xml", cfdi_xml("e").encode("iso-8859-1"))
        os.mkdir(os.path.join(self.xml, "sub.xml"))
        os.mkfifo(os.path.join(self.xml, "tubo.xml"))
        self.archivo("salto\nde línea.xml", "<a></b\n>")
        self.archivo("vacio.xml", b"")
        # Names that are not UTF-8: a Latin-1 é and a lone continuation byte.
        self.archivo(os.fsdecode(b"caf\xe9.xml"), "<cfdi:Comprobante/>")
        self.archivo(os.fsdecode(b"\x80b.xml"), cfdi_xml("g"))
        os.mkdir(os.path.join(self.xml, "sub"))
        self.archivo("f.xml", cfdi_xml("f"), os.path.join(self.xml, "sub"))
        r = self.invocar("parsear_directorio", {"dirPath": self.xml})
        self.assertEqual(r.codigo, 0, r.error)
        lista = r.valor
        self.assertEqual(sorted(c["uuid"] for c in lista), ["A", "G"])
        self.assertEqual({c["estatus"] for c in lista}, {"Vigente"})
        # One tagged line per skipped file, naming it and the reason.
        lineas = [l for l in r.error.splitlines() if l.startswith("[parsear_directorio] ")]
        self.assertEqual(len(lineas), 8, r.error)
        self.assertEqual(len(r.error.splitlines()), 8, r.error)  # a name with a line break stays on its line
        self.assertTrue(any("salto de línea.xml: Error parseando XML: " in l for l in lineas), r.error)
        for nombre, razon in [("roto.xml", "Error parseando XML: "), ("nocfdi.xml", "El XML no contiene"),
                              ("latin1.xml", "stream did not contain valid UTF-8"), ("sub.xml", "Is a directory"),
                              ("tubo.xml", "not a regular file"), ("vacio.xml", "archivo vacío"),
                              ("caf\ufffd.xml", "El XML no contiene")]:
            ruta = os.path.join(self.xml, nombre)
            self.assertTrue(any(l.startswith(f"[parsear_directorio] {ruta}: ") and razon in l for l in lineas), nombre)

        # Asked for them, the reply names each file left out by its name in the folder, with the
        # reason, beside the same list.
        con = self.ok("parsear_directorio", {"dirPath": self.xml, "conOmitidos": True})
        self.assertEqual(list(con), ["cfdis", "omitidos"])
        self.assertEqual(con["cfdis"], lista)
        omitidos = dict(o[1:].split('": ', 1) for o in con["omitidos"])
        self.assertEqual(len(omitidos), len(con["omitidos"]))
        razones = {
            "roto.xml": "Error parseando XML: ill-formed document: expected `</b>`, but `</a>` was found",
            "nocfdi.xml": "El XML no contiene un UUID válido (¿es un CFDI?)",
            "caf\ufffd.xml": "El XML no contiene un UUID válido (¿es un CFDI?)",
            "latin1.xml": "stream did not contain valid UTF-8",
            "sub.xml": "Is a directory",
            "tubo.xml": "not a regular file",
            "vacio.xml": "archivo vacío",
        }
        self.assertEqual(set(omitidos), set(razones) | {"salto\nde línea.xml"})
        for nombre, razon in razones.items():
            self.assertEqual(omitidos[nombre], razon, nombre)
        self.assertTrue(omitidos["salto\nde línea.xml"].startswith("Error parseando XML: "))
        self.assertEqual(self.ok("parsear_directorio", {"dirPath": self.xml, "conOmitidos": False}), lista)

        vacia = tempfile.mkdtemp(dir=self.xml)
        self.assertEqual(self.ok("parsear_directorio", {"dirPath": vacia}), [])
        self.assertEqual(self.ok("parsear_directorio", {"dirPath": vacia, "conOmitidos": True}),
                         {"cfdis": [], "omitidos": []})
        self.assertEqual(self.falla("parsear_directorio", {"dirPath": vacia, "conOmitidos": "si"}),
                         "invalid args `conOmitidos` for command `parsear_directorio`: "
                         "invalid type: string \"si\", expected a boolean")
        falta = os.path.join(self.xml, "no-existe")
        self.assertEqual(self.falla("parsear_directorio", {"dirPath": falta}), f"Directorio no encontrado: {falta}")
        self.assertEqual(self.falla("parsear_directorio", {"dirPath": os.path.join(self.xml, "a.xml")}),
                         "Not a directory")

    def test_respuesta_del_directorio_byte_a_byte(self):
        """The folder's reply is, byte for byte, the list of what parsear_xml answers for each file
        it reads, in the folder's listing order: documents far smaller than a reading's working
        room, one whose record is longer than its file, one of a few hundred kilobytes, the real
        ones of the corpus, and files that are skipped."""
        import subprocess
        from corvan import INVOKE
        self.archivo("chico.xml", cfdi_xml("CHICO"))
        # Each &#1; (4 bytes) becomes \u0001 (6 bytes) in the record.
        self.archivo("crece.xml", cfdi_xml("CRECE", extra="").replace('Descripcion="Artículo"',
                                                                    'Descripcion="' + "&#1;" * 3000 + '"'))
        self.archivo("grande.xml", cfdi_xml("GRANDE").replace('Descripcion="Artículo"',
                                                              'Descripcion="' + "Artículo ñ " * 40000 + '"'))
        self.archivo("roto.xml", "<a><b></a>")
        for i in range(40):
            self.archivo(f"n{i:03d}.xml", cfdi_xml(f"N{i}", total=f"{100 + i}.50"))
        if os.path.isdir(CORPUS):
            for nombre in os.listdir(CORPUS):
                shutil.copy(os.path.join(CORPUS, nombre), self.xml)

        def crudo(comando, args):
            p = subprocess.run([INVOKE, comando, json.dumps(args)], env=self.entorno, capture_output=True,
                               timeout=300)
            return p.returncode, p.stdout

        codigo, respuesta = crudo("parsear_directorio", {"dirPath": self.xml})
        self.assertEqual(codigo, 0)
        registros = []
        for nombre in os.listdir(self.xml):
            codigo, uno = crudo("parsear_xml", {"xmlPath": os.path.join(self.xml, nombre)})
            if codigo == 0:
                registros.append(uno[:-1])
        self.assertGreaterEqual(len(registros), 43)
        self.assertEqual(respuesta, b"[" + b",".join(registros) + b"]\n")
        codigo, con = crudo("parsear_directorio", {"dirPath": self.xml, "conOmitidos": True})
        self.assertEqual(codigo, 0)
        self.assertTrue(con.startswith(b'{"cfdis":[' + b",".join(registros) + b'],"omitidos":['), con[-300:])
        self.assertIn('"roto.xml": Error parseando XML: ill-formed document: expected `</b>`, but `</a>` was found',
                      json.loads(con)["omitidos"])

    # -- storage ----------------------------------------------------------------------------

    def test_flujo_completo_con_el_corpus(self):
        if not os.path.isdir(CORPUS):
            self.skipTest("sin fixtures")
        lista = self.ok("parsear_directorio", {"dirPath": CORPUS})
        # Two files carry no stamp; one states its total as "abc".
        self.assertEqual(len(lista), 10)
        # The list goes back unchanged, through a file as large arguments do.
        args = os.path.join(self.xml, "args.json")
        with open(args, "w") as f:
            json.dump({"cfdis": lista}, f, ensure_ascii=False)
        self.assertEqual(self.ok("guardar_cfdis", "@" + args), 10)
        self.assertEqual(self.ok("guardar_cfdis", "@" + args), 0)
        guardados = self.ok("obtener_cfdis")
        fechas = [c["fecha"] for c in guardados]
        self.assertEqual(fechas, sorted(fechas, reverse=True))
        for c in guardados:
            self.assertEqual((c["sello_cfd"], c["impuestos"], c["conceptos"], c["nomina"], c["pagos"]),
                             ("", [], [], None, []))
        for c in lista:
            d = self.ok("obtener_cfdi_detalle", {"uuid": c["uuid"]})
            self.assertEqual(d, dict(c, sello_cfd="", no_certificado_sat=""))
        nuevos, actualizados, omitidos = self.ok("reimportar_directorio", {"dirPath": CORPUS})
        self.assertEqual((nuevos, actualizados), (0, 10))
        # Each file left out is named with its reason, as the diagnostic stream names it.
        xmls = [n for n in os.listdir(CORPUS) if n.endswith(".xml")]
        self.assertEqual(len(omitidos), len(xmls) - 10)
        self.assertIn(os.path.join(CORPUS, "pycfdi_BAD_cfdi33_structure.xml") +
                      ': El atributo Total de cfdi:Comprobante no es un número: "abc"', omitidos)
        for o in omitidos:
            ruta, razon = o.split(": ", 1)
            self.assertEqual(os.path.dirname(ruta), CORPUS.rstrip("/"))
            self.assertTrue(razon)
        nomina = self.ok("obtener_nomina", {"rfc": "EKU9003173C9", "anio": "2024"})
        self.assertEqual(len(nomina), 1)
        self.assertEqual(list(nomina[0]), [
            "uuid", "fecha", "fecha_pago", "tipo_nomina", "rfc_emisor", "rfc_receptor", "nombre_receptor",
            "curp_trabajador", "num_seguridad_social", "tipo_contrato", "tipo_jornada", "num_dias_pagados",
            "salario_base", "salario_diario_integrado", "total_percepciones", "total_deducciones",
            "total_otros_pagos", "neto"])
        self.assertEqual((nomina[0]["uuid"], nomina[0]["neto"], nomina[0]["fecha_pago"]),
                         ("1AC10691-E5C5-422F-9EC0-0AAFE486D493", 4700.0, "2023-05-24"))

    def test_errores_del_argumento_cfdis(self):
        c = self.ok("parsear_xml", {"xmlPath": self.archivo("a.xml", cfdi_xml("a"))})
        sin_uuid = dict(c)
        del sin_uuid["uuid"]
        prefijo = "invalid args `cfdis` for command `guardar_cfdis`: "
        casos = [
            ({}, "command guardar_cfdis missing required key cfdis"),
            ({"cfdis": {}}, "invalid type: map, expected a sequence"),
            ({"cfdis": [c, sin_uuid, dict(c, uuid="C")]}, "missing field `uuid`"),
            ({"cfdis": [dict(c, total="116")]}, 'invalid type: string "116", expected f64'),
            ({"cfdis": [dict(c, total=None)]}, "invalid type: null, expected f64"),
            ({"cfdis": [list(c.values())[:27]]}, "invalid length 27, expected struct Cfdi with 28 elements"),
            ({"cfdis": [list(c.values()) + [1]]}, "invalid length 29, expected fewer elements in array"),
        ]
        for args, texto in casos:
            self.assertEqual(self.falla("guardar_cfdis", args), prefijo + texto)
        self.assertEqual(self.ok("obtener_cfdis"), [])  # nothing of a refused list was stored
        self.assertEqual(self.ok("guardar_cfdis", {"cfdis": []}), 0)
        # The array form and an integer amount read like the object.
        self.assertEqual(self.ok("guardar_cfdis", {"cfdis": [list(dict(c, total=116).values())]}), 1)
        self.assertEqual(self.ok("obtener_cfdi_detalle", {"uuid": "A", "extra": 1})["total"], 116.0)
        self.assertEqual(self.falla("obtener_cfdi_detalle", {"uuid": None}),
                         "invalid args `uuid` for command `obtener_cfdi_detalle`: invalid type: null, expected a string")
        self.assertEqual(self.falla("obtener_cfdi_detalle", {"uuid": "a"}), "CFDI no encontrado: Query returned no rows")

    def test_importe_que_no_es_numero_omite_el_archivo(self):
        casos = {
            "nan.xml": (cfdi_xml("nan-1", total="NaN"), 'El atributo Total de cfdi:Comprobante no es un número: "NaN"'),
            "inf.xml": (cfdi_xml("inf-1", extra='<pago20:DoctoRelacionado IdDocumento="d" ImpPagado="inf"/>'),
                        'El atributo ImpPagado de pago20:DoctoRelacionado no es un número: "inf"'),
            "enorme.xml": (cfdi_xml("big-1", total="1e400"),
                           'El atributo Total de cfdi:Comprobante no es un número: "1e400"'),
            "digitos.xml": (cfdi_xml("dig-1", total="9" * 1000000),
                            'El atributo Total de cfdi:Comprobante no es un número: "' + "9" * 40 + '…"'),
            "miles.xml": (cfdi_xml("mil-1", total="1,116.00"),
                          'El atributo Total de cfdi:Comprobante no es un número: "1,116.00"'),
        }
        for nombre, (xml, _) in casos.items():
            self.archivo(nombre, xml)
        self.archivo("bien.xml", cfdi_xml("bien-1", total=""))
        nuevos, actualizados, omitidos = self.ok("reimportar_directorio", {"dirPath": self.xml})
        self.assertEqual((nuevos, actualizados), (1, 0))
        self.assertEqual(sorted(omitidos), sorted(os.path.join(self.xml, n) + ": " + r for n, (_, r) in casos.items()))
        # An empty amount is one the document leaves out.
        self.assertEqual([(c["uuid"], c["total"]) for c in self.ok("obtener_cfdis")], [("BIEN-1", 0.0)])
        self.assertEqual(self.falla("parsear_xml", {"xmlPath": os.path.join(self.xml, "nan.xml")}), casos["nan.xml"][1])

    def test_reimportar(self):
        self.archivo("a.xml", cfdi_xml("a"))
        self.assertEqual(self.ok("reimportar_directorio", {"dirPath": self.xml}), [1, 0, []])
        self.sql("UPDATE cfdi SET estatus = 'Cancelado' WHERE uuid = 'A'")
        self.archivo("a.xml", cfdi_xml("a", total="200.00", extra='<nomina12:Nomina Version="1.2"/>'))
        self.assertEqual(self.ok("reimportar_directorio", {"dirPath": self.xml}), [0, 1, []])
        d = self.ok("obtener_cfdi_detalle", {"uuid": "A"})
        self.assertEqual((d["estatus"], d["total"], d["nomina"]["version_nomina"]), ("Cancelado", 200.0, "1.2"))
        self.assertEqual(len(d["conceptos"]), 1)
        vacia = tempfile.mkdtemp(dir=self.xml)
        r = self.invocar("reimportar_directorio", {"dirPath": vacia})
        self.assertEqual((r.codigo, r.salida), (0, "[0,0,[]]\n"))
        # Two files of one UUID on an empty store: one new CFDI, the copy named, nothing "updated".
        otra = tempfile.mkdtemp(dir=self.xml)
        for nombre in ("uno.xml", "dos.xml"):
            with open(os.path.join(otra, nombre), "w", encoding="utf-8") as f:
                f.write(cfdi_xml("dup"))
        with open(os.path.join(otra, "sin_timbre.xml"), "w", encoding="utf-8") as f:
            f.write('<cfdi:Comprobante Version="4.0" Total="1"/>')
        self.archivo(os.fsdecode(b"\xff.xml"), b"", otra)
        self.archivo(os.fsdecode(b"tres\xe9.xml"), cfdi_xml("dup"), otra)
        self.sql("DELETE FROM cfdi")
        nuevos, actualizados, omitidos = self.ok("reimportar_directorio", {"dirPath": otra})
        self.assertEqual((nuevos, actualizados, len(omitidos)), (1, 0, 4))
        self.assertTrue(any(o.startswith(os.path.join(otra, "sin_timbre.xml") + ": ") for o in omitidos), omitidos)
        self.assertIn(os.path.join(otra, "\ufffd.xml") + ": archivo vacío", omitidos)
        repetidos = [o for o in omitidos if ": UUID repetido, ya leído de " + otra in o]
        self.assertEqual(len(repetidos), 2, omitidos)
        self.assertTrue(any("tres\ufffd.xml" in o for o in repetidos), omitidos)
        falta = os.path.join(self.xml, "x")
        self.assertEqual(self.falla("reimportar_directorio", {"dirPath": falta}), f"Directorio no encontrado: {falta}")

    def test_nomina_argumentos(self):
        self.assertEqual(self.falla("obtener_nomina", {"rfc": "X"}),
                         "invalid args `anio` for command `obtener_nomina`: command obtener_nomina missing required key anio")
        self.assertEqual(self.falla("obtener_nomina", {"rfc": "X", "anio": 2024}),
                         "invalid args `anio` for command `obtener_nomina`: invalid type: integer `2024`, expected a string")
        self.assertEqual(self.falla("obtener_nomina", {"rfc": "X", "anio": None}),
                         "invalid args `anio` for command `obtener_nomina`: invalid type: null, expected a string")
        self.assertEqual(self.ok("obtener_nomina", {"rfc": "X", "anio": "2024"}), [])


if __name__ == "__main__":
    unittest.main()
