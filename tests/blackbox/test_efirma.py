"""validar_fiel and inspeccionar_key through corvan-invoke, with e.firma files made by openssl."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from corvan import FIXTURES, CasoCorvan

PASSWORD = "Contraseña 1"


def openssl(carpeta, *args):
    subprocess.run(["openssl", *args], cwd=carpeta, check=True, capture_output=True)


def tlv(tag, contenido):
    n = len(contenido)
    if n < 0x80:
        return bytes([tag, n]) + contenido
    largo = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([tag, 0x80 | len(largo)]) + largo + contenido


def elementos(contenido):
    """The (tag, content) pairs of a run of DER elements (definite lengths, one-byte tags)."""
    out, i = [], 0
    while i < len(contenido):
        tag, n, cabecera = contenido[i], contenido[i + 1], 2
        if n & 0x80:
            cabecera += n & 0x7F
            n = int.from_bytes(contenido[i + 2:i + cabecera], "big")
        out.append((tag, contenido[i + cabecera:i + cabecera + n]))
        i += cabecera + n
    return out


def con_iteraciones(llave, cuenta):
    """An encrypted .key (PBES2 with PBKDF2, or PKCS#12 PBE) with its iteration count's INTEGER
    content replaced, every element around it rebuilt with its new length."""
    [(_, externo)] = elementos(llave)
    (_, alg), datos = elementos(externo)
    (_, oid), (_, params) = elementos(alg)

    def cambiar(parametros):  # salt, count, anything after
        sal, _, *resto = elementos(parametros)
        return tlv(0x30, b"".join(tlv(*e) for e in [sal, (0x02, cuenta), *resto]))

    if oid == bytes.fromhex("2A864886F70D010C0103"):
        nuevos = cambiar(params)
    else:
        (_, kdf), cifrado = elementos(params)
        (_, kdf_oid), (_, pbkdf2) = elementos(kdf)
        nuevos = tlv(0x30, tlv(0x30, tlv(0x06, kdf_oid) + cambiar(pbkdf2)) + tlv(*cifrado))
    return tlv(0x30, tlv(0x30, tlv(0x06, oid) + nuevos) + tlv(*datos))


class Fiel(CasoCorvan):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="corvan-efirma-bb-")
        d = cls.dir
        with open(os.path.join(d, "req.cnf"), "w") as f:
            f.write("[req]\ndistinguished_name = dn\nstring_mask = utf8only\nprompt = no\n[dn]\n")
        openssl(d, "genrsa", "-out", "a.pem", "2048")
        openssl(d, "genrsa", "-out", "b.pem", "2048")
        openssl(d, "req", "-new", "-x509", "-key", "a.pem", "-config", "req.cnf", "-utf8", "-days", "30",
                "-subj", "/O=MI EMPRESA SA/x500UniqueIdentifier=MEM010101AB1 \\/ PEGJ800101AB1/CN=MI EMPRESA",
                "-outform", "DER", "-out", "a.cer")
        openssl(d, "x509", "-inform", "DER", "-in", "a.cer", "-out", "a_pem.cer")
        for nombre, opciones in (("a_pbes2.key", ["-v2", "des3"]), ("a_pkcs12.key", ["-v1", "PBE-SHA1-3DES"])):
            openssl(d, "pkcs8", "-topk8", "-in", "a.pem", "-outform", "DER", "-passout", "pass:" + PASSWORD,
                    "-iter", "2048", *opciones, "-out", nombre)
        openssl(d, "pkcs8", "-topk8", "-in", "b.pem", "-outform", "DER", "-passout", "pass:" + PASSWORD,
                "-v2", "aes-256-cbc", "-out", "b_pbes2.key")
        openssl(d, "rsa", "-in", "a.pem", "-traditional", "-outform", "DER", "-out", "a_pkcs1.key")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def ruta(self, nombre):
        return os.path.join(self.dir, nombre)

    def validar(self, cer, key, password=PASSWORD):
        return self.invocar("validar_fiel", {"cerPath": self.ruta(cer), "keyPath": self.ruta(key),
                                              "password": password})

    def test_resumen_de_persona_moral(self):
        for key in ("a_pbes2.key", "a_pkcs12.key", "a_pkcs1.key"):
            r = self.validar("a.cer", key)
            self.assertEqual(r.codigo, 0, r.salida)
            # The reply is the compact JSON text with the fields in order.
            self.assertRegex(r.salida, r'^\{"rfc":"MEM010101AB1","rfc_representante":"PEGJ800101AB1",'
                                       r'"nombre":"MI EMPRESA SA","tipo":"Moral","vigente":true,'
                                       r'"fecha_vencimiento":"[A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} '
                                       r'\d\d:\d\d:\d\d \+0000"\}\n$')

    def test_errores(self):
        casos = [
            (("no.cer", "no.key"), "No such file or directory (os error 2)"),
            (("a.cer", "no.key"), "No such file or directory (os error 2)"),
            (("a.cer", "a_pbes2.key", "mala"),
             "Contraseña incorrecta o .key inválido: Contraseña incorrecta para el archivo .key (PBES2)"),
            (("a.cer", "b_pbes2.key"),
             "Contraseña incorrecta o .key inválido: La llave privada no corresponde al certificado"),
        ]
        for args, texto in casos:
            r = self.validar(*args)
            self.assertEqual((r.codigo, r.valor), (1, texto), args)
        # A wrong PKCS#12 password fails the padding check, or in about one case in 256 (the salt
        # is new on every run) passes it and fails as RSA instead: a refusal either way.
        r = self.validar("a.cer", "a_pkcs12.key", "")
        self.assertEqual(r.codigo, 1)
        self.assertRegex(r.valor, r"^Contraseña incorrecta o \.key inválido: (Contraseña incorrecta para el archivo "
                                  r"\.key \(PKCS#12 PBE\)|El \.key se descifró pero no pudo parsearse como RSA: .+)$")
        # A PEM certificate says which form is expected, however its text begins.
        with open(self.ruta("a_pem.cer"), "rb") as f:
            pem = f.read()
        for nombre, contenido in (("a_pem.cer", None), ("bom_pem.cer", b"\xef\xbb\xbf" + pem),
                                  ("crlf_pem.cer", b"\r\n" + pem.replace(b"\n", b"\r\n"))):
            if contenido:
                with open(self.ruta(nombre), "wb") as f:
                    f.write(contenido)
            r = self.validar(nombre, "a_pbes2.key", "mala")
            self.assertEqual((r.codigo, r.valor), (1, "No se pudo leer el .cer: el archivo es un certificado en texto "
                                                      "PEM; se espera el .cer binario (DER) que entrega el SAT"), nombre)

    def test_iteraciones_que_ninguna_llave_lleva(self):
        # The right password with a count no key maker writes: the count's own text, never a wrong
        # password; read in full, so 2^64 + 2,048 is not taken for the 2,048 the key was made with.
        cuentas = {"0": "00", "-1": "FF", "vacía": "", "2^32": "0100000000", "2^64 + 2048": "010000000000000800",
                   "enorme": "7F" + "FF" * 40, "negativa con 2048 al final": "FF00000800"}
        for llave, forma in (("a_pbes2.key", "PBES2"), ("a_pkcs12.key", "PKCS#12 PBE")):
            with open(self.ruta(llave), "rb") as f:
                original = f.read()
            # The count the key was made with, rebuilt the same way, still opens it.
            with open(self.ruta("cuenta.key"), "wb") as f:
                f.write(con_iteraciones(original, bytes.fromhex("0800")))
            self.assertEqual(self.validar("a.cer", "cuenta.key").codigo, 0, llave)
            for nombre, cuenta in cuentas.items():
                with self.subTest(llave=llave, cuenta=nombre):
                    with open(self.ruta("cuenta.key"), "wb") as f:
                        f.write(con_iteraciones(original, bytes.fromhex(cuenta)))
                    r = self.validar("a.cer", "cuenta.key")
                    self.assertEqual((r.codigo, r.valor), (1, "Contraseña incorrecta o .key inválido: Número de "
                                                              f"iteraciones fuera de lo admitido en el archivo .key ({forma})"))
                    self.assertNotIn("Contraseña incorrecta para", r.valor)

    def test_argumentos(self):
        r = self.invocar("validar_fiel", {"cerPath": "x", "keyPath": "y"})
        self.assertEqual((r.codigo, r.valor), (1, "invalid args `password` for command `validar_fiel`: "
                                                  "command validar_fiel missing required key password"))
        r = self.invocar("validar_fiel", {"cerPath": 1, "keyPath": "y", "password": "z"})
        self.assertEqual((r.codigo, r.valor), (1, "invalid args `cerPath` for command `validar_fiel`: "
                                                  "invalid type: integer `1`, expected a string"))

    def test_inspeccionar_key(self):
        casos = [
            ("a_pbes2.key", 0, "OID: 1.2.840.113549.1.5.13"),
            ("a_pkcs12.key", 0, "OID: 1.2.840.113549.1.12.1.3"),
            ("a_pkcs1.key", 1, "Estructura inesperada: tag=0x02"),
            ("no.key", 1, "No such file or directory (os error 2)"),
        ]
        for nombre, codigo, texto in casos:
            r = self.invocar("inspeccionar_key", {"keyPath": self.ruta(nombre)})
            self.assertEqual((r.codigo, r.valor), (codigo, texto), nombre)
        with open(self.ruta("corto.key"), "wb") as f:
            f.write(b"\x30\x82\x01")
        r = self.invocar("inspeccionar_key", {"keyPath": self.ruta("corto.key")})
        self.assertEqual((r.codigo, r.valor), (1, "DER: longitud truncada"))


class EfirmaDelSat(CasoCorvan):
    def test_efirma_de_prueba(self):
        base = os.path.join(FIXTURES, "efirma")
        if not os.path.isdir(base):
            self.skipTest("sin ../shared/fixtures")
        with open(os.path.join(base, "EKU9003173C9-password.txt")) as f:
            password = f.read().strip()
        r = self.invocar("validar_fiel", {"cerPath": os.path.join(base, "EKU9003173C9.cer"),
                                          "keyPath": os.path.join(base, "EKU9003173C9.key"),
                                          "password": password})
        self.assertEqual(r.codigo, 0, r.salida)
        valor = r.valor
        self.assertEqual(valor, {"rfc": "EKU9003173C9", "rfc_representante": "VADA800927DJ3",
                                 "nombre": "ESCUELA KEMPER URGATE SA DE CV", "tipo": "Moral",
                                 "vigente": valor["vigente"], "fecha_vencimiento": "Mon, 17 May 2027 04:37:14 +0000"})
        self.assertIsInstance(valor["vigente"], bool)
        self.assertEqual(list(json.loads(r.salida).keys()),
                         ["rfc", "rfc_representante", "nombre", "tipo", "vigente", "fecha_vencimiento"])
        r = self.invocar("inspeccionar_key", {"keyPath": os.path.join(base, "EKU9003173C9.key")})
        self.assertEqual((r.codigo, r.valor), (0, "OID: 1.2.840.113549.1.5.13"))


if __name__ == "__main__":
    unittest.main()
