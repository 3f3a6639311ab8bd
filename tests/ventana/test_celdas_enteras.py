"""Every cell of every table, whole, in the real window.

Two sets of CFDIs are imported through the program: a taxpayer whose figures are as wide as they
come (dates such as 08/08/2020, amounts such as 88,888,888.88, monthly sums in the hundreds of
millions) and the real-world fixtures. For each taxpayer the window visits every table that has
rows for it — invoices and their detail, the monthly report and the cancelled CFDIs, PPD
reconciliation, payroll by month and by worker, DIOT lines and black-list alerts — at the first
window size, 1280x800, and at the smallest, 900x600. In each cell every text and every piece
(badge, icon) must lie within the cell and within every box on the way that clips it, on one
line; at 1280x800 also within the part of the table's frame in view, so that no column waits
behind a sideways scroll. Only the names and the UUID, which are shortened on purpose with the
whole text as their tooltip, may be cut. Long tables draw the rows in view, so each is scrolled
through."""
import base64
import os
import sqlite3
import sys
import unittest

from ventana_corvan import PONER, RAIZ, CasoVentana, entrar_como

sys.path.insert(0, os.path.join(RAIZ, "tests", "blackbox"))
from cfdi_xml import Comprobante, Concepto, DocPagado, Impuesto, Nomina, Pago  # noqa: E402

FIXTURES = os.environ.get("CORVAN_FIXTURES", os.path.join(RAIZ, "..", "shared", "fixtures"))
ARTEFACTOS = os.environ.get("CORVAN_ARTEFACTOS", os.path.join(RAIZ, "build", "ventana-pantallas"))
TAMANOS = [(1280, 800), (900, 600)]

ANCHO = "MAWW880808W88"     # the taxpayer of wide figures
CLIENTE = "CWW880808WW8"
PROVEEDOR = "PWW880808WW8"  # on the 69-B list: its invoices raise alerts
TRABAJADOR = "WOMW880808MW8"
NOMBRE_LARGO = "COMERCIALIZADORA INTERNACIONAL DE MAQUINARIA PESADA DEL NOROESTE SA DE CV"

# The checks of one table, run in the page: the problems, and the texts seen per table.
CELDAS = r"""
const [exigirVista] = arguments;
// Columns whose names, and the UUID, are shortened on purpose: there the piece that carries the
// whole text as its tooltip may be cut; everything else in them (an RFC) may not.
const ACORTADAS = new Set(['Emisor', 'Receptor', 'Nombre / RFC', 'RFC / Proveedor', 'UUID']);
const problemas = [], vistas = {};
const nombreDe = (t) => t.dataset.prueba || `${t.closest('[data-prueba]')?.dataset.prueba ?? 'página'} › tabla`;
const recortaX = (s) => s.overflowX !== 'visible';
for (const tabla of document.querySelectorAll('main table, [data-prueba=panel-detalle] table')) {
  const nombre = nombreDe(tabla);
  const titulos = [];
  for (const th of tabla.tHead?.rows[0]?.cells ?? []) for (let k = 0; k < th.colSpan; k++) titulos.push(th.textContent.trim());
  // The frame the table scrolls in sideways, if any.
  let marco = null;
  for (let a = tabla.parentElement; a && !marco; a = a.parentElement)
    if (['auto', 'scroll'].includes(getComputedStyle(a).overflowX)) marco = a;
  const m = marco?.getBoundingClientRect();
  const vistaIzq = m ? m.left + marco.clientLeft : -Infinity, vistaDer = m ? m.left + marco.clientLeft + marco.clientWidth : Infinity;
  const vistos = (vistas[nombre] ??= []);
  for (const fila of tabla.rows) {
    if ('relleno' in fila.dataset) continue;
    let col = 0;
    for (const celda of fila.cells) {
      const titulo = titulos[col] ?? '';
      col += celda.colSpan;
      const lugar = `${nombre} «${titulo || celda.textContent.trim().slice(0, 20)}»`;
      const acortada = ACORTADAS.has(titulo);
      const aProposito = (n) => { const t = n.closest('[title]'); return acortada && t !== null && celda.contains(t); };
      // Every box between a piece and its cell that clips, and the cell itself, must hold it.
      const revisar = (rect, desde, que) => {
        for (let a = desde; a; a = a.parentElement) {
          const s = getComputedStyle(a), r = a.getBoundingClientRect(), n = (p) => parseFloat(s[p]) || 0;
          if (recortaX(s) || a === celda) {
            const puntos = s.textOverflow === 'ellipsis';
            const izq = r.left + n('borderLeftWidth') + (puntos ? n('paddingLeft') : 0);
            const der = r.right - n('borderRightWidth') - (puntos ? n('paddingRight') : 0);
            if (rect.left < izq - 0.5 || rect.right > der + 0.5) {
              problemas.push(`${lugar}: ${que} (${(rect.right - rect.left).toFixed(1)} px) no cabe en ${a === celda ? 'la celda' : a.tagName.toLowerCase()} (${(der - izq).toFixed(1)} px)`);
              return;
            }
          }
          if (a === celda) break;
        }
        if (exigirVista && (rect.left < vistaIzq - 0.5 || rect.right > vistaDer + 0.5))
          problemas.push(`${lugar}: ${que} queda fuera de la vista de su tabla (${Math.round(rect.right)} > ${Math.round(vistaDer)})`);
      };
      const recorrido = document.createTreeWalker(celda, NodeFilter.SHOW_TEXT);
      for (let t = recorrido.nextNode(); t; t = recorrido.nextNode()) {
        const texto = t.textContent.trim();
        if (!texto || aProposito(t.parentElement)) continue;
        const r = document.createRange();
        r.selectNodeContents(t);
        const trozos = [...r.getClientRects()].filter((x) => x.width > 0);
        if (!trozos.length) continue;
        vistos.push(texto);
        // A figure or a word broken over two lines is not whole either; a phrase may wrap.
        if (!/\s/.test(texto) && new Set(trozos.map((x) => Math.round(x.top))).size > 1)
          problemas.push(`${lugar}: «${texto}» partido en dos líneas`);
        revisar(r.getBoundingClientRect(), t.parentElement, `«${texto}»`);
      }
      for (const e of celda.querySelectorAll('*')) {
        if (aProposito(e) || e.closest('svg') !== e && e.closest('svg')) continue;
        const s = getComputedStyle(e);
        // Boxes that show an edge (badges) and icons must be whole too.
        const seVe = e.tagName.toLowerCase() === 'svg' || s.backgroundColor !== 'rgba(0, 0, 0, 0)' || parseFloat(s.borderLeftWidth) > 0;
        if (!seVe) continue;
        const rect = e.getBoundingClientRect();
        if (rect.width > 0) revisar(rect, e.parentElement, `<${e.tagName.toLowerCase()}> «${e.textContent.trim().slice(0, 20)}»`);
      }
      // And what the layout itself says: nothing of the cell lies beyond its box.
      if (![...celda.querySelectorAll('[title]')].some(aProposito) && celda.scrollWidth > celda.clientWidth)
        problemas.push(`${lugar}: la celda desborda (${celda.scrollWidth} > ${celda.clientWidth})`);
    }
  }
}
return [problemas, vistas];
"""

# Whether every long table's box shows drawn rows wherever its view is: the empty rows that stand
# for the rows not drawn lie wholly outside it.
EN_VISTA = r"""
return [...document.querySelectorAll('main [data-prueba^=caja-]')].every((c) => {
  const r = c.getBoundingClientRect(), arriba = r.top + c.clientTop, abajo = arriba + c.clientHeight;
  return [...c.querySelectorAll('tr[data-relleno]')].every((f) => {
    const q = f.getBoundingClientRect();
    return q.height === 0 || q.bottom <= arriba + 0.5 || q.top >= abajo - 0.5;
  });
});
"""

# Scrolls each long table's box one view further; true while some box moved.
AVANZAR = r"""
let movio = false;
for (const c of document.querySelectorAll('main [data-prueba^=caja-]')) {
  const antes = c.scrollTop;
  c.scrollTop = antes + Math.max(1, c.clientHeight - 60);
  if (c.scrollTop !== antes) movio = true;
}
return movio;
"""

def cfdis_anchos():
    """A year of a large taxpayer with the widest digits in every date and amount: sales and
    purchases of hundreds of millions each month with their IVA, withholdings of hundreds of
    thousands, IEPS in August; in August also a deferred-payment purchase partly paid, a credit
    note, a transfer, a sale in dollars and a cancelled sale in pesos and one in dollars; on the
    last day a deferred-payment purchase in dollars, partly paid; payroll every month. Hands back the
    documents and the UUIDs to cancel."""
    docs = []

    def uuid(n):
        return f"88888888-8888-4888-8888-{n:012d}"

    def imp(tipo, tr, tasa, base, importe):
        return Impuesto(tipo, tr, tasa, base, importe)

    for m in range(1, 13):
        f = f"2020-{m:02d}"
        agosto = m == 8
        venta, compra = 688_888_888.88, 588_888_888.88
        iv = [imp("IVA", "Traslado", 0.16, venta, 110_222_222.22), imp("IVA", "Retencion", None, venta, 888_888.88),
              imp("ISR", "Retencion", None, venta, 888_888.88)] + \
            ([imp("IEPS", "Traslado", 0.08, 11_111_111.00, 888_888.88)] if agosto else [])
        docs.append(Comprobante(uuid(m), fecha=f"{f}-08T08:08:08", rfc_emisor=ANCHO, nombre_emisor=NOMBRE_LARGO,
                                rfc_receptor=CLIENTE, nombre_receptor="CLIENTE MAYORISTA", serie="WWWW", folio=f"88888{m:03d}",
                                subtotal=venta, total=round(venta + sum(i.importe if i.traslado_retencion == "Traslado"
                                                                        else -i.importe for i in iv), 2),
                                conceptos=[Concepto("Maquinaria", venta)], impuestos=iv))
        ic = [imp("IVA", "Traslado", 0.16, compra, 94_222_222.22)] + \
            ([imp("IEPS", "Traslado", 0.08, 11_111_111.00, 888_888.88)] if agosto else [])
        docs.append(Comprobante(uuid(100 + m), fecha=f"{f}-28T18:28:28", rfc_emisor=PROVEEDOR,
                                nombre_emisor="PROVEEDORA WWW", rfc_receptor=ANCHO, nombre_receptor=NOMBRE_LARGO,
                                subtotal=compra, total=round(compra + sum(i.importe for i in ic), 2),
                                metodo_pago="PPD" if agosto else "PUE", conceptos=[Concepto("Refacciones", compra)],
                                impuestos=ic))
        docs.append(Comprobante(uuid(200 + m), tipo="Nomina", fecha=f"{f}-18T08:00:00", rfc_emisor=ANCHO,
                                nombre_emisor=NOMBRE_LARGO, rfc_receptor=TRABAJADOR,
                                nombre_receptor="MARÍA GUADALUPE DE LOS ÁNGELES WWW", subtotal=88_888_888.88,
                                total=80_000_000.00, metodo_pago="PUE",
                                conceptos=[Concepto("Pago de nómina", 88_888_888.88, clave_unidad="ACT", unidad=None)],
                                nomina=Nomina(f"{f}-18", "GOMW880808MDFWWW08", [("001", "Sueldos", 88_888_888.88, 0)],
                                              [("002", "ISR", 8_888_888.88)])))
    compra_agosto = round(588_888_888.88 + 94_222_222.22 + 888_888.88, 2)
    dolares = round(788_888_888.88 + 126_222_222.22, 2)
    docs += [
        Comprobante(uuid(300), tipo="Pago", fecha="2020-08-28T20:28:28", rfc_emisor=PROVEEDOR,
                    nombre_emisor="PROVEEDORA WWW", rfc_receptor=ANCHO, nombre_receptor=NOMBRE_LARGO,
                    moneda="XXX", metodo_pago=None,
                    conceptos=[Concepto("Pago", 0, clave_prod_serv="84111506", clave_unidad="ACT", unidad=None)],
                    pagos=[Pago("2020-08-28", [DocPagado(uuid(108), 1, compra_agosto, 88_888_888.88,
                                                         round(compra_agosto - 88_888_888.88, 2))])]),
        Comprobante(uuid(301), fecha="2020-08-08T10:00:00", rfc_emisor=ANCHO, nombre_emisor=NOMBRE_LARGO,
                    rfc_receptor="XEXX010101000", nombre_receptor="WORLDWIDE MACHINERY LLC", moneda="USD",
                    tipo_cambio=18.8888, subtotal=1_888_888.88, total=1_888_888.88,
                    conceptos=[Concepto("Export", 1_888_888.88)]),
        Comprobante(uuid(302), fecha="2020-08-08T11:00:00", rfc_emisor=ANCHO, nombre_emisor=NOMBRE_LARGO,
                    rfc_receptor=CLIENTE, nombre_receptor="CLIENTE MAYORISTA", subtotal=888_888_888.88,
                    total=888_888_888.88, metodo_pago="PPD", serie="WWWW", folio="88888888",
                    conceptos=[Concepto("Maquinaria", 888_888_888.88)]),
        Comprobante(uuid(303), tipo="Egreso", fecha="2020-08-28T08:08:08", rfc_emisor=PROVEEDOR,
                    nombre_emisor="PROVEEDORA WWW", rfc_receptor=ANCHO, nombre_receptor=NOMBRE_LARGO,
                    subtotal=8_888_888.88, total=8_888_888.88, conceptos=[Concepto("Devolución", 8_888_888.88)]),
        Comprobante(uuid(304), tipo="Traslado", fecha="2020-08-28T09:09:09", rfc_emisor=ANCHO,
                    nombre_emisor=NOMBRE_LARGO, rfc_receptor=ANCHO, nombre_receptor=NOMBRE_LARGO, metodo_pago=None,
                    subtotal=0, total=0, conceptos=[Concepto("Traslado de maquinaria", 0)]),
        # The newest of the year: a deferred-payment purchase in dollars from the listed provider,
        # partly paid, whose every amount (its drawer's taxes and items too) is written in dollars;
        # and a cancelled sale in dollars.
        Comprobante(uuid(305), fecha="2020-12-31T20:00:00", rfc_emisor=PROVEEDOR, nombre_emisor="PROVEEDORA WWW",
                    rfc_receptor=ANCHO, nombre_receptor=NOMBRE_LARGO, moneda="USD", tipo_cambio=18.8888,
                    subtotal=788_888_888.88, total=dolares, metodo_pago="PPD",
                    conceptos=[Concepto("Turbinas", 788_888_888.88)],
                    impuestos=[imp("IVA", "Traslado", 0.16, 788_888_888.88, 126_222_222.22)]),
        Comprobante(uuid(306), tipo="Pago", fecha="2020-12-31T10:00:00", rfc_emisor=PROVEEDOR,
                    nombre_emisor="PROVEEDORA WWW", rfc_receptor=ANCHO, nombre_receptor=NOMBRE_LARGO,
                    moneda="XXX", metodo_pago=None,
                    conceptos=[Concepto("Pago", 0, clave_prod_serv="84111506", clave_unidad="ACT", unidad=None)],
                    pagos=[Pago("2020-12-31", [DocPagado(uuid(305), 1, dolares, 88_888_888.88,
                                                         round(dolares - 88_888_888.88, 2))])]),
        Comprobante(uuid(307), fecha="2020-08-09T11:00:00", rfc_emisor=ANCHO, nombre_emisor=NOMBRE_LARGO,
                    rfc_receptor=CLIENTE, nombre_receptor="CLIENTE MAYORISTA", moneda="USD", tipo_cambio=18.8888,
                    subtotal=888_888_888.88, total=888_888_888.88, serie="WWWW", folio="88888889",
                    conceptos=[Concepto("Maquinaria", 888_888_888.88)]),
    ]
    return docs, [uuid(302), uuid(307)]


class CeldasEnteras(CasoVentana):
    def setUp(self):
        super().setUp()
        if not os.path.exists(os.path.join(RAIZ, "ui", "dist", "index.html")):
            self.skipTest("the build embedded the test page, not the front end")
        if not os.path.isdir(os.path.join(FIXTURES, "cfdi")):
            self.skipTest("sin fixtures")
        os.makedirs(ARTEFACTOS, exist_ok=True)
        carpeta = os.path.join(self.tmp, "xml")
        os.makedirs(carpeta)
        docs, canceladas = cfdis_anchos()
        for c in docs:
            with open(os.path.join(carpeta, c.uuid + ".xml"), "w", encoding="utf-8") as f:
                f.write(c.a_xml())
        self.invocar("reimportar_directorio", {"dirPath": carpeta})
        # The real files go through the program's own folder import; the one that is not a CFDI
        # is reported and skipped.
        self.invocar("reimportar_directorio", {"dirPath": os.path.join(FIXTURES, "cfdi")})
        lista = os.path.join(self.tmp, "69b.csv")
        with open(lista, "w", encoding="utf-8") as f:
            f.write("No,RFC,Nombre,Situación del contribuyente\n"
                    f"1,{PROVEEDOR},PROVEEDORA WWW,Definitivo\n2,H&E951128469,EMISOR DE PRUEBA,Presunto\n")
        self.invocar("importar_lista_negra", {"tipo": "69-B", "csvPath": lista})
        # Cancellations come from the SAT's metadata; the database is told directly, as the
        # download would: the wide taxpayer's deferred sale and the real invoices of one issuer.
        with sqlite3.connect(os.path.join(self.xdg, "com.corvan.app", "corvan.db")) as db:
            db.executemany("UPDATE cfdi SET estatus = 'Cancelado' WHERE upper(uuid) = upper(?)",
                           [(u,) for u in canceladas])
            db.execute("UPDATE cfdi SET estatus = 'Cancelado' WHERE rfc_emisor = 'EKU9003173C9' AND tipo = 'Ingreso'")

    # -- what to visit -----------------------------------------------------------------------------

    def visitas(self):
        """Per taxpayer, the tables that have rows for it, from what the program stored: its
        invoices, the report of each year, the PPD invoices and payroll of each year, the DIOT of
        the busiest month of each year it received invoices, its black-list alerts. The cancelled
        CFDIs of everyone are one more table."""
        with sqlite3.connect(os.path.join(self.xdg, "com.corvan.app", "corvan.db")) as db:
            filas = db.execute("SELECT rfc_emisor, rfc_receptor, tipo, estatus, substr(fecha, 1, 4), substr(fecha, 6, 2),"
                               " COALESCE(metodo_pago, '') FROM cfdi").fetchall()
        por_rfc = {}
        for emisor, receptor, tipo, estatus, anio, mes, metodo in filas:
            for rfc, emite in ((emisor, True), (receptor, False)):
                if not rfc:
                    continue
                v = por_rfc.setdefault(rfc, {"emite": False, "anios": set(), "ppd": set(), "nomina": set(), "recibidas": {}})
                v["emite"] |= emite
                if estatus != "Vigente":
                    continue
                v["anios"].add(anio)
                if metodo == "PPD":
                    v["ppd"].add(anio)
                if tipo == "Nomina" and emite:
                    v["nomina"].add(anio)
                if tipo in ("Ingreso", "Egreso") and not emite:
                    meses = v["recibidas"].setdefault(anio, {})
                    meses[mes] = meses.get(mes, 0) + 1
        visitas = {}
        for rfc, v in sorted(por_rfc.items()):
            lista = []
            if v["emite"]:
                lista += [("facturas",), ("listas",)] + [("reportes", a) for a in sorted(v["anios"])]
                lista += [("nomina", a) for a in sorted(v["nomina"])]
            lista += [("conciliacion", a) for a in sorted(v["ppd"])]
            lista += [("diot", a, max(sorted(m), key=m.get)) for a, m in sorted(v["recibidas"].items())]
            if lista:
                visitas[rfc] = lista
        visitas[""] = [("canceladas",)]
        return visitas

    # -- driving the window ------------------------------------------------------------------------

    def como(self, s, rfc):
        """The window again, with `rfc` as the active taxpayer."""
        entrar_como(s, rfc)

    def ir(self, s, ruta):
        s.ir_a(ruta)
        s.esperar_asentada()

    def poner(self, s, css, valor):
        s.esperar_elemento(css)
        self.assertTrue(s.ejecutar(PONER, css, valor), f"no se pudo poner {valor!r} en {css}")
        s.esperar_asentada()

    def pulsar(self, s, texto):
        s.esperar("return [...document.querySelectorAll('main button')].some((x) => x.innerText.trim() === arguments[0])", texto)
        ok = s.ejecutar("""const b = [...document.querySelectorAll('main button')].find((x) => x.innerText.trim() === arguments[0]);
            if (b) b.click(); return Boolean(b);""", texto)
        self.assertTrue(ok, f"no hay botón «{texto}»")
        s.esperar_asentada()

    def revisar(self, s, donde, problemas, vistas, exigir_vista):
        """The cell checks over every row of the tables in view: long tables are scrolled through,
        as they draw only the rows in their box."""
        for _ in range(200):
            malos, vistos = s.ejecutar(CELDAS, exigir_vista)
            for p in malos:
                problemas.setdefault(f"{donde}: {p}", None)
            for tabla, textos in vistos.items():
                vistas.setdefault(tabla, set()).update(textos)
            if not s.ejecutar(AVANZAR):
                break
            self.filas_dibujadas(s)
        s.ejecutar("document.querySelectorAll('main [data-prueba^=caja-]').forEach((c) => { c.scrollTop = 0; })")
        self.filas_dibujadas(s)

    @staticmethod
    def filas_dibujadas(s):
        """Waits until the long tables have drawn the rows of their new view: they draw them after
        the scroll event, and until then their view shows the empty space that stands for the
        rows not drawn."""
        s.esperar(EN_VISTA)
        s.esperar_quieta()
        s.esperar(EN_VISTA)

    def abrir_tablas(self, s, visita, rfc):
        """Brings the screen of `visita` to its tables; yields a name for each state to check."""
        que = visita[0]
        if que == "facturas":
            self.ir(s, "/facturas")
            yield "facturas"
            # The drawer of the newest CFDI and its table of taxes, over the list.
            # Rows drawn in view lend their elements to one another: the top one is found by place.
            s.ejecutar("[...document.querySelectorAll('[data-prueba=tabla-facturas] tbody tr[data-uuid]')]"
                       ".sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)[0].click()")
            s.esperar("return document.querySelector('[data-prueba=panel-detalle]') !== null"
                      " && !document.body.innerText.includes('Cargando detalle')")
            s.esperar_asentada()
            yield "facturas, detalle"
            s.ejecutar("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")
            s.esperar("return document.querySelector('[data-prueba=panel-detalle]') === null")
        elif que == "reportes":
            self.ir(s, "/reportes")
            self.poner(s, "main select[aria-label='Año fiscal'], main input[aria-label='Año fiscal']", visita[1])
            yield f"reportes {visita[1]}"
        elif que == "canceladas":
            self.ir(s, "/reportes")
            self.pulsar(s, "Canceladas")
            self.poner(s, "main input[aria-label=RFC]", rfc)
            self.pulsar(s, "Consultar")
            yield "canceladas"
        elif que == "conciliacion":
            self.ir(s, "/conciliacion")
            self.poner(s, "main select[aria-label='Año fiscal'], main input[aria-label='Año fiscal']", visita[1])
            yield f"conciliación {visita[1]}"
        elif que == "nomina":
            self.ir(s, "/nomina")
            self.poner(s, "main select[aria-label='Año'], main input[aria-label='Año']", visita[1])
            yield f"nómina por mes {visita[1]}"
            self.pulsar(s, "Por trabajador")
            yield f"nómina por trabajador {visita[1]}"
        elif que == "diot":
            self.ir(s, "/diot")
            self.poner(s, "main [role=group] select[aria-label=Año]", visita[1])
            self.poner(s, "main [role=group] select[aria-label=Mes]", visita[2])
            yield f"diot {visita[1]}-{visita[2]}"
        elif que == "listas":
            self.ir(s, "/listas")
            yield "listas"

    def test_ninguna_celda_recortada(self):
        visitas = self.visitas()
        s = self.sesion()
        problemas, vistas = {}, {}
        for ancho, alto in TAMANOS:
            s.pedir("POST", "/window/rect", {"width": ancho, "height": alto})
            s.esperar(f"return innerWidth === {ancho}")
            for rfc, lista in visitas.items():
                self.como(s, rfc)
                for visita in lista:
                    for estado in self.abrir_tablas(s, visita, rfc):
                        donde = f"{ancho}x{alto} {rfc or 'todos'} {estado}"
                        if rfc in (ANCHO, ""):
                            # The widest of them, for people to look at.
                            nombre = f"celdas {estado} {ancho}x{alto}".replace(" ", "-").replace(",", "")
                            with open(os.path.join(ARTEFACTOS, nombre + ".png"), "wb") as f:
                                f.write(base64.b64decode(s.captura()))
                        self.revisar(s, donde, problemas, vistas, ancho >= 1280)
            s.ejecutar("document.querySelector('main').scrollTo(0, 0)")
        informe = [f"{t}: {len(v)} textos" for t, v in sorted(vistas.items())] + ["", "problemas:"] + list(problemas)
        with open(os.path.join(ARTEFACTOS, "celdas.txt"), "w") as f:
            f.write("\n".join(informe) + "\n")
        # Every table was reached, with the widest forms in it: the checks above saw them.
        esperadas = {
            "tabla-facturas": ["08/08/2020", "08/02/2022", "Traslado", "Cancelado", "USD 1,888,888.88", "$888,888,888.88"],
            "panel-detalle › tabla": ["USD 788,888,888.88", "USD 126,222,222.22"],
            "tabla-iva": ["Septiembre", "Total anual"],
            "tabla-canceladas": ["08/08/2020", "08/02/2022", "$888,888,888.88", "USD 888,888,888.88"],
            "tabla-ppd": ["28/08/2020", "USD 915,111,111.10", "USD 88,888,888.88", "USD 826,222,222.22"],
            "tabla-meses": ["$88,888,888.88"],
            "tabla-trabajadores": ["GOMW880808MDFWWW08"],
            "tabla-diot": ["94,222,222"],
            "tabla-alertas": ["28/08/2020", "USD 915,111,111.10"],
        }
        faltan = [f"{t}: no se vio «{x}»" for t, xs in esperadas.items() for x in xs
                  if x not in {v.replace("\u00a0", " ") for v in vistas.get(t, ())}]
        self.assertEqual(faltan, [], "\n".join(informe))
        self.assertEqual(list(problemas), [])


if __name__ == "__main__":
    unittest.main()
