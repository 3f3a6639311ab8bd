#!/usr/bin/env python3
"""Peak memory of the exports whose CFDIs carry descriptions of megabytes, through the command
harness, measured with /usr/bin/time -v. Each case is CFDIs of one line item whose Descripcion is
a text of that many MB (a different letter each), imported from their XML files by
reimportar_directorio into a fresh data folder, then exported as each kind of workbook that shows
the description or the issuer (every row's texts cut to the 32,767 characters a cell holds).

    memoria_libros.py [CASE...]     CASE is COUNTxMB (default: 4x40 10x100)

Prints one line per command: the command, seconds, peak resident memory in MB and, for the
exports, the bound they are held to (four times the largest text plus 100 MB) and the reply."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
INVOKE = os.environ.get("CORVAN_INVOKE", os.path.join(RAIZ, "build", "corvan-invoke"))
MB = 1 << 20
TIPOS = ["conceptos_filas", "conceptos_columna", "impuestos"]


def escribir(ruta, i, mb):
    """A CFDI of one item whose Descripcion is `mb` MB of one letter, written a megabyte at a time."""
    uuid = f"AAAAAAAA-0000-4000-8000-{i:012d}"
    with open(ruta, "wb") as f:
        f.write(b'<?xml version="1.0" encoding="UTF-8"?>\n<cfdi:Comprobante Version="4.0" '
                b'Fecha="2024-01-%02dT10:00:00" SubTotal="100.00" Total="116.00" Moneda="MXN" '
                b'TipoDeComprobante="I" LugarExpedicion="01000"><cfdi:Emisor Rfc="EKU9003173C9" Nombre="EMISOR"/>'
                b'<cfdi:Receptor Rfc="XAXX010101000" Nombre="PUBLICO" UsoCFDI="G03"/><cfdi:Conceptos>'
                b'<cfdi:Concepto ClaveProdServ="01010101" Cantidad="1" ClaveUnidad="H87" Descripcion="' % (i % 28 + 1))
        bloque = bytes([ord("a") + i % 26]) * MB
        for _ in range(mb):
            f.write(bloque)
        f.write(b'" ValorUnitario="100" Importe="100"><cfdi:Impuestos><cfdi:Traslados><cfdi:Traslado Base="100" '
                b'Impuesto="002" TipoFactor="Tasa" TasaOCuota="0.160000" Importe="16.00"/></cfdi:Traslados>'
                b'</cfdi:Impuestos></cfdi:Concepto></cfdi:Conceptos><cfdi:Impuestos TotalImpuestosTrasladados="16.00">'
                b'<cfdi:Traslados><cfdi:Traslado Base="100" Impuesto="002" TipoFactor="Tasa" TasaOCuota="0.160000" '
                b'Importe="16.00"/></cfdi:Traslados></cfdi:Impuestos><cfdi:Complemento><tfd:TimbreFiscalDigital '
                b'UUID="' + uuid.encode() + b'" FechaTimbrado="2024-01-10T10:00:00"/></cfdi:Complemento>'
                b'</cfdi:Comprobante>')


def medir(env, comando, args):
    """Runs one command under /usr/bin/time -v; gives (exit code, seconds, peak MB, reply)."""
    proc = subprocess.run(["/usr/bin/time", "-v", INVOKE, comando, args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env)
    err = proc.stderr.decode("utf-8", "replace")
    pico = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", err).group(1)) / 1024
    m = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", err)
    segundos = int(m.group(1) or 0) * 3600 + int(m.group(2)) * 60 + float(m.group(3))
    return proc.returncode, segundos, pico, proc.stdout.decode("utf-8", "replace").strip()


def caso(cuantos, mb):
    base = tempfile.mkdtemp(prefix="corvan-mem-libros-")
    try:
        carpeta = os.path.join(base, "xml")
        os.mkdir(carpeta)
        for i in range(cuantos):
            escribir(os.path.join(carpeta, f"{i:03d}.xml"), i, mb)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(base, "datos"))
        codigo, seg, pico, resp = medir(env, "reimportar_directorio", '{"dirPath": "%s"}' % carpeta)
        print(f"{cuantos}x{mb} MB  reimportar_directorio  exit={codigo} {seg:7.2f} s  pico {pico:7.0f} MB  "
              f"{resp[:120]}", flush=True)
        shutil.rmtree(carpeta)
        cota = 4 * mb + 100
        for tipo in TIPOS:
            ruta = os.path.join(base, tipo + ".xlsx")
            codigo, seg, pico, resp = medir(env, "exportar_libro",
                                            '{"tipo": "%s", "rfc": "", "anio": "", "ruta": "%s"}' % (tipo, ruta))
            print(f"{cuantos}x{mb} MB  {tipo:22s} exit={codigo} {seg:7.2f} s  pico {pico:7.0f} MB  "
                  f"(cota {cota} MB)  {resp}", flush=True)
    finally:
        shutil.rmtree(base, ignore_errors=True)


def main():
    for c in sys.argv[1:] or ["4x40", "10x100"]:
        cuantos, mb = (int(x) for x in c.split("x"))
        caso(cuantos, mb)


if __name__ == "__main__":
    main()
