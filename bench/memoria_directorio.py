#!/usr/bin/env python3
"""Peak memory of a folder import through the command harness, measured with /usr/bin/time -v:
parsear_directorio and reimportar_directorio over

  grandes: 5 CFDIs whose issuer name is a 200 MB attribute, among 1,000 small CFDIs;
  medianos: 64 CFDIs of 8 MB each (the same kind of attribute);
  pequenos: 100,000 small CFDIs (a few years of a busy taxpayer in one folder).

    memoria_directorio.py [WORK_DIR] [FOLDER...]

The folders are generated once in WORK_DIR (default: a temporary folder, removed at the end); the
FOLDER names pick some of them (default: all). Each command runs on a fresh data folder. Prints
one line per case: command, folder, seconds, peak resident memory in MB and the reply's size in
MB (what the page receives: a folder's records for parsear_directorio, the counts and skipped
files for reimportar_directorio)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
INVOKE = os.environ.get("CORVAN_INVOKE", os.path.join(RAIZ, "build", "corvan-invoke"))


def cfdi(uuid, nombre_bytes):
    cabeza = (b'<?xml version="1.0" encoding="UTF-8"?>\n<cfdi:Comprobante Version="4.0" '
              b'Fecha="2024-01-10T10:00:00" SubTotal="100.00" Total="116.00" Moneda="MXN" TipoDeComprobante="I" '
              b'LugarExpedicion="01000"><cfdi:Emisor Rfc="EKU9003173C9" Nombre="')
    cola = (b'"/><cfdi:Receptor Rfc="XAXX010101000" Nombre="PUBLICO" UsoCFDI="G03"/><cfdi:Conceptos>'
            b'<cfdi:Concepto ClaveProdServ="01010101" Cantidad="1" ClaveUnidad="H87" Descripcion="Articulo" '
            b'ValorUnitario="100" Importe="100"/></cfdi:Conceptos><cfdi:Complemento><tfd:TimbreFiscalDigital '
            b'UUID="' + uuid.encode() + b'" FechaTimbrado="2024-01-10T10:00:00"/></cfdi:Complemento>'
            b'</cfdi:Comprobante>')
    return cabeza, nombre_bytes, cola


def escribir(ruta, uuid, tam_nombre):
    cabeza, _, cola = cfdi(uuid, b"")
    with open(ruta, "wb") as f:
        f.write(cabeza)
        trozo = b"ESCUELA KEMPER " * 4096
        quedan = tam_nombre
        while quedan > 0:
            f.write(trozo[:min(quedan, len(trozo))])
            quedan -= len(trozo)
        f.write(cola)


def generar_pequenos(base, cuantos=100_000):
    carpeta = os.path.join(base, "pequenos")
    if not os.path.isdir(carpeta):
        os.makedirs(carpeta + ".tmp")
        for i in range(cuantos):
            # Names of a few lengths, as real issuers have.
            nombre = (b"COMERCIALIZADORA DEL NORTE SA DE CV " * (1 + i % 4))[: 20 + (i * 37) % 120]
            cabeza, _, cola = cfdi(f"33333333-0000-4000-8000-{i:012d}", b"")
            with open(os.path.join(carpeta + ".tmp", f"c{i:06d}.xml"), "wb") as f:
                f.write(cabeza + nombre + cola)
        os.rename(carpeta + ".tmp", carpeta)
    return carpeta


def generar(base):
    grandes = os.path.join(base, "grandes")
    medianos = os.path.join(base, "medianos")
    if not os.path.isdir(grandes):
        os.makedirs(grandes + ".tmp")
        for i in range(1000):
            escribir(os.path.join(grandes + ".tmp", f"p{i:04d}.xml"), f"00000000-0000-4000-8000-{i:012d}", 20)
        # Spread through the listing: at the start, in the middle and near the end.
        for k in range(5):
            escribir(os.path.join(grandes + ".tmp", f"g{k}.xml"), f"11111111-0000-4000-8000-{k:012d}", 200 << 20)
        os.rename(grandes + ".tmp", grandes)
    if not os.path.isdir(medianos):
        os.makedirs(medianos + ".tmp")
        for i in range(64):
            escribir(os.path.join(medianos + ".tmp", f"m{i:02d}.xml"), f"22222222-0000-4000-8000-{i:012d}", 8 << 20)
        os.rename(medianos + ".tmp", medianos)
    return grandes, medianos


def medir(comando, carpeta):
    datos = tempfile.mkdtemp(prefix="corvan-mem-")
    try:
        env = dict(os.environ, XDG_DATA_HOME=datos)
        respuesta = os.path.join(datos, "respuesta.json")
        with open(respuesta, "wb") as salida:
            proc = subprocess.run(["/usr/bin/time", "-v", INVOKE, comando, '{"dirPath": "%s"}' % carpeta],
                                  stdout=salida, stderr=subprocess.PIPE, env=env)
        tam_respuesta = os.path.getsize(respuesta)
        err = proc.stderr.decode("utf-8", "replace")
        pico = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", err).group(1))
        m = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", err)
        segundos = int(m.group(1) or 0) * 3600 + int(m.group(2)) * 60 + float(m.group(3))
        print(f"{comando:22s} {os.path.basename(carpeta):9s} exit={proc.returncode} "
              f"{segundos:7.2f} s  pico {pico / 1024:8.0f} MB  respuesta {tam_respuesta / 2**20:8.1f} MB", flush=True)
    finally:
        shutil.rmtree(datos, ignore_errors=True)


def main():
    base = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="corvan-mem-xml-")
    try:
        elegidas = sys.argv[2:] or ["grandes", "medianos", "pequenos"]
        grandes, medianos = generar(base) if {"grandes", "medianos"} & set(elegidas) else (None, None)
        pequenos = generar_pequenos(base) if "pequenos" in elegidas else None
        carpetas = {"grandes": grandes, "medianos": medianos, "pequenos": pequenos}
        for carpeta in (carpetas[n] for n in elegidas):
            for comando in ("parsear_directorio", "reimportar_directorio"):
                medir(comando, carpeta)
    finally:
        if len(sys.argv) <= 1:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
