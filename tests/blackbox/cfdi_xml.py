"""A small generator of CFDI 4.0 documents for the report suites.

Each `Comprobante` describes one stamped CFDI (income, credit note, payment with Pagos 2.0,
payroll with Nomina 1.2); `a_xml()` writes it as the XML the SAT hands out, so the suites can
import it through the real commands and check the reports against amounts computed by hand.
"""
from dataclasses import dataclass, field
from typing import List, Optional
from xml.sax.saxutils import quoteattr

CLAVE_IMPUESTO = {"ISR": "001", "IVA": "002", "IEPS": "003"}
LETRA_TIPO = {"Ingreso": "I", "Egreso": "E", "Traslado": "T", "Nomina": "N", "Pago": "P"}


def importe(v):
    """Two decimals, as amounts are stamped; a test amount with finer cents keeps them."""
    return f"{v:.2f}" if round(v, 2) == v else repr(float(v))


@dataclass
class Impuesto:
    """A tax line of the document's own summary. `tasa` None writes an exempt transfer."""
    tipo: str
    traslado_retencion: str
    tasa: Optional[float]
    base: float
    importe: float

    def a_xml(self):
        clave = CLAVE_IMPUESTO[self.tipo]
        if self.traslado_retencion == "Retencion":
            # CFDI 4.0 withholdings of the summary carry neither base nor rate.
            return f'<cfdi:Retencion Impuesto="{clave}" Importe="{importe(self.importe)}"/>'
        if self.tasa is None:
            return f'<cfdi:Traslado Base="{importe(self.base)}" Impuesto="{clave}" TipoFactor="Exento"/>'
        return (f'<cfdi:Traslado Base="{importe(self.base)}" Impuesto="{clave}" TipoFactor="Tasa" '
                f'TasaOCuota="{self.tasa:.6f}" Importe="{importe(self.importe)}"/>')


@dataclass
class Concepto:
    descripcion: str
    importe: float
    cantidad: float = 1
    clave_prod_serv: str = "84111506"
    clave_unidad: str = "E48"
    unidad: Optional[str] = "Servicio"
    descuento: float = 0

    def a_xml(self, impuestos):
        attrs = {
            "ClaveProdServ": self.clave_prod_serv, "Cantidad": f"{self.cantidad:g}",
            "ClaveUnidad": self.clave_unidad,
        }
        if self.unidad is not None:
            attrs["Unidad"] = self.unidad
        attrs.update({
            "Descripcion": self.descripcion, "ValorUnitario": importe(self.importe / self.cantidad),
            "Importe": importe(self.importe),
        })
        if self.descuento:
            attrs["Descuento"] = importe(self.descuento)
        attrs["ObjetoImp"] = "02" if impuestos else "01"
        cabeza = "<cfdi:Concepto " + " ".join(f"{k}={quoteattr(v)}" for k, v in attrs.items())
        if not impuestos:
            return cabeza + "/>"
        # The item's own taxes repeat the summary; the reader must not count them twice.
        tras = [i for i in impuestos if i.traslado_retencion == "Traslado"]
        partes = [cabeza + "><cfdi:Impuestos>"]
        if tras:
            partes.append("<cfdi:Traslados>" + "".join(i.a_xml() for i in tras) + "</cfdi:Traslados>")
        partes.append("</cfdi:Impuestos></cfdi:Concepto>")
        return "".join(partes)


@dataclass
class DocPagado:
    uuid_doc: str
    parcialidad: int
    saldo_anterior: float
    pagado: float
    saldo_insoluto: float


@dataclass
class Pago:
    fecha_pago: str
    documentos: List[DocPagado]


@dataclass
class Nomina:
    fecha_pago: str
    curp: str
    percepciones: List[tuple]  # (tipo, concepto, gravado, exento)
    deducciones: List[tuple]   # (tipo, concepto, importe)
    tipo_nomina: str = "O"


@dataclass
class Comprobante:
    uuid: str
    tipo: str = "Ingreso"
    fecha: str = "2024-03-10T10:00:00"
    rfc_emisor: str = "EMI010101AAA"
    nombre_emisor: str = "EMISOR SA DE CV"
    rfc_receptor: str = "REC010101BBB"
    nombre_receptor: str = "RECEPTOR SA DE CV"
    subtotal: float = 0
    total: float = 0
    moneda: str = "MXN"
    tipo_cambio: Optional[float] = None
    metodo_pago: Optional[str] = "PUE"
    serie: Optional[str] = None
    folio: Optional[str] = None
    descuento: float = 0
    conceptos: List[Concepto] = field(default_factory=list)
    impuestos: List[Impuesto] = field(default_factory=list)
    pagos: List[Pago] = field(default_factory=list)
    nomina: Optional[Nomina] = None

    def a_xml(self):
        espacios = ['xmlns:cfdi="http://www.sat.gob.mx/cfd/4"',
                    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"']
        if self.pagos:
            espacios.append('xmlns:pago20="http://www.sat.gob.mx/Pagos20"')
        if self.nomina:
            espacios.append('xmlns:nomina12="http://www.sat.gob.mx/nomina12"')
        attrs = {"Version": "4.0"}
        if self.serie is not None:
            attrs["Serie"] = self.serie
        if self.folio is not None:
            attrs["Folio"] = self.folio
        attrs.update({"Fecha": self.fecha, "Sello": "", "NoCertificado": "00001000000500000000",
                      "Certificado": "", "SubTotal": importe(self.subtotal)})
        if self.descuento:
            attrs["Descuento"] = importe(self.descuento)
        attrs["Moneda"] = self.moneda
        if self.tipo_cambio is not None:
            attrs["TipoCambio"] = f"{self.tipo_cambio:g}"
        attrs.update({"Total": importe(self.total), "TipoDeComprobante": LETRA_TIPO[self.tipo],
                      "Exportacion": "01"})
        if self.metodo_pago is not None:
            attrs["MetodoPago"] = self.metodo_pago
            attrs["FormaPago"] = "99" if self.metodo_pago == "PPD" else "03"
        attrs["LugarExpedicion"] = "64000"
        uso = {"Pago": "CP01", "Nomina": "CN01"}.get(self.tipo, "G03")
        partes = [
            '<?xml version="1.0" encoding="UTF-8"?>\n',
            "<cfdi:Comprobante " + " ".join(espacios) + " "
            + " ".join(f"{k}={quoteattr(v)}" for k, v in attrs.items()) + ">",
            f"<cfdi:Emisor Rfc={quoteattr(self.rfc_emisor)} Nombre={quoteattr(self.nombre_emisor)} "
            'RegimenFiscal="601"/>',
            f"<cfdi:Receptor Rfc={quoteattr(self.rfc_receptor)} Nombre={quoteattr(self.nombre_receptor)} "
            f'DomicilioFiscalReceptor="64000" RegimenFiscalReceptor="601" UsoCFDI="{uso}"/>',
            "<cfdi:Conceptos>",
        ]
        for c in self.conceptos:
            partes.append(c.a_xml(self.impuestos))
        partes.append("</cfdi:Conceptos>")
        if self.impuestos:
            ret = [i for i in self.impuestos if i.traslado_retencion == "Retencion"]
            tras = [i for i in self.impuestos if i.traslado_retencion == "Traslado"]
            tot = []
            if ret:
                tot.append(f'TotalImpuestosRetenidos="{importe(sum(i.importe for i in ret))}"')
            if tras:
                tot.append(f'TotalImpuestosTrasladados="{importe(sum(i.importe for i in tras))}"')
            partes.append("<cfdi:Impuestos " + " ".join(tot) + ">")
            if ret:
                partes.append("<cfdi:Retenciones>" + "".join(i.a_xml() for i in ret) + "</cfdi:Retenciones>")
            if tras:
                partes.append("<cfdi:Traslados>" + "".join(i.a_xml() for i in tras) + "</cfdi:Traslados>")
            partes.append("</cfdi:Impuestos>")
        partes.append("<cfdi:Complemento>")
        if self.pagos:
            partes.append(self._pagos_xml())
        if self.nomina:
            partes.append(self._nomina_xml())
        partes.append(
            '<tfd:TimbreFiscalDigital xmlns:tfd="http://www.sat.gob.mx/TimbreFiscalDigital" Version="1.1" '
            f'UUID="{self.uuid.lower()}" FechaTimbrado="{self.fecha}" RfcProvCertif="SAT970701NN3" '
            'SelloCFD="" NoCertificadoSAT="00001000000500000000" SelloSAT=""/>')
        partes.append("</cfdi:Complemento></cfdi:Comprobante>\n")
        return "".join(partes)

    def _pagos_xml(self):
        monto = sum(d.pagado for p in self.pagos for d in p.documentos)
        partes = ['<pago20:Pagos Version="2.0">', f'<pago20:Totales MontoTotalPagos="{importe(monto)}"/>']
        for p in self.pagos:
            m = sum(d.pagado for d in p.documentos)
            partes.append(f'<pago20:Pago FechaPago="{p.fecha_pago}" FormaDePagoP="03" MonedaP="MXN" '
                          f'TipoCambioP="1" Monto="{importe(m)}">')
            for d in p.documentos:
                partes.append(
                    f'<pago20:DoctoRelacionado IdDocumento="{d.uuid_doc.lower()}" MonedaDR="MXN" '
                    f'EquivalenciaDR="1" NumParcialidad="{d.parcialidad}" '
                    f'ImpSaldoAnt="{importe(d.saldo_anterior)}" ImpPagado="{importe(d.pagado)}" '
                    f'ImpSaldoInsoluto="{importe(d.saldo_insoluto)}" ObjetoImpDR="01"/>')
            partes.append("</pago20:Pago>")
        partes.append("</pago20:Pagos>")
        return "".join(partes)

    def _nomina_xml(self):
        n = self.nomina
        gravado = sum(p[2] for p in n.percepciones)
        exento = sum(p[3] for p in n.percepciones)
        deducido = sum(d[2] for d in n.deducciones)
        partes = [
            f'<nomina12:Nomina Version="1.2" TipoNomina="{n.tipo_nomina}" FechaPago="{n.fecha_pago}" '
            f'FechaInicialPago="{n.fecha_pago}" FechaFinalPago="{n.fecha_pago}" NumDiasPagados="15" '
            f'TotalPercepciones="{importe(gravado + exento)}" TotalDeducciones="{importe(deducido)}">',
            '<nomina12:Emisor RegistroPatronal="Y1234567890"/>',
            f'<nomina12:Receptor Curp="{n.curp}" NumSeguridadSocial="12345678901" '
            'FechaInicioRelLaboral="2020-01-01" TipoContrato="01" TipoJornada="01" TipoRegimen="02" '
            'NumEmpleado="1" PeriodicidadPago="04" SalarioBaseCotApor="600.00" '
            'SalarioDiarioIntegrado="650.00" ClaveEntFed="NLE"/>',
            f'<nomina12:Percepciones TotalSueldos="{importe(gravado + exento)}" '
            f'TotalGravado="{importe(gravado)}" TotalExento="{importe(exento)}">',
        ]
        for tipo, concepto, g, e in n.percepciones:
            partes.append(f'<nomina12:Percepcion TipoPercepcion="{tipo}" Clave="{tipo}" '
                          f'Concepto={quoteattr(concepto)} ImporteGravado="{importe(g)}" '
                          f'ImporteExento="{importe(e)}"/>')
        partes.append("</nomina12:Percepciones>")
        if n.deducciones:
            partes.append(f'<nomina12:Deducciones TotalOtrasDeducciones="{importe(deducido)}">')
            for tipo, concepto, imp in n.deducciones:
                partes.append(f'<nomina12:Deduccion TipoDeduccion="{tipo}" Clave="{tipo}" '
                              f'Concepto={quoteattr(concepto)} Importe="{importe(imp)}"/>')
            partes.append("</nomina12:Deducciones>")
        partes.append("</nomina12:Nomina>")
        return "".join(partes)


def factura(uuid, subtotal, impuestos=(), **kw):
    """An invoice whose total follows from its subtotal and its summary taxes."""
    impuestos = list(impuestos)
    tras = sum(i.importe for i in impuestos if i.traslado_retencion == "Traslado")
    ret = sum(i.importe for i in impuestos if i.traslado_retencion == "Retencion")
    kw.setdefault("conceptos", [Concepto("Servicio profesional", subtotal)])
    return Comprobante(uuid=uuid, subtotal=subtotal, total=round(subtotal + tras - ret, 2),
                       impuestos=impuestos, **kw)


def iva(tasa, base, tr="Traslado"):
    """An IVA line with its amount rounded to cents, as a stamped CFDI carries it."""
    return Impuesto("IVA", tr, tasa, base, round(base * tasa, 2) if tasa is not None else 0)


def pago(uuid, fecha_pago, documentos, **kw):
    kw.setdefault("rfc_emisor", "EMI010101AAA")
    return Comprobante(uuid=uuid, tipo="Pago", fecha=fecha_pago, moneda="XXX", metodo_pago=None,
                       conceptos=[Concepto("Pago", 0, clave_prod_serv="84111506", clave_unidad="ACT",
                                           unidad=None)],
                       pagos=[Pago(fecha_pago, documentos)], **kw)


def nomina(uuid, fecha, nomina_, **kw):
    percibido = sum(p[2] + p[3] for p in nomina_.percepciones)
    deducido = sum(d[2] for d in nomina_.deducciones)
    return Comprobante(uuid=uuid, tipo="Nomina", fecha=fecha, subtotal=percibido, descuento=deducido,
                       total=round(percibido - deducido, 2),
                       conceptos=[Concepto("Pago de nómina", percibido, clave_prod_serv="84111505",
                                           clave_unidad="ACT", unidad=None, descuento=deducido)],
                       nomina=nomina_, **kw)
