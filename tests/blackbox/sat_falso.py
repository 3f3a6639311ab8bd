"""A fake SAT for the black-box suites: HTTPS on 127.0.0.1 with a CA made at test time.

It checks every request it gets — method, path, Host, the headers the program sets and their
order, the Authorization and User-Agent rules, the envelope against its template, the digest and
the RSA-SHA1 signature as a verifier canonicalises them (exclusive C14N) — and answers from the
scenario each test puts in place. Every departure it finds is kept in `errores`; a test that used
it ends by asserting that list is empty.

Standard library only, plus the openssl command line to make the CA, the server certificate and
test e.firmas.
"""
import atexit
import base64
import binascii
import bz2
import datetime
import hashlib
import http.server
import io
import lzma
import os
import re
import shutil
import socket
import ssl
import struct
import subprocess
import tempfile
import threading
import time
import zipfile
import zlib
from xml.dom import minidom

from corvan import FIXTURES, CasoCorvan

HOST_AUTENTICACION = "cfdidescargamasivasolicitud.clouda.sat.gob.mx"
HOST_DESCARGA = "cfdidescargamasiva.clouda.sat.gob.mx"
NS_AUTENTICACION = "http://DescargaMasivaTerceros.gob.mx"
NS_DESCARGA = "http://DescargaMasivaTerceros.sat.gob.mx"
DSIG = "http://www.w3.org/2000/09/xmldsig#"
WSU = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd"
WSSE = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"

RUTA_AUT = "/Autenticacion/Autenticacion.svc"
RUTA_SOL = "/SolicitaDescargaService.svc"
RUTA_VER = "/VerificaSolicitudDescargaService.svc"
RUTA_DES = "/DescargaMasivaService.svc"

ACCION_AUT = NS_AUTENTICACION + "/IAutenticacion/Autentica"
ACCION_VER = NS_DESCARGA + "/IVerificaSolicitudDescargaService/VerificaSolicitudDescarga"
ACCION_DES = NS_DESCARGA + "/IDescargaMasivaTercerosService/Descargar"
ACCIONES_SOL = {op: NS_DESCARGA + "/ISolicitaDescargaService/" + op
                for op in ("SolicitaDescargaFolio", "SolicitaDescargaEmitidos", "SolicitaDescargaRecibidos")}


# ---------------------------------------------------------------------------------------------
# Keys and certificates, made once per test process

_DIR_PKI = None


def _openssl(*args, entrada=None):
    subprocess.run(["openssl", *args], check=True, capture_output=True, input=entrada)


def dir_pki():
    """CA and server certificate for both SAT hosts; made on first use."""
    global _DIR_PKI
    if _DIR_PKI:
        return _DIR_PKI
    d = tempfile.mkdtemp(prefix="sat-falso-pki-")
    atexit.register(shutil.rmtree, d, ignore_errors=True)
    ca_key, ca_pem = os.path.join(d, "ca.key"), os.path.join(d, "ca.pem")
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_pem, "-days", "2",
             "-subj", "/CN=CA de pruebas de Corvan", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    srv_key, srv_csr, srv_pem = (os.path.join(d, n) for n in ("srv.key", "srv.csr", "srv.pem"))
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", srv_key, "-out", srv_csr,
             "-subj", "/CN=" + HOST_AUTENTICACION)
    ext = os.path.join(d, "srv.ext")
    with open(ext, "w") as f:
        f.write(f"subjectAltName=DNS:{HOST_AUTENTICACION},DNS:{HOST_DESCARGA}\n"
                "extendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
    _openssl("x509", "-req", "-in", srv_csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial", "-out", srv_pem,
             "-days", "2", "-extfile", ext)
    _DIR_PKI = d
    return d


def generar_efirma(directorio, password="12345678a", sujeto=None, nombre="fiel"):
    """A test e.firma: DER certificate and PKCS#8 key encrypted with PBES2 (3DES), like the SAT's."""
    sujeto = sujeto or "/CN=EMPRESA DE PRUEBA/O=EMPRESA DE PRUEBA/2.5.4.45=EKU9003173C9 \\/ VADA800927DJ3"
    pem_key, pem_cer = os.path.join(directorio, nombre + ".pem.key"), os.path.join(directorio, nombre + ".pem")
    cer, key = os.path.join(directorio, nombre + ".cer"), os.path.join(directorio, nombre + ".key")
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", pem_key, "-out", pem_cer, "-days", "30",
             "-subj", sujeto)
    _openssl("x509", "-in", pem_cer, "-outform", "DER", "-out", cer)
    _openssl("pkcs8", "-topk8", "-in", pem_key, "-outform", "DER", "-out", key, "-v2", "des3",
             "-passout", "pass:" + password)
    os.remove(pem_key)
    return cer, key, password


# ---------------------------------------------------------------------------------------------
# DER, RSA and exclusive canonicalisation: just what a verifier of these requests needs

def _der(b, i):
    """(tag, start of content, end of content) of the element at i."""
    tag, largo = b[i], b[i + 1]
    i += 2
    if largo & 0x80:
        n = largo & 0x7F
        largo = int.from_bytes(b[i:i + n], "big")
        i += n
    return tag, i, i + largo


def _hijos(b, inicio, fin):
    out = []
    while inicio < fin:
        t, c, f = _der(b, inicio)
        out.append((t, c, f))
        inicio = f
    return out


def datos_certificado(der):
    """(serial, modulus, exponent) of a DER certificate; bytes after it are ignored."""
    _, c, f = _der(der, 0)
    tbs = _hijos(der, *_der(der, c)[1:])
    if tbs[0][0] == 0xA0:
        tbs = tbs[1:]
    serial = int.from_bytes(der[tbs[0][1]:tbs[0][2]], "big")
    _, spki_c, spki_f = tbs[5]
    bits = _hijos(der, spki_c, spki_f)[1]
    clave = der[bits[1] + 1:bits[2]]
    n_el, e_el = _hijos(clave, *_der(clave, 0)[1:])
    return serial, int.from_bytes(clave[n_el[1]:n_el[2]], "big"), int.from_bytes(clave[e_el[1]:e_el[2]], "big")


_DIGEST_INFO_SHA1 = bytes.fromhex("3021300906052b0e03021a05000414")


def verificar_rsa_sha1(cer_der, datos, firma):
    _, n, e = datos_certificado(cer_der)
    k = (n.bit_length() + 7) // 8
    em = pow(int.from_bytes(firma, "big"), e, n).to_bytes(k, "big")
    esperado = b"\x00\x01" + b"\xff" * (k - 3 - len(_DIGEST_INFO_SHA1) - 20) + b"\x00" + _DIGEST_INFO_SHA1 + \
        hashlib.sha1(datos).digest()
    return len(firma) == k and em == esperado


def _esc_texto(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\r", "&#xD;")


def _esc_attr(s):
    return (s.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")
            .replace("\t", "&#x9;").replace("\n", "&#xA;").replace("\r", "&#xD;"))


def c14n_exclusiva(nodo, renderizados=None):
    """Exclusive XML canonicalisation 1.0 without comments of an element subtree."""
    renderizados = dict(renderizados or {})
    if nodo.nodeType == nodo.TEXT_NODE:
        return _esc_texto(nodo.data)
    if nodo.nodeType != nodo.ELEMENT_NODE:
        return ""
    usados = {nodo.prefix or "": nodo.namespaceURI or ""}
    atributos = []
    for a in nodo.attributes.values():
        if a.namespaceURI == "http://www.w3.org/2000/xmlns/":
            continue
        if a.prefix and a.prefix != "xml":
            usados[a.prefix] = a.namespaceURI
        atributos.append(a)
    decl = []
    for prefijo, uri in usados.items():
        if prefijo == "" and uri == "" and renderizados.get("", "") == "":
            continue
        if renderizados.get(prefijo) != uri:
            decl.append((prefijo, uri))
            renderizados[prefijo] = uri
    decl.sort(key=lambda d: d[0])
    atributos.sort(key=lambda a: (a.namespaceURI or "", a.localName))
    out = "<" + nodo.tagName
    for prefijo, uri in decl:
        out += (' xmlns="' if prefijo == "" else f' xmlns:{prefijo}="') + _esc_attr(uri) + '"'
    for a in atributos:
        out += f' {a.name}="{_esc_attr(a.value)}"'
    out += ">"
    for h in nodo.childNodes:
        out += c14n_exclusiva(h, renderizados)
    return out + "</" + nodo.tagName + ">"


def _buscar(nodo, ns, local):
    return nodo.getElementsByTagNameNS(ns, local)


# ---------------------------------------------------------------------------------------------
# Answers

class Respuesta:
    """What the fake answers. `accion`: None (answer), "silencio" (read the request and answer
    nothing for `espera` seconds), "cerrar" (close without answering), "truncar" (headers and
    half the body, then close), "cuerpo_lento" (headers, then nothing for `espera` seconds),
    "largo_enorme" (headers stating a body of 2 GiB, then half the body, then close), "sin_largo" (the
    body with no stated length, ended by closing the connection)."""

    def __init__(self, cuerpo=b"", estado=200, accion=None, espera=0.0, tipo="text/xml; charset=utf-8"):
        self.cuerpo = cuerpo.encode("utf-8") if isinstance(cuerpo, str) else cuerpo
        self.estado, self.accion, self.espera, self.tipo = estado, accion, espera, tipo


def sobre(cuerpo, cabecera=""):
    return ('<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
            + (f"<s:Header>{cabecera}</s:Header>" if cabecera else "") + f"<s:Body>{cuerpo}</s:Body></s:Envelope>")


def resp_token(token):
    return Respuesta(sobre(f'<AutenticaResponse xmlns="{NS_AUTENTICACION}"><AutenticaResult>{token}'
                           f'</AutenticaResult></AutenticaResponse>'))


def resp_solicitud(operacion="SolicitaDescargaEmitidos", id_solicitud="", cod="5000", mensaje="Solicitud Aceptada"):
    attrs = "".join(f' {k}="{v}"' for k, v in (("IdSolicitud", id_solicitud), ("CodEstatus", cod),
                                                ("Mensaje", mensaje)) if v is not None)
    return Respuesta(sobre(f'<{operacion}Response xmlns="{NS_DESCARGA}"><{operacion}Result{attrs} />'
                           f'</{operacion}Response>'))


def resp_verificacion(estado="3", numero="2", paquetes=(), cod="5000", mensaje="Solicitud Aceptada", extra=""):
    attrs = "".join(f' {k}="{v}"' for k, v in (("CodEstatus", cod), ("EstadoSolicitud", estado),
                                                ("CodigoEstadoSolicitud", "5000"), ("NumeroCFDIs", numero),
                                                ("Mensaje", mensaje)) if v is not None)
    ids = "".join(f"<IdsPaquetes>{p}</IdsPaquetes>" for p in paquetes)
    return Respuesta(sobre(f'<VerificaSolicitudDescargaResponse xmlns="{NS_DESCARGA}">'
                           f'<VerificaSolicitudDescargaResult{attrs}{extra}>{ids}</VerificaSolicitudDescargaResult>'
                           f'</VerificaSolicitudDescargaResponse>'))


def resp_paquete(paquete_b64, cod="5000", mensaje="Solicitud Aceptada"):
    attrs = "".join(f' {k}="{v}"' for k, v in (("CodEstatus", cod), ("Mensaje", mensaje)) if v is not None)
    return Respuesta(sobre(f'<RespuestaDescargaMasivaTercerosSalida xmlns="{NS_DESCARGA}"><Paquete>{paquete_b64}'
                           f'</Paquete></RespuestaDescargaMasivaTercerosSalida>',
                           f'<h:respuesta{attrs} xmlns:h="{NS_DESCARGA}" xmlns="{NS_DESCARGA}"/>'))


def resp_fault(texto, con_lang=False):
    lang = ' xml:lang="en-US"' if con_lang else ""
    return Respuesta(sobre(f"<s:Fault><faultcode>s:Client</faultcode><faultstring{lang}>{texto}</faultstring>"
                           "</s:Fault>"), estado=500)


# ---------------------------------------------------------------------------------------------
# Packages: ZIP archives with every method the SAT may use

METODOS = {"stored": 0, "deflate": 8, "bzip2": 12, "lzma": 14, "zstd": 93, "xz": 95}


def zip_paquete(entradas, metodo="deflate"):
    """entradas: list of (name, bytes). Methods 0, 8, 12 and 14 are written by Python's zipfile;
    zstd and xz, which it lacks, by hand with the zstd command line and Python's lzma."""
    entradas = [(n, c.encode("utf-8") if isinstance(c, str) else c) for n, c in entradas]
    if metodo in ("stored", "deflate", "bzip2", "lzma"):
        b = io.BytesIO()
        with zipfile.ZipFile(b, "w", {"stored": zipfile.ZIP_STORED, "deflate": zipfile.ZIP_DEFLATED,
                                      "bzip2": zipfile.ZIP_BZIP2, "lzma": zipfile.ZIP_LZMA}[metodo]) as z:
            for nombre, contenido in entradas:
                z.writestr(nombre, contenido)
        return b.getvalue()
    codigo = METODOS[metodo]
    locales, central = b"", b""
    for nombre, contenido in entradas:
        if metodo == "xz":
            comp = lzma.compress(contenido, format=lzma.FORMAT_XZ)
        else:
            comp = subprocess.run(["zstd", "-q", "-c", "-"], input=contenido, capture_output=True, check=True).stdout
        n = nombre.encode("utf-8")
        crc = zlib.crc32(contenido)
        desplazamiento = len(locales)
        locales += struct.pack("<IHHHIIIIHH", 0x04034B50, 63, 0x0800, codigo, 0, crc, len(comp), len(contenido),
                               len(n), 0) + n + comp
        central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 63, 63, 0x0800, codigo, 0, crc, len(comp),
                               len(contenido), len(n), 0, 0, 0, 0, 0, desplazamiento) + n
    fin = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entradas), len(entradas), len(central), len(locales), 0)
    return locales + central + fin


def b64(datos):
    return base64.b64encode(datos).decode("ascii")


# ---------------------------------------------------------------------------------------------
# Checking requests

class Peticion:
    def __init__(self, metodo, ruta, version, cabeceras, cuerpo, alpn):
        self.metodo, self.ruta, self.version = metodo, ruta, version
        self.cabeceras = cabeceras  # [(name, value)] in the order received
        self.cuerpo = cuerpo
        self.alpn = alpn
        self.errores = []
        self.datos = {}  # what the checks read from the request (attributes, created, ...)

    def cabecera(self, nombre):
        for k, v in self.cabeceras:
            if k.lower() == nombre.lower():
                return v
        return None

    @property
    def texto(self):
        return self.cuerpo.decode("utf-8")


_B64 = r"[A-Za-z0-9+/]+={0,2}"
_FIRMA = (re.escape(f'<Signature xmlns="{DSIG}"><SignedInfo><CanonicalizationMethod '
                    'Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"></CanonicalizationMethod><SignatureMethod '
                    'Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1"></SignatureMethod><Reference URI="">'
                    '<Transforms><Transform Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"></Transform>'
                    '</Transforms><DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"></DigestMethod>'
                    '<DigestValue>') + f"({_B64})" + re.escape("</DigestValue></Reference></SignedInfo><SignatureValue>")
          + f"({_B64})" + re.escape("</SignatureValue><KeyInfo><X509Data><X509IssuerSerial><X509IssuerName>")
          + r"([^<]*)" + re.escape("</X509IssuerName><X509SerialNumber>") + r"(\d+)"
          + re.escape("</X509SerialNumber></X509IssuerSerial><X509Certificate>") + f"({_B64})"
          + re.escape("</X509Certificate></X509Data></KeyInfo></Signature>"))
_MARCO = ('<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
          f'xmlns:des="{NS_DESCARGA}" xmlns:xd="{DSIG}"><s:Header/><s:Body>')
_FIN = "</s:Body></s:Envelope>"
_ORDEN_SOLICITUD = ["Complemento", "EstadoComprobante", "FechaFinal", "FechaInicial", "RfcACuentaTerceros",
                    "RfcEmisor", "RfcReceptor", "RfcSolicitante", "TipoComprobante", "TipoSolicitud"]


def _atributos(texto):
    return re.findall(r' ([A-Za-z]+)="([^"]*)"', texto)


class Verificador:
    def __init__(self, servidor, p):
        self.s, self.p = servidor, p

    def error(self, texto):
        self.p.errores.append(texto)

    def igual(self, real, esperado, que):
        if real != esperado:
            self.error(f"{que}: {real!r} en lugar de {esperado!r}")

    def cabeceras(self, esperadas, prohibidas):
        """The program's own headers, exact and in this relative order."""
        nombres = [k.lower() for k, _ in self.p.cabeceras]
        for nombre, valor in esperadas:
            self.igual(self.p.cabecera(nombre), valor, f"cabecera {nombre}")
            if nombres.count(nombre.lower()) != 1:
                self.error(f"cabecera {nombre} aparece {nombres.count(nombre.lower())} veces")
        posiciones = [nombres.index(n.lower()) for n, _ in esperadas if n.lower() in nombres]
        if posiciones != sorted(posiciones):
            self.error(f"orden de cabeceras: {[k for k, _ in self.p.cabeceras]}")
        for nombre in prohibidas:
            if self.p.cabecera(nombre) is not None:
                self.error(f"cabecera {nombre} no debe enviarse")

    def comunes(self, host):
        self.igual(self.p.version, "HTTP/1.1", "versión")
        self.igual(self.p.alpn, "http/1.1", "ALPN")
        self.igual(self.p.cabecera("Host"), host, "Host")

    def autorizacion(self):
        valor = self.p.cabecera("Authorization")
        if self.s.token is not None:
            self.igual(valor, f'WRAP access_token="{self.s.token}"', "Authorization")
        elif not (valor or "").startswith('WRAP access_token="'):
            self.error(f"Authorization: {valor!r}")

    def certificado(self, cer_b64):
        try:
            cer = base64.b64decode(cer_b64, validate=True)
        except binascii.Error:
            self.error("certificado no es Base64")
            return None
        if self.s.cer is not None:
            self.igual(cer, self.s.cer, "certificado")
        return cer

    # -- authentication

    def autenticacion(self):
        self.comunes(HOST_AUTENTICACION)
        self.igual(self.p.metodo, "POST", "método")
        self.cabeceras([("Content-Type", "text/xml; charset=utf-8"), ("SOAPAction", ACCION_AUT),
                        ("User-Agent", "Corvan/0.1")], ["Authorization"])
        t = self.p.texto
        patron = (re.escape('<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/'
                            f'envelope/" xmlns:u="{WSU}"><s:Header><o:Security xmlns:o="{WSSE}" s:mustUnderstand="1">')
                  + re.escape(f'<u:Timestamp xmlns:u="{WSU}" u:Id="_0"><u:Created>') + r"([^<]*)"
                  + re.escape("</u:Created><u:Expires>") + r"([^<]*)" + re.escape("</u:Expires></u:Timestamp>")
                  + re.escape('<o:BinarySecurityToken u:Id="') + r"([^\"]*)" + re.escape(
                      '" ValueType="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3'
                      '" EncodingType="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0'
                      '#Base64Binary">') + f"({_B64})" + re.escape("</o:BinarySecurityToken>")
                  + re.escape(f'<Signature xmlns="{DSIG}"><SignedInfo xmlns="{DSIG}"><CanonicalizationMethod '
                              'Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"></CanonicalizationMethod>'
                              '<SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1"></SignatureMethod>'
                              '<Reference URI="#_0"><Transforms><Transform Algorithm="http://www.w3.org/2001/10/'
                              'xml-exc-c14n#"></Transform></Transforms><DigestMethod Algorithm="http://www.w3.org/2000/'
                              '09/xmldsig#sha1"></DigestMethod><DigestValue>') + f"({_B64})"
                  + re.escape("</DigestValue></Reference></SignedInfo><SignatureValue>") + f"({_B64})"
                  + re.escape('</SignatureValue><KeyInfo><o:SecurityTokenReference><o:Reference ValueType="http://docs'
                              '.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3" URI="#')
                  + r"([^\"]*)" + re.escape('"/></o:SecurityTokenReference></KeyInfo></Signature></o:Security>'
                                            f'</s:Header><s:Body><Autentica xmlns="{NS_AUTENTICACION}"/></s:Body>'
                                            '</s:Envelope>'))
        m = re.fullmatch(patron, t)
        if not m:
            self.error("el sobre de autenticación no sigue la plantilla")
            return
        creado, expira, id_token, cer_b64, digest, firma, uri = m.groups()
        self.p.datos.update(creado=creado, expira=expira, id_token=id_token)
        formato = "%Y-%m-%dT%H:%M:%S.%fZ"
        if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", creado) or \
                not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", expira):
            self.error(f"Created/Expires con otra forma: {creado} {expira}")
        else:
            c = datetime.datetime.strptime(creado, formato).replace(tzinfo=datetime.timezone.utc)
            e = datetime.datetime.strptime(expira, formato).replace(tzinfo=datetime.timezone.utc)
            self.igual(e - c, datetime.timedelta(seconds=300), "Expires - Created")
            if abs((datetime.datetime.now(datetime.timezone.utc) - c).total_seconds()) > 120:
                self.error(f"Created lejos de ahora: {creado}")
        if not re.fullmatch(r"uuid-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}-1", id_token):
            self.error(f"id de token: {id_token}")
        self.igual(uri, id_token, "URI de la referencia (tras '#')")
        cer = self.certificado(cer_b64)
        doc = minidom.parseString(self.p.cuerpo)
        marca = _buscar(doc, WSU, "Timestamp")[0]
        self.igual(digest, b64(hashlib.sha1(c14n_exclusiva(marca).encode()).digest()), "DigestValue")
        info = _buscar(doc, DSIG, "SignedInfo")[0]
        if cer is not None and not verificar_rsa_sha1(cer, c14n_exclusiva(info).encode(), base64.b64decode(firma)):
            self.error("la firma de autenticación no verifica")

    # -- download services

    def firmada(self, host, accion, operacion):
        """Checks what every signed download-service request shares; returns the envelope without
        its signature, or None."""
        self.comunes(host)
        self.igual(self.p.metodo, "POST", "método")
        self.cabeceras([("Content-Type", "text/xml; charset=utf-8"), ("SOAPAction", accion),
                        ("Authorization", self.p.cabecera("Authorization"))], ["User-Agent"])
        self.autorizacion()
        t = self.p.texto
        if not t.startswith(_MARCO) or not t.endswith(_FIN):
            self.error("marco del sobre distinto de la plantilla")
            return None
        firmas = list(re.finditer(_FIRMA, t))
        if len(firmas) != 1:
            self.error(f"{len(firmas)} firmas con la forma esperada")
            return None
        m = firmas[0]
        digest, firma, emisor, serie, cer_b64 = m.groups()
        self.p.datos.update(emisor=emisor, serie=serie)
        if not emisor or re.search(r"<|&(?!amp;|quot;|lt;|gt;)", emisor):
            self.error(f"X509IssuerName: {emisor!r}")
        cer = self.certificado(cer_b64)
        doc = minidom.parseString(self.p.cuerpo)
        op = _buscar(doc, NS_DESCARGA, operacion)
        if len(op) != 1:
            self.error(f"no hay un elemento {operacion}")
            return None
        firma_el = _buscar(op[0], DSIG, "Signature")[0]
        padre = firma_el.parentNode
        if padre.lastChild is not firma_el:
            self.error("la firma no es el último hijo de la solicitud")
        info = _buscar(firma_el, DSIG, "SignedInfo")[0]
        if cer is not None:
            if str(datos_certificado(cer)[0]) != serie:
                self.error(f"X509SerialNumber {serie}")
            if not verificar_rsa_sha1(cer, c14n_exclusiva(info).encode(), base64.b64decode(firma)):
                self.error("la firma no verifica")
        copia = op[0].cloneNode(True)
        f = _buscar(copia, DSIG, "Signature")[0]
        f.parentNode.removeChild(f)
        self.igual(digest, b64(hashlib.sha1(c14n_exclusiva(copia).encode()).digest()), "DigestValue")
        return t[:m.start()] + t[m.end():]

    def solicitud(self):
        accion = self.p.cabecera("SOAPAction") or ""
        operacion = accion.rsplit("/", 1)[-1]
        if accion not in ACCIONES_SOL.values():
            self.error(f"SOAPAction de solicitud: {accion!r}")
            return
        sin_firma = self.firmada(HOST_AUTENTICACION, accion, operacion)
        if sin_firma is None:
            return
        m = re.fullmatch(re.escape(_MARCO + f"<des:{operacion}><des:solicitud") + r"((?: [A-Za-z]+=\"[^\"]*\")*)>"
                         r"((?:<des:RfcReceptores>(?:<des:RfcReceptor>[^<]*</des:RfcReceptor>)+</des:RfcReceptores>)?)"
                         + re.escape(f"</des:solicitud></des:{operacion}>" + _FIN), sin_firma)
        if not m:
            self.error("el sobre de la solicitud no sigue la plantilla")
            return
        attrs = _atributos(m.group(1))
        nombres = [k for k, _ in attrs]
        orden = ["Folio", "RfcSolicitante"] if operacion == "SolicitaDescargaFolio" else _ORDEN_SOLICITUD
        if [n for n in orden if n in nombres] != nombres or len(set(nombres)) != len(nombres):
            self.error(f"atributos fuera de orden o desconocidos: {nombres}")
        self.p.datos.update(operacion=operacion, atributos=attrs,
                            receptores=re.findall(r"<des:RfcReceptor>([^<]*)</des:RfcReceptor>", m.group(2)))

    def verificacion(self):
        sin_firma = self.firmada(HOST_AUTENTICACION, ACCION_VER, "VerificaSolicitudDescarga")
        if sin_firma is None:
            return
        m = re.fullmatch(re.escape(_MARCO + '<des:VerificaSolicitudDescarga><des:solicitud IdSolicitud="')
                         + r'([^"]*)" RfcSolicitante="([^"]*)">'
                         + re.escape("</des:solicitud></des:VerificaSolicitudDescarga>" + _FIN), sin_firma)
        if not m:
            self.error("el sobre de verificación no sigue la plantilla")
            return
        self.p.datos.update(id_solicitud=m.group(1), rfc=m.group(2))

    def descarga(self):
        sin_firma = self.firmada(HOST_DESCARGA, ACCION_DES, "PeticionDescargaMasivaTercerosEntrada")
        if sin_firma is None:
            return
        m = re.fullmatch(re.escape(_MARCO + '<des:PeticionDescargaMasivaTercerosEntrada><des:peticionDescarga '
                                            'IdPaquete="') + r'([^"]*)" RfcSolicitante="([^"]*)">'
                         + re.escape("</des:peticionDescarga></des:PeticionDescargaMasivaTercerosEntrada>" + _FIN),
                         sin_firma)
        if not m:
            self.error("el sobre de descarga no sigue la plantilla")
            return
        self.p.datos.update(id_paquete=m.group(1), rfc=m.group(2))

    def prueba(self):
        self.comunes(HOST_AUTENTICACION)
        self.cabeceras([("User-Agent", "Corvan/0.1")], ["Authorization", "SOAPAction", "Content-Type"])
        if self.p.cuerpo:
            self.error("la prueba de conexión no lleva cuerpo")

    def revisar(self):
        try:
            clave = (self.p.metodo, self.p.ruta)
            if clave == ("GET", RUTA_AUT):
                self.prueba()
            elif clave == ("POST", RUTA_AUT):
                self.autenticacion()
            elif clave == ("POST", RUTA_SOL):
                self.solicitud()
            elif clave == ("POST", RUTA_VER):
                self.verificacion()
            elif clave == ("POST", RUTA_DES):
                self.descarga()
            else:
                self.error(f"petición inesperada {clave}")
        except Exception as e:  # a request the checks cannot even read is a failure too
            self.error(f"no se pudo revisar: {type(e).__name__}: {e}")


# ---------------------------------------------------------------------------------------------
# The server

class _Manejador(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        self.request.settimeout(120)
        self.request.do_handshake()
        super().setup()

    def _atender(self):
        servidor = self.server.sat
        largo = int(self.headers.get("Content-Length") or 0)
        cuerpo = self.rfile.read(largo) if largo else b""
        alpn = self.connection.selected_alpn_protocol() if hasattr(self.connection, "selected_alpn_protocol") else None
        ruta = self.path.split("?", 1)[0]
        # http.server reads header bytes as Latin-1; the client sends UTF-8.
        cabeceras = [(k, v.encode("latin-1", "replace").decode("utf-8", "replace")) for k, v in self.headers.items()]
        p = Peticion(self.command, ruta, self.request_version, cabeceras, cuerpo, alpn)
        Verificador(servidor, p).revisar()
        with servidor.cerrojo:
            servidor.peticiones.append(p)
        r = servidor.respuesta_para(p)
        if r.accion == "silencio":
            time.sleep(r.espera)
            self.close_connection = True
            return
        if r.accion == "cerrar":
            self.close_connection = True
            return
        self.send_response(r.estado)
        self.send_header("Content-Type", r.tipo)
        if r.accion in ("truncar", "largo_enorme"):
            self.send_header("Content-Length", str(2 << 30 if r.accion == "largo_enorme" else len(r.cuerpo) * 2 + 100))
            self.end_headers()
            self.wfile.write(r.cuerpo[:len(r.cuerpo) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if r.accion == "sin_largo":
            self.send_header("Connection", "close")
            self.end_headers()
            for i in range(0, len(r.cuerpo), 65536):
                self.wfile.write(r.cuerpo[i:i + 65536])
            self.wfile.flush()
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(r.cuerpo)))
        self.end_headers()
        self.wfile.flush()
        if r.accion == "cuerpo_lento":
            time.sleep(r.espera)
            self.close_connection = True
            return
        self.wfile.write(r.cuerpo)
        self.wfile.flush()

    def do_POST(self):
        self._atender()

    def do_GET(self):
        self._atender()

    def handle(self):
        try:
            super().handle()
        except (ConnectionError, ssl.SSLError, OSError, socket.timeout):
            pass  # a client that gave up or refused our certificate


class _ServidorTls(http.server.ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False

    def __init__(self, sat, contexto):
        self.sat, self.contexto = sat, contexto
        super().__init__(("127.0.0.1", 0), _Manejador)

    def get_request(self):
        s, direccion = self.socket.accept()
        # The handshake happens in the request's own thread, on its first read.
        return self.contexto.wrap_socket(s, server_side=True, do_handshake_on_connect=False), direccion

    def handle_error(self, request, client_address):
        pass


class SatFalso:
    """with SatFalso() as sat: ... sat.entorno() gives CORVAN_CONNECT_TO and CORVAN_CAFILE."""


    def __init__(self):
        d = dir_pki()
        self.ca = os.path.join(d, "ca.pem")
        contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        contexto.load_cert_chain(os.path.join(d, "srv.pem"), os.path.join(d, "srv.key"))
        # Offering h2 first shows that the client only ever offers http/1.1.
        contexto.set_alpn_protocols(["h2", "http/1.1"])
        self.servidor = _ServidorTls(self, contexto)
        self.puerto = self.servidor.server_address[1]
        self.cerrojo = threading.Lock()
        self.peticiones = []
        self.respuestas = {}
        self.token = None  # the token requests must carry, when set
        self.cer = None  # the certificate requests must carry, when set
        self.hilo = threading.Thread(target=self.servidor.serve_forever, daemon=True)

    def __enter__(self):
        self.hilo.start()
        return self

    def __exit__(self, *exc):
        self.servidor.shutdown()
        self.servidor.server_close()

    def entorno(self, con_ca=True):
        destinos = ",".join(f"{h}:443:127.0.0.1:{self.puerto}" for h in (HOST_AUTENTICACION, HOST_DESCARGA))
        e = {"CORVAN_CONNECT_TO": destinos}
        if con_ca:
            e["CORVAN_CAFILE"] = self.ca
        return e

    def poner(self, ruta, respuesta):
        """respuesta: a Respuesta, or a function of the Peticion giving one."""
        self.respuestas[ruta] = respuesta

    def respuesta_para(self, p):
        r = self.respuestas.get(p.ruta)
        if r is None:
            return Respuesta("sin escenario", estado=404, tipo="text/plain")
        return r(p) if callable(r) else r

    @property
    def errores(self):
        with self.cerrojo:
            return [f"{p.metodo} {p.ruta}: {e}" for p in self.peticiones for e in p.errores]

    def ultima(self, ruta=None):
        with self.cerrojo:
            candidatas = [p for p in self.peticiones if ruta is None or p.ruta == ruta]
        return candidatas[-1] if candidatas else None


# ---------------------------------------------------------------------------------------------
# The base of the SAT suites

class CasoSat(CasoCorvan):
    """A fresh data directory and a running fake SAT per test, one generated e.firma per class.
    Every test ends by asserting the fake found nothing wrong in the requests it got."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.dir_fiel = tempfile.mkdtemp(prefix="corvan-fiel-")
        cls.cer, cls.key, cls.password = generar_efirma(cls.dir_fiel)
        cls.rfc = "EKU9003173C9"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir_fiel, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.sat = SatFalso().__enter__()
        self.addCleanup(self.sat.__exit__, None, None, None)
        with open(self.cer, "rb") as f:
            self.sat.cer = f.read()

    def tearDown(self):
        self.assertEqual(self.sat.errores, [])
        super().tearDown()

    def fiel(self, **cambios):
        return dict({"cerPath": self.cer, "keyPath": self.key, "password": self.password}, **cambios)

    def sat_invocar(self, comando, args, **entorno):
        return self.invocar(comando, args, **dict(self.sat.entorno(), **entorno))

    def sat_ok(self, comando, args, **entorno):
        r = self.sat_invocar(comando, args, **entorno)
        self.assertEqual(r.codigo, 0, f"{comando}: {r.salida} {r.error}")
        return r.valor

    def sat_falla(self, comando, args, **entorno):
        r = self.sat_invocar(comando, args, **entorno)
        self.assertEqual(r.codigo, 1, f"{comando}: {r.salida} {r.error}")
        return r.valor


def fixture(*partes):
    """A real-world file from ../shared/fixtures, or None when the folder is absent."""
    ruta = os.path.join(FIXTURES, *partes)
    return ruta if os.path.exists(ruta) else None
