#!/usr/bin/env python3
"""Hostile inputs for the SAT commands, each run under /usr/bin/time against the fake SAT of the
black-box suites: peak resident memory and time of corvan-invoke for
  - validar_fiel and obtener_token_sat with a .key whose scrypt asks for p = 20,000 (N = 2^13, r = 8);
  - obtener_token_sat with a 700 MB authentication answer, with and without a stated length;
  - descargar_paquete with a 3 MB package of three 1 GiB entries of zeros, one entry of 1.25 GiB,
    and one ordinary 150 MiB entry that has to stream to disk.

    sat_hostil.py INVOKE [INVOKE...]     (e.g. build/corvan-invoke, to compare two builds)

Not a test: no limits are checked, the figures are printed."""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "blackbox"))
from sat_falso import (RUTA_AUT, RUTA_DES, Respuesta, SatFalso, b64, generar_efirma, resp_paquete,  # noqa: E402
                       resp_token)

MIB = 1 << 20


def entrada(nombre, trozo, veces):
    """(name, deflated bytes, crc, size) of `trozo` repeated `veces` times, compressed as it goes."""
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    partes, crc = [], 0
    for _ in range(veces):
        partes.append(c.compress(trozo))
        crc = zlib.crc32(trozo, crc)
    partes.append(c.flush())
    return nombre, b"".join(partes), crc, len(trozo) * veces


def zip64(entradas):
    locales, central = b"", b""
    for nombre, comp, crc, tam in entradas:
        n = nombre.encode()
        extra_l = struct.pack("<HHQQ", 1, 16, tam, len(comp))
        cab = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0x0800, 8, 0, 0, crc, 0xFFFFFFFF, 0xFFFFFFFF, len(n), len(extra_l))
        extra_c = struct.pack("<HHQQQ", 1, 24, tam, len(comp), len(locales))
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0x0800, 8, 0, 0, crc, 0xFFFFFFFF,
                               0xFFFFFFFF, len(n), len(extra_c), 0, 0, 0, 0, 0xFFFFFFFF) + n + extra_c
        locales += cab + n + extra_l + comp
    pos_c = len(locales)
    fin64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, len(entradas), len(entradas), len(central), pos_c)
    loc = struct.pack("<IIQI", 0x07064B50, 0, pos_c + len(central), 1)
    fin = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return locales + central + fin64 + loc + fin



def correr(invoke, comando, args, env):
    p = subprocess.run(["/usr/bin/time", "-f", "%e s %M KB", invoke, comando, args], capture_output=True, text=True,
                       env=env, timeout=900)
    return p.stdout.strip()[:110], p.stderr.strip().splitlines()[-1]


def llave_scrypt_costosa(d, pem, password):
    """A key made cheaply (N = 1024, p = 200) whose parameters are then rewritten to N = 8192 and
    p = 20,000: the same lengths, so only the two INTEGERs change."""
    ruta = os.path.join(d, "scrypt.key")
    subprocess.run(["openssl", "pkcs8", "-topk8", "-in", pem, "-outform", "DER", "-scrypt", "-scrypt_N", "1024",
                    "-scrypt_r", "8", "-scrypt_p", "200", "-passout", "pass:" + password, "-out", ruta], check=True)
    b = bytearray(open(ruta, "rb").read())
    i = b.index(bytes.fromhex("0202 0400 020108 0202 00C8"))
    b[i:i + 11] = bytes.fromhex("0202 2000 020108 0202 4E20")
    open(ruta, "wb").write(b)
    return ruta


def main():
    invokes = sys.argv[1:]
    if not invokes:
        sys.exit(__doc__)
    d = tempfile.mkdtemp(prefix="sat-hostil-")
    try:
        cer, key, pw = generar_efirma(d)
        pem = os.path.join(d, "llave.pem")
        subprocess.run(["openssl", "pkcs8", "-inform", "DER", "-in", key, "-passin", "pass:" + pw, "-out", pem],
                       check=True)
        scrypt = llave_scrypt_costosa(d, pem, pw)
        with SatFalso() as sat:
            env = dict(os.environ, XDG_DATA_HOME=d, **sat.entorno())
            fiel = f'"cerPath":"{cer}","keyPath":"{scrypt}","password":"{pw}"'
            sat.poner(RUTA_AUT, resp_token("tok"))
            for invoke in invokes:
                for comando in ("validar_fiel", "obtener_token_sat"):
                    print(f"scrypt p=20000 {comando} [{invoke}]:", *correr(invoke, comando, "{" + fiel + "}", env),
                          flush=True)

            cuerpo = resp_token("tok").cuerpo
            grande = cuerpo + b" " * (700 * 1000 * 1000 - len(cuerpo))
            fiel = f'"cerPath":"{cer}","keyPath":"{key}","password":"{pw}"'
            for accion in (None, "sin_largo"):
                sat.poner(RUTA_AUT, Respuesta(grande, accion=accion))
                for invoke in invokes:
                    print(f"autenticación 700 MB {accion or 'con_largo'} [{invoke}]:",
                          *correr(invoke, "obtener_token_sat", "{" + fiel + "}", env), flush=True)
            del grande

            ceros = bytes(MIB)
            random.seed(1)
            texto = "".join(f'<cfdi:Concepto Importe="{random.randint(0, 10**9)}.{random.randint(0, 99):02d}" '
                            f'ClaveProdServ="{random.randint(10**7, 10**8)}"/>\n' for _ in range(12000)).encode()
            casos = {
                "tres de 1 GiB": zip64([entrada(f"c{i}.xml", ceros, 1024) for i in range(3)]),
                "una de 1,25 GiB": zip64([entrada("grande.xml", ceros, 1280)]),
                "texto que fluye": zip64([entrada("texto.xml", texto, 200)]),
            }
            destino = os.path.join(d, "destino")
            for nombre, z in casos.items():
                sat.poner(RUTA_DES, resp_paquete(b64(z)))
                for invoke in invokes:
                    args = ('{"token":"t","idPaquete":"P",' + fiel + f',"rfc":"EKU9003173C9","destinoDir":"{destino}"}}')
                    salida, medida = correr(invoke, "descargar_paquete", args, env)
                    escrito = sum(os.path.getsize(os.path.join(destino, f)) for f in os.listdir(destino)) \
                        if os.path.isdir(destino) else 0
                    print(f"paquete {nombre} ({len(z) / MIB:.1f} MiB) [{invoke}]: {salida} | {medida} | "
                          f"escrito {escrito / MIB:.0f} MiB", flush=True)
                    shutil.rmtree(destino, ignore_errors=True)
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    main()
