#!/usr/bin/env python3
"""Seeds a data folder with generated CFDIs through the command harness (guardar_cfdis), as the
window's own import would store them: invoices issued and received by the taxpayers, with line
items and taxes, some in dollars, some cancelled, credit notes, payments and payroll receipts.

    sembrar_cfdis.py DATA_DIR [CFDIS] [TAXPAYERS]

DATA_DIR becomes XDG_DATA_HOME. The CFDIs are shared out among TAXPAYERS RFCs (the first one is
TAX010101AB1); a folder that already holds CFDIs is left as it is."""
import json
import os
import random
import subprocess
import sys
import tempfile
import time

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
INVOKE = os.environ.get("CORVAN_INVOKE", os.path.join(RAIZ, "build", "corvan-invoke"))
LOTE = 5000


def rfc_contribuyente(k):
    return "TAX010101AB1" if k == 0 else f"T{k:02d}A010101A{k % 10}"


def invocar(dato_dir, comando, args):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(args, f, ensure_ascii=False)
        ruta = f.name
    try:
        r = subprocess.run([INVOKE, comando, "@" + ruta], env=dict(os.environ, XDG_DATA_HOME=dato_dir),
                           capture_output=True, text=True)
    finally:
        os.unlink(ruta)
    if r.returncode != 0:
        raise SystemExit(f"{comando}: {r.stdout.strip()} {r.stderr.strip()}")
    return json.loads(r.stdout)


def generar(n, contribuyentes, semilla=20261217):
    azar = random.Random(semilla)
    letras = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    contrapartes = ["".join(azar.choice(letras) for _ in range(3)) + f"{azar.randrange(100):02d}0{azar.randrange(1, 10)}"
                    f"{azar.randrange(10, 29)}" + "".join(azar.choice(letras + "0123456789") for _ in range(3))
                    for _ in range(3000)]
    giros = ["SERVICIOS", "COMERCIALIZADORA", "DISTRIBUIDORA", "CONSTRUCTORA", "TRANSPORTES", "ALIMENTOS", "PAPELERIA"]
    nombres = {r: f"{azar.choice(giros)} {r[:3]} {azar.choice(['SA DE CV', 'SAPI DE CV', 'S DE RL'])}" for r in contrapartes}
    productos = [("84111506", "Servicios de contabilidad"), ("43211503", "Computadora portátil"), ("14111507", "Papel bond"),
                 ("78101802", "Flete nacional"), ("50202306", "Refrescos"), ("80141600", "Publicidad en línea"),
                 ("81112101", "Hospedaje de sitio web"), ("72151500", "Mantenimiento de aire acondicionado")]
    for i in range(n):
        yo = rfc_contribuyente(i % contribuyentes)
        otro = contrapartes[azar.randrange(len(contrapartes))]
        emitida = azar.random() < 0.45
        dia = i * 1095 // max(n, 1)  # three years, 2022 to 2024, spread evenly
        anio, resto = 2022 + dia // 365, dia % 365
        fecha = f"{anio}-{1 + resto // 31 % 12:02d}-{1 + resto % 28:02d}T{azar.randrange(8, 20):02d}:{azar.randrange(60):02d}:{azar.randrange(60):02d}"
        k = i % 20
        tipo = "Ingreso" if k < 14 else "Egreso" if k < 15 else "Pago" if k < 17 else "Nomina"
        usd = tipo == "Ingreso" and azar.random() < 0.05
        conceptos, impuestos = [], []
        subtotal = 0.0
        for _ in range(0 if tipo == "Pago" else azar.randint(1, 3) if tipo != "Nomina" else 1):
            clave, desc = azar.choice(productos)
            cantidad = float(azar.randint(1, 20))
            unitario = round(azar.uniform(50, 5000), 2)
            importe = round(cantidad * unitario, 2)
            subtotal += importe
            conceptos.append({"clave_prod_serv": clave, "descripcion": desc, "cantidad": cantidad, "clave_unidad": "E48",
                              "unidad": "Servicio", "valor_unitario": unitario, "importe": importe, "descuento": 0.0})
        subtotal = round(subtotal, 2)
        iva = round(subtotal * 0.16, 2) if tipo in ("Ingreso", "Egreso") else 0.0
        if iva:
            impuestos.append({"tipo": "IVA", "traslado_retencion": "Traslado", "tasa": 0.16, "importe": iva, "base_impuesto": subtotal})
        uuid = f"{azar.getrandbits(32):08X}-{azar.getrandbits(16):04X}-4{azar.getrandbits(12):03X}-{0x8000 | azar.getrandbits(14):04X}-{i:012X}"
        yield {
            "uuid": uuid, "version": "4.0", "tipo": tipo, "estatus": "Cancelado" if azar.random() < 0.03 else "Vigente",
            "serie": "A", "folio": str(i + 1), "fecha": fecha, "fecha_timbrado": fecha,
            "sello_cfd": "".join(azar.choice(b64) for _ in range(342)) + "==", "no_certificado_sat": "00001000000504465028",
            "rfc_emisor": yo if emitida else otro, "nombre_emisor": "CONTRIBUYENTE " + yo if emitida else nombres[otro],
            "lugar_expedicion": "06600", "rfc_receptor": otro if emitida else yo,
            "nombre_receptor": nombres[otro] if emitida else "CONTRIBUYENTE " + yo, "uso_cfdi": "G03",
            "subtotal": subtotal, "descuento": 0.0, "total": round(subtotal + iva, 2), "moneda": "USD" if usd else "MXN",
            "tipo_cambio": 17.1 if usd else 1.0, "metodo_pago": None if tipo in ("Pago", "Nomina") else "PUE",
            "forma_pago": "03", "condiciones_pago": None, "impuestos": impuestos, "conceptos": conceptos, "nomina": None, "pagos": [],
        }


def sembrar(dato_dir, n, contribuyentes=1):
    os.makedirs(dato_dir, exist_ok=True)
    info = invocar(dato_dir, "get_app_info", {})
    if info["total_cfdis"]:
        print(f"{dato_dir}: already holds {info['total_cfdis']} CFDIs")
        return
    t0 = time.monotonic()
    lote, guardados = [], 0
    for c in generar(n, contribuyentes):
        lote.append(c)
        if len(lote) == LOTE:
            guardados += invocar(dato_dir, "guardar_cfdis", {"cfdis": lote})
            lote = []
    if lote:
        guardados += invocar(dato_dir, "guardar_cfdis", {"cfdis": lote})
    print(f"stored {guardados} CFDIs of {contribuyentes} taxpayer(s) through guardar_cfdis in {time.monotonic() - t0:.1f} s")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    sembrar(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 100_000, int(sys.argv[3]) if len(sys.argv) > 3 else 1)
