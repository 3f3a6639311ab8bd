#!/usr/bin/env python3
"""The workbooks at volume, through the command harness: each kind of export of one taxpayer over
all years (exportar_libro), and the 100,000-row invoices workbook written from rows the way the
page sends them (guardar_libro); beside them libxlsxwriter alone writing as many rows of 17
columns (bench_xlsx_solo), the yardstick of the line-item workbook. Prints per workbook: rows,
seconds, file size, the process's peak memory and that peak above the harness's own at start-up.
Every workbook is then opened once with LibreOffice (converted to CSV) to show it is readable.

    bench_libros.py DATA_DIR [CFDIS] [TAXPAYERS] [RFC]

DATA_DIR is seeded with sembrar_cfdis.py when it holds no CFDIs yet. Timings are the best of
REPETICIONES runs (env, default 3)."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BUILD = os.environ.get("CORVAN_BUILD_DIR", os.path.join(RAIZ, "build"))
INVOKE = os.path.join(BUILD, "corvan-invoke")
SOLO = os.path.join(BUILD, "bench", "bench_xlsx_solo")
REPETICIONES = int(os.environ.get("REPETICIONES", "3"))
TIPOS = ["conceptos_filas", "conceptos_columna", "impuestos", "ieps", "nomina_desglosada"]

# The invoices workbook of the invoices screen: header, width, source field, money.
FACTURAS = [
    ("UUID", 38, "uuid", False), ("Fecha", 20, "fecha", False), ("Fecha Timbrado", 20, "fecha_timbrado", False),
    ("Tipo", 10, "tipo", False), ("Estatus", 12, "estatus", False), ("Serie", 8, "serie", False),
    ("Folio", 8, "folio", False), ("RFC_Emisor", 14, "rfc_emisor", False), ("Emisor", 40, "nombre_emisor", False),
    ("RFC_Receptor", 14, "rfc_receptor", False), ("Receptor", 40, "nombre_receptor", False),
    ("Uso_CFDI", 8, "uso_cfdi", False), ("Subtotal", 12, "subtotal", True), ("Descuento", 12, "descuento", True),
    ("Total", 12, "total", True), ("Moneda", 6, "moneda", False), ("Tipo_Cambio", 10, "tipo_cambio", False),
    ("Metodo_Pago", 10, "metodo_pago", False), ("Forma_Pago", 10, "forma_pago", False),
    ("Lugar_Expedicion", 12, "lugar_expedicion", False),
]


def correr(cmd, env):
    """Runs a process; gives (seconds, peak resident MiB, exit code, stdout, CPU seconds)."""
    inicio = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    salida = proc.stdout.read()
    proc.stderr.read()
    _, estado, uso = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(estado)
    return time.monotonic() - inicio, uso.ru_maxrss / 1024.0, proc.returncode, salida, uso.ru_utime + uso.ru_stime


def mejor(cmd, env):
    """The fastest of the runs and the highest peak; None when the command answers an error."""
    resultados = [correr(cmd, env) for _ in range(REPETICIONES)]
    if any(r[2] != 0 for r in resultados):
        print(f"  {cmd[1]}: {resultados[0][3].decode().strip()[:400]}")
        return None
    return min(resultados, key=lambda r: r[0]), max(r[1] for r in resultados)


def libreoffice(ruta, salida):
    """Converts the first sheet to CSV with LibreOffice; gives (seconds, CSV lines) or an error text."""
    perfil = tempfile.mkdtemp(prefix="lo-perfil-")
    try:
        inicio = time.monotonic()
        r = subprocess.run(["soffice", f"-env:UserInstallation=file://{perfil}", "--headless", "--convert-to", "csv",
                            "--outdir", salida, ruta], capture_output=True, text=True, timeout=1800)
        segundos = time.monotonic() - inicio
        csv = os.path.join(salida, os.path.splitext(os.path.basename(ruta))[0] + ".csv")
        if r.returncode != 0 or not os.path.exists(csv):
            return f"falló: {r.stdout.strip()} {r.stderr.strip()}"
        with open(csv, "rb") as f:
            lineas = sum(1 for _ in f)
        os.unlink(csv)
        return f"abierto en {segundos:.1f} s, {lineas} líneas CSV en la primera hoja"
    finally:
        shutil.rmtree(perfil, ignore_errors=True)


def argumentos_facturas(rfc, ruta, archivo):
    """Writes the arguments of guardar_libro for the invoices workbook of `rfc`."""
    lista = json.loads(correr([INVOKE, "obtener_cfdis", "{}"], dict(os.environ))[3])
    vacio = ("serie", "folio", "metodo_pago", "forma_pago")  # written as empty text when missing
    filas = [[c.get(campo) if c.get(campo) is not None else ("" if campo in vacio else None)
              for _, _, campo, _ in FACTURAS] for c in lista if rfc in (c["rfc_emisor"], c["rfc_receptor"])]
    args = {"ruta": ruta, "hojas": [{"nombre": "CFDIs", "columnas": [{"titulo": t, "ancho": a, "moneda": m}
                                                                        for t, a, _, m in FACTURAS], "filas": filas}]}
    with open(archivo, "w", encoding="utf-8") as f:
        json.dump(args, f, ensure_ascii=False)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--argumentos-facturas":
        return argumentos_facturas(*sys.argv[2:])
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    datos = os.path.abspath(sys.argv[1])
    cfdis = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    contribuyentes = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rfc = sys.argv[4] if len(sys.argv) > 4 else "TAX010101AB1"
    env = dict(os.environ, XDG_DATA_HOME=datos, TZ=os.environ.get("TZ", "America/Mexico_City"))
    if not os.path.exists(os.path.join(datos, "com.corvan.app", "corvan.db")):
        subprocess.run([sys.executable, os.path.join(RAIZ, "bench", "sembrar_cfdis.py"), datos, str(cfdis),
                        str(contribuyentes)], check=True)
    salida = tempfile.mkdtemp(prefix="corvan-libros-")
    print(f"datos: {datos} ({cfdis} CFDIs, {contribuyentes} contribuyentes), RFC {rfc}, todos los años")

    (_, arranque, _, _, _), _ = mejor([INVOKE, "get_all_config", "{}"], env)
    print(f"memoria del arnés al arrancar (get_all_config): {arranque:.1f} MiB")
    print(f"{'libro':<22}{'filas':>10}{'s':>8}{'MiB archivo':>13}{'pico MiB':>10}{'sobre arranque':>16}")
    libros = []
    for tipo in TIPOS:
        ruta = os.path.join(salida, tipo + ".xlsx")
        args = json.dumps({"tipo": tipo, "rfc": rfc, "anio": "", "ruta": ruta})
        r = mejor([INVOKE, "exportar_libro", args], env)
        if r is None:
            continue
        (seg, _, _, out, _), pico = r
        hojas = json.loads(out)["hojas"]
        filas = sum(h["filas"] for h in hojas)
        print(f"{tipo:<22}{filas:>10}{seg:>8.2f}{os.path.getsize(ruta) / 2**20:>13.1f}{pico:>10.1f}{pico - arranque:>16.1f}"
              f"   {', '.join(h['nombre'] + ': ' + str(h['filas']) for h in hojas)}")
        libros.append(ruta)
        if tipo == "conceptos_filas":
            filas_conceptos, pico_conceptos = filas, pico

    # The invoices workbook as the page sends it: its rows for the taxpayer, in list order. Built
    # by a child process: a child forked from a process holding the list would start with its
    # memory, and its peak would say nothing of the command.
    # SIN_FACTURAS=1 leaves it out (its list of every CFDI is large in a database of millions).
    if os.environ.get("SIN_FACTURAS") == "1":
        seg = float("nan")
    else:
        seg = facturas(salida, rfc, env, arranque, libros)
    return fin(salida, rfc, env, arranque, libros, filas_conceptos, pico_conceptos, seg)


def facturas(salida, rfc, env, arranque, libros):
    ruta = os.path.join(salida, "facturas.xlsx")
    archivo_args = os.path.join(salida, "facturas.json")
    subprocess.run([sys.executable, __file__, "--argumentos-facturas", rfc, ruta, archivo_args], env=env, check=True)
    (seg, _, _, out, _), pico = mejor([INVOKE, "guardar_libro", "@" + archivo_args], env)
    n = json.loads(out)["hojas"][0]["filas"]
    print(f"{'guardar_libro facturas':<22}{n:>10}{seg:>8.2f}{os.path.getsize(ruta) / 2**20:>13.1f}{pico:>10.1f}"
          f"{pico - arranque:>16.1f}   argumentos: {os.path.getsize(archivo_args) / 2**20:.1f} MiB de JSON")
    os.unlink(archivo_args)
    libros.append(ruta)
    return seg


def fin(salida, rfc, env, arranque, libros, filas_conceptos, pico_conceptos, seg):
    # The yardstick, run alternately with the line-item workbook so that both see the same machine.
    solo = os.path.join(salida, "solo.xlsx")
    t_solo, t_libro, c_solo, c_libro = [], [], [], []
    args = json.dumps({"tipo": "conceptos_filas", "rfc": rfc, "anio": "", "ruta": os.path.join(salida, "c.xlsx")})
    for _ in range(REPETICIONES):
        r = correr([SOLO, solo, str(filas_conceptos)], env)
        t_solo.append(r[0])
        c_solo.append(r[4])
        r = correr([INVOKE, "exportar_libro", args], env)
        t_libro.append(r[0])
        c_libro.append(r[4])
    print(f"libxlsxwriter solo, {filas_conceptos} filas × 17 columnas: {min(t_solo):.2f} s, "
          f"{os.path.getsize(solo) / 2**20:.1f} MiB; conceptos_filas {min(t_libro):.2f} s: "
          f"{min(t_libro) / min(t_solo):.2f}× (meta ≤ 1.3×); en tiempo de CPU {min(c_solo):.2f} s y {min(c_libro):.2f} s: "
          f"{min(c_libro) / min(c_solo):.2f}×")
    print(f"conceptos_filas sobre la memoria de arranque: {pico_conceptos - arranque:.1f} MiB (meta ≤ 64 MiB); "
          f"guardar_libro facturas: {seg:.2f} s (meta ≤ 5 s)")
    os.unlink(os.path.join(salida, "c.xlsx"))
    libros.append(solo)

    if shutil.which("soffice") and os.environ.get("SIN_LIBREOFFICE") != "1":
        for ruta in libros:
            print(f"LibreOffice {os.path.basename(ruta)}: {libreoffice(ruta, salida)}")
    shutil.rmtree(salida, ignore_errors=True)


if __name__ == "__main__":
    main()
