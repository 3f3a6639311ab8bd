"""Every screen in the real window, as the bookkeeper sees it.

Data is stored through corvan-invoke before the window opens. Each of the ten screens is opened in
the application window (WebKitGTK) at its first size, 1280x800, and at its minimum, 900x600. From
the window's own pixels (a screenshot of each control's box: WebKitGTK draws native controls with
the desktop theme, which no computed style shows) every visible select, input and button must
show its text at a contrast of at least 4.5:1 against its own background. From the page's layout,
no element may run out of its card or table cell sideways unless that frame scrolls, and at
1280x800 nothing may be hidden sideways at all. A screenshot of each screen is kept under
build/ventana-pantallas/ for people to look at."""
import base64
import os
import sys
import tempfile
import unittest
from datetime import date, timedelta

from imagen_png import contraste_de_texto, leer_png
from ventana_corvan import RAIZ, CasoVentana, entrar_como

sys.path.insert(0, os.path.join(RAIZ, "tests", "blackbox"))
from cfdi_xml import Comprobante, Concepto, DocPagado, Impuesto, Nomina, Pago  # noqa: E402

FIXTURES = os.environ.get("CORVAN_FIXTURES", os.path.join(RAIZ, "..", "shared", "fixtures"))
EFIRMA = os.path.join(FIXTURES, "efirma")
ARTEFACTOS = os.environ.get("CORVAN_ARTEFACTOS", os.path.join(RAIZ, "build", "ventana-pantallas"))
RFC = "EKU9003173C9"
MINIMO = 4.5
TAMANOS = [(1280, 800), (900, 600)]
MESES = ["Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Septiembre", "Octubre",
         "Noviembre", "Diciembre"]

# The largest amounts of each screen, as drawn; the layout checks must have seen them whole.
CIFRAS_ESPERADAS = {
    "/facturas": ["$9,999,999,999.99", "−$7,922,032,109.87", "JPY 9,999,999,999.99"],
    "/": ["$9,129,999,999.99", "$7,864,032,109.87"],
    "/reportes": ["$9,129,999,999.99", "$1,259,310,344.83"],
    "/conciliacion": ["$9,129,999,999.99", "$5,517,999,999.99"],
    "/nomina": ["$6,000,000,000.00", "$4,765,432,109.88"],
    "/diot": ["$870,000,000.00"],
    "/listas": ["$9,129,999,999.99"],
}

# Every visible control with the boxes its pixels are read from, and whether it lies wholly in the
# window, on top of whatever else is drawn there (a control under the drawer's backdrop or behind
# a table's fixed column is not what the user sees). Disabled controls are listed but exempt, as
# WCAG exempts inactive components.
CONTROLES = r"""
const oculto = (e) => { for (let n = e; n; n = n.parentElement) { const s = getComputedStyle(n);
  if (s.display === 'none' || s.visibility === 'hidden' || Number(s.opacity) === 0) return true; } return false; };
const encima = (e, r) => {
  if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) return false;
  const m = 3;
  return [[r.left + m, r.top + m], [r.right - m, r.top + m], [r.left + m, r.bottom - m], [r.right - m, r.bottom - m],
          [(r.left + r.right) / 2, (r.top + r.bottom) / 2]]
    .every(([x, y]) => { const t = document.elementFromPoint(x, y); return t !== null && (t === e || e.contains(t)); });
};
return [...document.querySelectorAll('select, input:not([type=hidden]):not([type=checkbox]):not([type=radio]), textarea, button')]
  .filter((e) => { const r = e.getBoundingClientRect(); return r.width > 4 && r.height > 4 && !oculto(e); })
  .map((e, i) => {
    e.setAttribute('data-control-prueba', String(i));
    const s = getComputedStyle(e);
    const n = (p) => parseFloat(s[p]) || 0;
    const r = e.getBoundingClientRect();
    const texto = e.tagName === 'SELECT' ? (e.selectedOptions[0]?.text ?? '')
      : e.tagName === 'BUTTON' ? e.innerText.trim() : (e.value || e.placeholder || '');
    const conIcono = e.tagName === 'BUTTON' && e.querySelector('svg') !== null;
    return { i, etiqueta: `${e.tagName.toLowerCase()} «${(texto || e.getAttribute('aria-label') || e.title || '').slice(0, 40).replace(/\n/g, ' ')}»`,
      texto: texto !== '' || conIcono, desactivado: e.disabled === true, encima: encima(e, r),
      caja: [r.left, r.top, r.right, r.bottom],
      borde: [n('borderTopWidth'), n('borderRightWidth'), n('borderBottomWidth'), n('borderLeftWidth')],
      relleno: [n('paddingTop'), n('paddingRight'), n('paddingBottom'), n('paddingLeft')],
      select: e.tagName === 'SELECT' };
  });
"""

# Text and controls that run out of a framed box sideways, where no frame on the way scrolls or
# clips them; and frames that hide part of their content sideways.
DESBORDES = r"""
const [exigirEntero] = arguments;
const main = document.querySelector('main');
const problemas = [];
const describir = (e) => `${e.tagName.toLowerCase()}${e.dataset.prueba ? '[' + e.dataset.prueba + ']' : ''}`;
const esMarco = (e) => { const s = getComputedStyle(e);
  return e.tagName === 'TD' || e.tagName === 'TH' || parseFloat(s.borderLeftWidth) > 0 || parseFloat(s.borderRightWidth) > 0; };
const revisar = (rect, desde, que) => {
  for (let a = desde; a && a !== main.parentElement; a = a.parentElement) {
    const s = getComputedStyle(a);
    // A frame that scrolls or clips (an ellipsis) holds whatever lies beyond its edges.
    if (s.overflowX !== 'visible') return;
    if (esMarco(a)) {
      const m = a.getBoundingClientRect();
      if (rect.right > m.right + 1 || rect.left < m.left - 1) {
        problemas.push(`${que} sale de ${describir(a)} (${Math.round(rect.left)}–${Math.round(rect.right)} fuera de ${Math.round(m.left)}–${Math.round(m.right)})`);
        return;
      }
    }
  }
};
const recorrido = document.createTreeWalker(main, NodeFilter.SHOW_TEXT);
for (let t = recorrido.nextNode(); t; t = recorrido.nextNode()) {
  if (!t.textContent.trim()) continue;
  const r = document.createRange(); r.selectNodeContents(t);
  const rect = r.getBoundingClientRect();
  if (rect.width === 0) continue;
  revisar(rect, t.parentElement, `«${t.textContent.trim().slice(0, 30)}»`);
}
for (const e of main.querySelectorAll('select, input, textarea, button')) {
  const rect = e.getBoundingClientRect();
  if (rect.width) revisar(rect, e.parentElement, describir(e));
}
if (main.scrollWidth > main.clientWidth + 1) problemas.push(`el área principal se desplaza de lado (${main.scrollWidth} > ${main.clientWidth})`);
for (const e of main.querySelectorAll('*')) {
  const s = getComputedStyle(e);
  if (!['auto', 'scroll'].includes(s.overflowX) || e.scrollWidth <= e.clientWidth + 1) continue;
  if (exigirEntero) problemas.push(`${describir(e)} esconde ${e.scrollWidth - e.clientWidth} px de lado`);
  const primera = e.querySelector('tbody tr > :first-child');
  if (primera && getComputedStyle(primera).position !== 'sticky')
    problemas.push(`${describir(e)} se desplaza de lado sin fijar su primera columna`);
}
return problemas;
"""

# Every amount in the main area (digits grouped by commas, or a "$" with cents, with the sign,
# parenthesis or currency code before it) and every date must be read whole where it is drawn: on
# one line, so that neither its sign nor a group of digits goes to the next, and not cut by a box
# that clips its content (in the element named by the argument, the main area without one). Hands
# back the problems and the figures seen; figures inside a box that scrolls are reached by
# scrolling, and the sideways rules above hold for those boxes.
CIFRAS = r"""
const main = document.querySelector(arguments[0] || 'main');
const MONTO = /[-−+(]?(?:[A-Z]{3}\s)?\$?\d{1,3}(?:,\d{3})+(?:\.\d\d)?|[-−+(]?\$\d+\.\d\d|\d\d\/\d\d\/\d{4}/g;
const problemas = [], vistas = [];
const recorrido = document.createTreeWalker(main, NodeFilter.SHOW_TEXT);
for (let t = recorrido.nextNode(); t; t = recorrido.nextNode()) {
  for (const m of t.textContent.matchAll(MONTO)) {
    const r = document.createRange();
    r.setStart(t, m.index);
    r.setEnd(t, m.index + m[0].length);
    const trozos = [...r.getClientRects()].filter((x) => x.width > 0);
    if (!trozos.length) continue;
    vistas.push(m[0].replace(/\s/g, ' '));
    const lineas = new Set(trozos.map((x) => Math.round(x.top)));
    if (lineas.size > 1) problemas.push(`«${m[0]}» partida en ${lineas.size} líneas`);
    const caja = r.getBoundingClientRect();
    for (let a = t.parentElement; a && a !== main.parentElement; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (['auto', 'scroll'].includes(s.overflowX)) break;
      // A box clips at the inside of its border; an ellipsis already at the inside of its padding.
      const m2 = a.getBoundingClientRect(), n = (p) => parseFloat(s[p]) || 0;
      const puntos = s.textOverflow === 'ellipsis';
      const izq = m2.left + n('borderLeftWidth') + (puntos ? n('paddingLeft') : 0);
      const der = m2.right - n('borderRightWidth') - (puntos ? n('paddingRight') : 0);
      const recortaX = s.overflowX !== 'visible', recortaY = s.overflowY !== 'visible';
      if ((recortaX && (caja.left < izq - 0.5 || caja.right > der + 0.5)) ||
          (recortaY && (caja.top < m2.top - 1 || caja.bottom > m2.bottom + 1))) {
        problemas.push(`«${m[0]}» recortada por ${a.tagName.toLowerCase()}${a.dataset.prueba ? '[' + a.dataset.prueba + ']' : ''}`);
        break;
      }
    }
  }
}
return [problemas, vistas];
"""


def cfdis_de_prueba(hoy):
    """Two months of a large taxpayer's life: sales in pesos and in dollars, a credit note,
    purchases, payroll, deferred-payment invoices and a payment (currency XXX).

    The amounts are in the billions and every sum a screen shows stays within 9,999,999,999.99,
    the largest amount a layout must hold: the purchases of both months add up to exactly that,
    and this month's balance is a negative of ten digits."""
    este = f"{hoy.year}-{hoy.month:02d}"
    anterior = date(hoy.year, hoy.month - 1, 1) if hoy.month > 1 else date(hoy.year - 1, 12, 1)
    antes = f"{anterior.year}-{anterior.month:02d}"
    iva = lambda base: [Impuesto("IVA", "Traslado", 0.16, base, round(base * 0.16, 2))]  # noqa: E731
    ccs = lambda d, v: [Concepto(d, v)]  # noqa: E731
    largo = "COMERCIALIZADORA INTERNACIONAL DE PRODUCTOS INDUSTRIALES DEL NORTE SA DE CV"
    proveedor = "PROVEEDORA DE OFICINAS Y PAPELERIA DEL CENTRO SA DE CV"
    docs = [
        Comprobante("A0000000-0000-4000-8000-000000000001", fecha=f"{este}-03T10:00:00", rfc_emisor=RFC,
                    nombre_emisor="ESCUELA KEMPER URGATE", rfc_receptor="CLI010101AA1", nombre_receptor=largo,
                    subtotal=4_000_000_000, total=4_640_000_000, conceptos=ccs("Consultoría", 4_000_000_000),
                    impuestos=iva(4_000_000_000), serie="A", folio="1001"),
        Comprobante("A0000000-0000-4000-8000-000000000002", fecha=f"{este}-05T10:00:00", rfc_emisor=RFC,
                    nombre_emisor="ESCUELA KEMPER URGATE", rfc_receptor="USA010101AA1", nombre_receptor="ACME INC",
                    subtotal=10_000_000, total=11_600_000, moneda="USD", tipo_cambio=17.5,
                    conceptos=ccs("Export services", 10_000_000), impuestos=iva(10_000_000)),
        # The invoices table writes a foreign total with its code: the widest total it shows.
        Comprobante("A0000000-0000-4000-8000-000000000009", fecha=f"{este}-06T10:00:00", rfc_emisor=RFC,
                    nombre_emisor="ESCUELA KEMPER URGATE", rfc_receptor="XEXX010101000", nombre_receptor="NIHON SHOJI KK",
                    subtotal=8_620_689_655.16, total=9_999_999_999.99, moneda="JPY", tipo_cambio=0.12,
                    conceptos=ccs("Export services", 8_620_689_655.16), impuestos=iva(8_620_689_655.16)),
        Comprobante("A0000000-0000-4000-8000-000000000003", tipo="Egreso", fecha=f"{este}-07T10:00:00", rfc_emisor=RFC,
                    nombre_emisor="ESCUELA KEMPER URGATE", rfc_receptor="CLI010101AA1", nombre_receptor=largo,
                    subtotal=10_000_000, total=11_600_000, conceptos=ccs("Descuento", 10_000_000),
                    impuestos=iva(10_000_000)),
        # 7,870,689,655.16 + 16% = 9,129,999,999.99.
        Comprobante("A0000000-0000-4000-8000-000000000004", fecha=f"{este}-09T10:00:00", rfc_emisor="PRO010101AA1",
                    nombre_emisor=proveedor, rfc_receptor=RFC, nombre_receptor="ESCUELA KEMPER URGATE",
                    subtotal=7_870_689_655.16, total=9_129_999_999.99, conceptos=ccs("Papelería", 7_870_689_655.16),
                    impuestos=iva(7_870_689_655.16), metodo_pago="PPD"),
        Comprobante("A0000000-0000-4000-8000-000000000005", tipo="Pago", fecha=f"{este}-12T10:00:00", rfc_emisor="PRO010101AA1",
                    nombre_emisor=proveedor, rfc_receptor=RFC, nombre_receptor="ESCUELA KEMPER URGATE", moneda="XXX",
                    metodo_pago=None, conceptos=[Concepto("Pago", 0, clave_prod_serv="84111506", clave_unidad="ACT", unidad=None)],
                    pagos=[Pago(f"{este}-12", [DocPagado("A0000000-0000-4000-8000-000000000004", 1, 9_129_999_999.99,
                                                         3_612_000_000, 5_517_999_999.99)])]),
        Comprobante("A0000000-0000-4000-8000-000000000006", tipo="Nomina", fecha=f"{este}-15T10:00:00", rfc_emisor=RFC,
                    nombre_emisor="ESCUELA KEMPER URGATE", rfc_receptor="TRA800101AB1",
                    nombre_receptor="MARÍA FERNANDA DE LOS ÁNGELES GUTIÉRREZ VILLASEÑOR", subtotal=6_000_000_000,
                    total=4_765_432_109.88, metodo_pago="PUE",
                    conceptos=[Concepto("Pago de nómina", 6_000_000_000, clave_unidad="ACT", unidad=None)],
                    nomina=Nomina(f"{este}-15", "GUVM800101MDFTLR09", [("001", "Sueldos", 4_800_000_000, 1_200_000_000)],
                                  [("002", "ISR", 1_234_567_890.12)])),
        Comprobante("A0000000-0000-4000-8000-000000000007", fecha=f"{antes}-20T10:00:00", rfc_emisor=RFC,
                    nombre_emisor="ESCUELA KEMPER URGATE", rfc_receptor="CLI010101AA1", nombre_receptor=largo,
                    subtotal=700_000_000, total=812_000_000, conceptos=ccs("Consultoría", 700_000_000),
                    impuestos=iva(700_000_000), metodo_pago="PPD"),
        # Last month's purchase: the DIOT opens on last month.
        Comprobante("A0000000-0000-4000-8000-000000000008", fecha=f"{antes}-22T10:00:00", rfc_emisor="MAQ010101AA1",
                    nombre_emisor="MAQUINARIA Y EQUIPO PESADO DEL BAJIO SA DE CV", rfc_receptor=RFC,
                    nombre_receptor="ESCUELA KEMPER URGATE", subtotal=750_000_000, total=870_000_000,
                    conceptos=ccs("Maquinaria", 750_000_000), impuestos=iva(750_000_000)),
    ]
    return docs


class Pantallas(CasoVentana):
    def setUp(self):
        super().setUp()
        if not os.path.exists(os.path.join(RAIZ, "ui", "dist", "index.html")):
            self.skipTest("the build embedded the test page, not the front end")
        if not os.path.exists(os.path.join(EFIRMA, f"{RFC}.cer")):
            self.skipTest("sin fixtures")
        os.makedirs(ARTEFACTOS, exist_ok=True)
        self.importar(cfdis_de_prueba(date.today()), [("PRO010101AA1", "PROVEEDORA")])
        with open(os.path.join(EFIRMA, f"{RFC}-password.txt")) as f:
            self.clave = f.read().strip()
        self.cer, self.key = (os.path.join(EFIRMA, f"{RFC}.{x}") for x in ("cer", "key"))
        self.info = self.invocar("validar_fiel", {"cerPath": self.cer, "keyPath": self.key, "password": self.clave})

    # -- driving the window ------------------------------------------------------------------------

    def abrir(self):
        s = self.sesion()
        entrar_como(s, RFC, {"id": "fiel-1", "fielInfo": self.info, "cerPath": self.cer, "keyPath": self.key})
        return s

    def elemento(self, s, css):
        return next(iter(s.pedir("POST", "/element", {"using": "css selector", "value": css}).values()))

    def pulsar_texto(self, s, texto, etiqueta="button"):
        s.esperar("""const [t, e] = arguments;
            return [...document.querySelectorAll(e)].some((x) => x.innerText.trim() === t && !x.disabled);""", texto, etiqueta)
        ok = s.ejecutar("""const [t, e] = arguments;
            const b = [...document.querySelectorAll(e)].find((x) => x.innerText.trim() === t);
            if (b) b.click(); return Boolean(b);""", texto, etiqueta)
        self.assertTrue(ok, f"no hay {etiqueta} «{texto}»")

    def preparar(self, s, ruta):
        """Brings a screen to a state that shows most of its controls."""
        s.ir_a(ruta)
        if ruta == "/descarga":
            css = "input[aria-label='Contraseña de clave privada']"
            s.esperar_elemento(css)
            campo = self.elemento(s, css)
            s.pedir("POST", f"/element/{campo}/value", {"text": self.clave})
            s.esperar("return document.querySelector(arguments[0]).value === arguments[1]", css, self.clave)
            self.pulsar_texto(s, "Validar")
            s.esperar("return document.body.innerText.includes('2. Parámetros de descarga')")
            self.pulsar_texto(s, "Opciones avanzadas (UUID específico / filtrar RFC)")
            s.esperar("return [...document.querySelectorAll('button')].some((b) => b.innerText.includes('Historial de solicitudes'))")
            s.ejecutar("[...document.querySelectorAll('button')].find((b) => b.innerText.includes('Historial de solicitudes')).click()")
        elif ruta == "/facturas":
            s.esperar_elemento("[data-prueba=tabla-facturas] tbody tr")
        elif ruta == "/nomina":
            s.esperar_elemento("main table")
            self.pulsar_texto(s, "Por trabajador")
        s.esperar_asentada(ocupada="Cargando")

    # -- what is measured --------------------------------------------------------------------------

    def contrastes(self, s, solo=None):
        """The lowest ratio seen and every control under the minimum, from the window's pixels.

        One screenshot of the window serves every control wholly in view; the others are scrolled
        into view a few at a time, each time with a new screenshot. `solo` limits the controls to
        those inside an element (a drawer over the screen)."""
        fallos, minimo = [], None
        medidos = set()
        for _ in range(30):
            controles = [c for c in s.ejecutar(CONTROLES) if c["texto"] and c["i"] not in medidos]
            if solo:
                dentro = set(s.ejecutar(f"return [...document.querySelectorAll('{solo} [data-control-prueba]')]"
                                        ".map((e) => Number(e.dataset.controlPrueba))"))
                controles = [c for c in controles if c["i"] in dentro]
            if not controles:
                break
            a_la_vista = [c for c in controles if c["encima"]]
            if not a_la_vista:
                # Bring the next one into view and look again.
                s.ejecutar("document.querySelector(`[data-control-prueba='${arguments[0]}']`)"
                           ".scrollIntoView({block: 'center', inline: 'nearest'})", controles[0]["i"])
                s.esperar_quieta()
                nuevos = [c for c in s.ejecutar(CONTROLES) if c["i"] == controles[0]["i"]]
                if not nuevos or not nuevos[0]["encima"]:
                    medidos.add(controles[0]["i"])  # covered by something else wherever it is: not seen
                continue
            img = leer_png(base64.b64decode(s.captura()))
            for c in a_la_vista:
                medidos.add(c["i"])
                medida = self.medir(img, c)
                if medida is None:
                    fallos.append(f"{c['etiqueta']}: no se ve ningún texto")
                    continue
                razon, fondo, color = medida
                if c["desactivado"]:
                    continue
                minimo = razon if minimo is None else min(minimo, razon)
                if razon < MINIMO:
                    fallos.append(f"{c['etiqueta']}: {razon:.2f}:1 (texto {color} sobre {fondo})")
        return minimo, fallos

    @staticmethod
    def medir(img, c):
        """Contrast of one control's text against its own background, from the window's pixels."""
        x0, y0, x1, y1 = c["caja"]
        bt, br, bb, bl = c["borde"]
        pt, pr, pb, pl = c["relleno"]
        # The ring: inside the border, outside the content; a select's chevron sits in its right
        # padding, so only the left and top of its ring are read.
        ax0, ay0, ax1, ay1 = x0 + bl + 1, y0 + bt + 1, x1 - br - 1, y1 - bb - 1
        cx0, cy0, cx1, cy1 = x0 + bl + pl, y0 + bt + pt, x1 - br - pr, y1 - bb - pb
        anillo = [p for fila in img.recorte(ax0, ay0, cx0, ay1) for p in fila]
        if not c["select"]:
            anillo += [p for fila in img.recorte(cx1, ay0, ax1, ay1) for p in fila]
        anillo += [p for fila in img.recorte(ax0, ay0, ax1, cy0) for p in fila]
        contenido = [p for fila in img.recorte(cx0 - 1, ay0, cx1 + 1, ay1) for p in fila]
        # A control drawn without padding (a text link) has no ring: its background is then the
        # commonest colour of its content box, as text covers a minority of it.
        return contraste_de_texto(anillo if len(anillo) >= 20 else contenido, contenido)

    def mismo_ingreso_que_el_reporte(self, s, fallos):
        """The month's income on the dashboard is the report's income of that month, to the cent."""
        hoy = date.today()
        meses = self.invocar("obtener_reporte_iva", {"rfc": RFC, "anio": str(hoy.year)})
        mes = next(m for m in meses if m["mes"] == f"{hoy.year}-{hoy.month:02d}")
        texto = s.ejecutar("return document.querySelector('[data-prueba=tarjeta]').innerText")
        cifra = float(texto.split("$")[1].split()[0].replace(",", ""))
        if abs(cifra - mes["total_ingresos"]) > 0.005:
            fallos.append(f"inicio: «Ingresos vigentes» {cifra} y el reporte {mes['total_ingresos']}")

    def trazado(self, s, nombre, esperadas, entero, informe):
        """What the layout does wrong on the screen in view: text out of its frame, tables hidden
        sideways, amounts cut or broken; and each of `esperadas` must be among the amounts drawn,
        so that the largest ones are the ones checked."""
        fallos = [f"{nombre}: {p}" for p in s.ejecutar(DESBORDES, entero)]
        malas, vistas = s.ejecutar(CIFRAS)
        informe.append(f"{nombre}: cifras {' '.join(vistas)}")
        fallos += [f"{nombre}: {p}" for p in malas]
        fallos += [f"{nombre}: no se ve «{c}»" for c in esperadas if c not in vistas]
        return fallos

    def periodo_diot(self, s, cambiar):
        """The DIOT's month reads in Spanish in the page's own controls, starts on last month and,
        when `cambiar`, another month chosen there is the one asked for."""
        problemas = []
        anterior = date.today().replace(day=1) - timedelta(days=1)
        datos = s.ejecutar("""const g = document.querySelector('main [role=group][aria-label="Período (mes a declarar)"]');
            const texto = (e) => e ? e.selectedOptions[0].text : null;
            return {nativo: document.querySelector('main input[type=month]') !== null,
                    mes: texto(g && g.querySelector('select[aria-label=Mes]')),
                    anio: texto(g && g.querySelector('select[aria-label=Año]')),
                    meses: g ? [...g.querySelectorAll('select[aria-label=Mes] option')].map((o) => o.text) : [],
                    titulo: document.querySelector('main h1 + p').innerText};""")
        if datos["nativo"]:
            problemas.append("el período usa el campo de mes nativo")
        esperado = (MESES[anterior.month - 1], str(anterior.year))
        if (datos["mes"], datos["anio"]) != esperado:
            problemas.append(f"el período muestra {datos['mes']} {datos['anio']}, no {' '.join(esperado)}")
        if datos["meses"] != ["Mes", *MESES]:
            problemas.append(f"los meses del período son {datos['meses']}")
        if not datos["titulo"].endswith(f"— {' '.join(esperado)}"):
            problemas.append(f"el título dice «{datos['titulo']}»")
        if cambiar and not problemas:
            # This month holds the purchase from the listed supplier, last month the machinery.
            hoy = date.today()
            s.ejecutar("""const [mes, anio] = arguments;
                const poner = (sel, v) => { Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(sel, v);
                  sel.dispatchEvent(new Event('change', {bubbles: true})); };
                poner(document.querySelector('main select[aria-label=Año]'), anio);
                poner(document.querySelector('main select[aria-label=Mes]'), mes);""", f"{hoy.month:02d}", str(hoy.year))
            s.esperar("return /PRO010101AA1/.test(document.querySelector('main').innerText)")
            s.esperar_asentada(ocupada="Cargando")
            titulo = s.ejecutar("return document.querySelector('main h1 + p').innerText")
            if not titulo.endswith(f"— {MESES[hoy.month - 1]} {hoy.year}"):
                problemas.append(f"tras elegir el mes, el título dice «{titulo}»")
            if "MAQ010101AA1" in s.ejecutar("return document.querySelector('main').innerText"):
                problemas.append("tras elegir el mes siguen las líneas del mes anterior")
        return problemas

    def captura(self, s, nombre):
        with open(os.path.join(ARTEFACTOS, nombre + ".png"), "wb") as f:
            f.write(base64.b64decode(s.captura()))

    def test_cada_pantalla_legible_y_entera(self):
        s = self.abrir()
        rutas = ["/facturas", "/", "/descarga", "/reportes", "/conciliacion", "/nomina", "/diot", "/listas",
                 "/exportar", "/config"]
        informe, fallos = [], []
        for ancho, alto in TAMANOS:
            s.pedir("POST", "/window/rect", {"width": ancho, "height": alto})
            s.esperar(f"return innerWidth === {ancho}")
            for ruta in rutas:
                self.preparar(s, ruta)
                if ruta == "/" and ancho == 1280:
                    self.mismo_ingreso_que_el_reporte(s, fallos)
                nombre = (ruta.strip("/") or "inicio") + f"-{ancho}x{alto}"
                s.ejecutar("document.querySelector('main').scrollTo(0, 0)")
                self.captura(s, nombre)
                # The layout first: reading a control's pixels scrolls it into view.
                fallos += self.trazado(s, nombre, CIFRAS_ESPERADAS.get(ruta, ()), ancho >= 1280, informe)
                if ruta == "/diot":
                    fallos += [f"{nombre}: {p}" for p in self.periodo_diot(s, cambiar=ancho == 1280)]
                minimo, malos = self.contrastes(s)
                informe.append(f"{nombre}: contraste mínimo {minimo:.2f}:1" if minimo else f"{nombre}: sin controles")
                fallos += [f"{nombre}: {m}" for m in malos]
                if ruta == "/nomina":
                    # The other view of the payroll: the months, with the year's totals.
                    self.pulsar_texto(s, "Por mes")
                    s.esperar_elemento("[data-prueba=tabla-meses]")
                    s.esperar_asentada(ocupada="Cargando")
                    s.ejecutar("document.querySelector('main').scrollTo(0, 0)")
                    self.captura(s, f"nomina-meses-{ancho}x{alto}")
                    fallos += self.trazado(s, f"nomina-meses-{ancho}x{alto}", ["$6,000,000,000.00", "$1,234,567,890.12"],
                                           ancho >= 1280, informe)
            if ancho == 1280:
                # The drawer of one CFDI, over the invoices.
                self.preparar(s, "/facturas")
                s.ejecutar("document.querySelector('[data-prueba=tabla-facturas] tbody tr').click()")
                s.esperar("return document.querySelector('[data-prueba=panel-detalle]') !== null && !document.body.innerText.includes('Cargando detalle')")
                s.esperar_asentada(ocupada="Cargando")
                self.captura(s, "facturas-detalle-1280x800")
                minimo, malos = self.contrastes(s, solo="[data-prueba=panel-detalle]")
                informe.append(f"facturas-detalle: contraste mínimo {minimo:.2f}:1" if minimo else "facturas-detalle: sin controles")
                fallos += [f"facturas-detalle: {m}" for m in malos]
                malas, vistas = s.ejecutar(CIFRAS, "[data-prueba=panel-detalle]")
                fallos += [f"facturas-detalle: {p}" for p in malas]
                if "$4,765,432,109.88" not in vistas:
                    fallos.append(f"facturas-detalle: no se ve el total, solo {vistas}")
                s.ejecutar("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")
                s.esperar("return document.querySelector('[data-prueba=panel-detalle]') === null")
        # The measure itself: a select drawn by the desktop's light theme with the page's light
        # text, as every select was before the page drew its own, must be found unreadable.
        s.pedir("POST", "/window/rect", {"width": 1280, "height": 800})
        s.esperar("return innerWidth === 1280 && innerHeight === 800")
        self.preparar(s, "/reportes")
        s.ejecutar("""const m = document.querySelector('main > div');
            const x = document.createElement('select');
            x.id = 'control-nativo';
            x.style.cssText = 'appearance: auto; -webkit-appearance: menulist; color-scheme: light; color: #f1f5f9; background: none; padding: 0 24px 0 8px; border: 0; font-size: 14px';
            x.innerHTML = '<option>Todos los años</option>';
            m.prepend(x);""")
        s.esperar_quieta()
        nativo = [c for c in s.ejecutar(CONTROLES) if s.ejecutar(
            "return document.querySelector(`[data-control-prueba='${arguments[0]}']`).id", c["i"]) == "control-nativo"][0]
        medida = self.medir(leer_png(base64.b64decode(s.captura())), nativo)
        # Text that does not stand out from its background at all measures as no text: 1:1.
        razon = medida[0] if medida else 1.0
        informe.append(f"select del tema claro del escritorio: {razon:.2f}:1")
        if razon >= MINIMO:
            fallos.append(f"un select del tema claro con texto claro se midió legible: {razon:.2f}:1")
        with open(os.path.join(ARTEFACTOS, "informe.txt"), "w") as f:
            f.write("\n".join(informe + ["", "fallos:"] + fallos) + "\n")
        print("\n".join(informe), file=sys.stderr)
        self.assertEqual(fallos, [])


if __name__ == "__main__":
    unittest.main()
