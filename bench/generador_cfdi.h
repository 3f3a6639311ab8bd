// Realistic CFDI documents for the benchmarks: CFDI 4.0 invoices with 1 to 20 line items and
// their taxes, Pagos 2.0 payments with several paid documents, and Nomina 1.2 payroll receipts,
// each with the certificate, seals and namespaces a stamped file carries (about 8 KB).
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace corvan::bench {

// Builds synthetic CFDI XML as strings. documento picks the kind from the index; the builder for
// that kind draws its amounts, opens the text with cabecera, appends its own sections and ends
// with timbre, whose cfdi:Complemento element the builder must close. Some values follow from the
// index (folio, date, payroll employer), others from one random engine that moves on with each
// draw. A document therefore depends on the calls made before it: to repeat a set, start from the
// same seed and ask for the same indices in the same order.
class GeneradorCfdi {
public:
    explicit GeneradorCfdi(std::uint64_t semilla = 20240301) : rng_(semilla) {}

    // The i-th document; its kind follows a fixed mix: 70 % invoices, 15 % payments, 15 % payroll.
    std::string documento(std::size_t i) {
        // Remainders 0 to 13 are invoices, 14 to 16 payments and 17 to 19 payroll, so 20
        // consecutive indices hold exactly 14, 3 and 3. Index 34 leaves 14 and becomes a payment.
        const std::size_t k = i % 20;
        if (k < 14) return ingreso(i);
        if (k < 17) return pago(i);
        return nomina(i);
    }

    // The employers that issue the payroll receipts (the RFCs that obtener_nomina is asked for).
    static std::string patron(std::size_t j) {
        char b[16];
        // Both remainders bound the width: two digits and one digit give 12 characters, which fit
        // the buffer with their terminator. For j = 17 the result is EMP170101AB7.
        std::snprintf(b, sizeof b, "EMP%02zu0101AB%d", j % 100, static_cast<int>(j % 10));
        return b;
    }
    static constexpr std::size_t PATRONES = 20;

private:
    // Random filler with the look of base64, not the encoding of real data. The caller should pass
    // a multiple of 4, as base64 text has: 344 characters ending in two equals signs stand for 256
    // bytes.
    std::string b64(std::size_t n) {
        static constexpr char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string s(n, 'A');
        // The alphabet has 64 characters plus the terminating null, so the remainder by 64 stays
        // on the characters and cannot pick the null.
        for (auto& c : s) c = a[rng_() % 64];
        if (n > 2) s[n - 1] = s[n - 2] = '=';
        return s;
    }
    std::string uuid() {
        char b[40];
        // The literal 4 is the version digit. Masking with 0x3FFF and setting 0x8000 keeps the
        // fourth group between 8000 and bfff, the variant of a standard UUID. The draws are
        // arguments of one call, whose order of evaluation C++ leaves open, so another compiler
        // may give other digits for the same seed.
        std::snprintf(b, sizeof b, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(rng_()),
                      static_cast<unsigned>(rng_() & 0xFFFF), static_cast<unsigned>(rng_() & 0xFFF),
                      static_cast<unsigned>((rng_() & 0x3FFF) | 0x8000),
                      static_cast<unsigned long long>(rng_() & 0xFFFFFFFFFFFFull));
        return b;
    }
    // Four letters, six date digits and three letters make 13 characters, the length of a natural
    // person's RFC; patron gives the 12 of a company.
    std::string rfc() {
        static constexpr char l[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        std::string s;
        for (int i = 0; i < 4; ++i) s.push_back(l[rng_() % 26]);
        char b[16];
        // The day stops at 28 so that it exists in whatever month was drawn.
        std::snprintf(b, sizeof b, "%02u%02u%02u", static_cast<unsigned>(rng_() % 100),
                      static_cast<unsigned>(1 + rng_() % 12), static_cast<unsigned>(1 + rng_() % 28));
        s += b;
        for (int i = 0; i < 3; ++i) s.push_back(l[rng_() % 26]);
        return s;
    }
    // Uses the index alone and no random draw. The month moves every 7 documents and the day every
    // document, up to 28, so the date is valid but does not rise with i. For i = 100: month 1 + 14
    // % 12 = 3, day 1 + 16 = 17, hour 4, minute 40, second 40, that is 2024-03-17T04:40:40.
    std::string fecha(std::size_t i) {
        char b[32];
        std::snprintf(b, sizeof b, "2024-%02zu-%02zuT%02zu:%02zu:%02zu", 1 + (i / 7) % 12, 1 + i % 28, i % 24,
                      (i * 7) % 60, (i * 13) % 60);
        return b;
    }
    // Rounds only the printed text; the callers go on adding the unrounded doubles. Two amounts of
    // 10.004 print as 10.00 each while their sum prints as 20.01, so printed lines may differ from
    // a printed total by cents.
    static std::string importe(double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", v);
        return b;
    }
    // Moves in millionths of the range and stays below max before importe rounds it. With 10 and
    // 5000, a draw of 500000 gives 10 + 4990 * 0.5 = 2505.
    double monto(double min, double max) {
        return min + (max - min) * (static_cast<double>(rng_() % 1000000) / 1000000.0);
    }

    // Writes the XML declaration and the complete start tag of cfdi:Comprobante; the builder that
    // calls it appends the children and the end tag.
    std::string cabecera(std::size_t i, const char* tipo, const std::string& subtotal, const std::string& total,
                         const char* moneda, const char* extra_ns, const char* metodo) {
        std::string s;
        // Room for a typical whole document, not just the header, since the builders keep
        // appending to the returned string. An invoice with many items can outgrow it and
        // reallocate.
        s.reserve(9000);
        s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        s += "<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/4\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" ";
        // extra_ns and metodo are pasted in as ready attributes, so each must be empty or end in a
        // space; without it the next attribute name would touch the closing quote and the XML
        // would be malformed.
        s += extra_ns;
        s += "xsi:schemaLocation=\"http://www.sat.gob.mx/cfd/4 http://www.sat.gob.mx/sitio_internet/cfd/4/cfdv40.xsd\" "
             "Version=\"4.0\" Serie=\"A\" Folio=\"" + std::to_string(100000 + i) + "\" Fecha=\"" + fecha(i) +
             "\" Sello=\"" + b64(344) + "\" FormaPago=\"03\" NoCertificado=\"30001000000500003416\" Certificado=\"" +
             b64(1900) + "\" SubTotal=\"" + subtotal + "\" Moneda=\"" + moneda + "\" Total=\"" + total +
             "\" TipoDeComprobante=\"" + tipo + "\" Exportacion=\"01\" ";
        s += metodo;
        s += "LugarExpedicion=\"06600\">\n";
        return s;
    }
    // Opens cfdi:Complemento and leaves it open. ingreso uses the text whole, while pago and
    // nomina, which have already opened that element for their own complement, cut off its first
    // line.
    std::string timbre() {
        return "  <cfdi:Complemento>\n    <tfd:TimbreFiscalDigital xmlns:tfd=\"http://www.sat.gob.mx/TimbreFiscalDigital\" "
               "xsi:schemaLocation=\"http://www.sat.gob.mx/TimbreFiscalDigital "
               "http://www.sat.gob.mx/sitio_internet/cfd/TimbreFiscalDigital/TimbreFiscalDigitalv11.xsd\" "
               "Version=\"1.1\" UUID=\"" + uuid() + "\" FechaTimbrado=\"2024-03-01T10:01:00\" "
               "RfcProvCertif=\"SPR190613I52\" SelloCFD=\"" + b64(344) + "\" NoCertificadoSAT=\"30001000000500003456\" "
               "SelloSAT=\"" + b64(344) + "\"/>\n";
    }

    std::string ingreso(std::size_t i) {
        // The items are built before the header, because cabecera needs the subtotal and total
        // that this loop adds up.
        const std::size_t n = 1 + rng_() % 20;
        std::string conceptos;
        double subtotal = 0, iva = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const double cant = static_cast<double>(1 + rng_() % 10);
            const double unit = monto(10, 5000);
            const double imp = cant * unit;
            subtotal += imp;
            iva += imp * 0.16;
            // The description holds a numeric character reference and an escaped ampersand, so a
            // reader of the XML has to decode both forms.
            conceptos += "    <cfdi:Concepto ClaveProdServ=\"43211500\" NoIdentificacion=\"SKU-" + std::to_string(rng_() % 99999) +
                         "\" Cantidad=\"" + importe(cant) + "\" ClaveUnidad=\"H87\" Unidad=\"Pieza\" Descripcion=\"Equipo de c&#243;mputo modelo " +
                         std::to_string(rng_() % 1000) + " &amp; accesorios\" ValorUnitario=\"" + importe(unit) +
                         "\" Importe=\"" + importe(imp) + "\" ObjetoImp=\"02\">\n"
                         "      <cfdi:Impuestos><cfdi:Traslados><cfdi:Traslado Base=\"" + importe(imp) +
                         "\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" Importe=\"" + importe(imp * 0.16) +
                         "\"/></cfdi:Traslados></cfdi:Impuestos>\n    </cfdi:Concepto>\n";
        }
        // The payment method comes from the index: multiples of 3 are PPD, the others PUE. The
        // total is the subtotal plus 16 %, so 1000.00 becomes 1160.00.
        std::string s = cabecera(i, "I", importe(subtotal), importe(subtotal + iva), "MXN", "",
                                 i % 3 == 0 ? "MetodoPago=\"PPD\" " : "MetodoPago=\"PUE\" ");
        s += "  <cfdi:Emisor Rfc=\"" + rfc() + "\" Nombre=\"DISTRIBUIDORA DEL NORTE\" RegimenFiscal=\"601\"/>\n";
        s += "  <cfdi:Receptor Rfc=\"" + rfc() + "\" Nombre=\"CLIENTE EJEMPLO\" DomicilioFiscalReceptor=\"06600\" "
             "RegimenFiscalReceptor=\"601\" UsoCFDI=\"G03\"/>\n  <cfdi:Conceptos>\n";
        s += conceptos;
        s += "  </cfdi:Conceptos>\n  <cfdi:Impuestos TotalImpuestosTrasladados=\"" + importe(iva) +
             "\">\n    <cfdi:Traslados><cfdi:Traslado Base=\"" + importe(subtotal) +
             "\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" Importe=\"" + importe(iva) +
             "\"/></cfdi:Traslados>\n  </cfdi:Impuestos>\n";
        s += timbre();
        // The first end tag closes the element that timbre left open.
        s += "  </cfdi:Complemento>\n</cfdi:Comprobante>\n";
        return s;
    }

    // The header carries zero amounts, currency XXX and no MetodoPago, as the money of a payment
    // lives in the pago20 complement.
    std::string pago(std::size_t i) {
        // Gives 2 to 7 paid documents. Their UUIDs are drawn anew below, so they do not point at
        // invoices from this generator.
        const std::size_t n = 2 + rng_() % 6;
        std::string s = cabecera(i, "P", "0", "0", "XXX", "xmlns:pago20=\"http://www.sat.gob.mx/Pagos20\" ", "");
        s += "  <cfdi:Emisor Rfc=\"" + rfc() + "\" Nombre=\"DISTRIBUIDORA DEL NORTE\" RegimenFiscal=\"601\"/>\n";
        s += "  <cfdi:Receptor Rfc=\"" + rfc() + "\" Nombre=\"CLIENTE EJEMPLO\" DomicilioFiscalReceptor=\"06600\" "
             "RegimenFiscalReceptor=\"601\" UsoCFDI=\"CP01\"/>\n";
        s += "  <cfdi:Conceptos><cfdi:Concepto ClaveProdServ=\"84111506\" Cantidad=\"1\" ClaveUnidad=\"ACT\" "
             "Descripcion=\"Pago\" ValorUnitario=\"0\" Importe=\"0\" ObjetoImp=\"01\"/></cfdi:Conceptos>\n";
        std::string docs;
        double total = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const double ant = monto(1000, 50000);
            // Half the balance is paid, with 16 % tax included in it. A balance of 1160 gives 580
            // paid and 580 left; 580 / 1.16 is a base of 500, and its tax is 80.
            const double pagado = ant * 0.5;
            total += pagado;
            docs += "        <pago20:DoctoRelacionado IdDocumento=\"" + uuid() + "\" Serie=\"A\" Folio=\"" +
                    std::to_string(rng_() % 100000) + "\" MonedaDR=\"MXN\" EquivalenciaDR=\"1\" NumParcialidad=\"" +
                    std::to_string(1 + rng_() % 4) + "\" ImpSaldoAnt=\"" + importe(ant) + "\" ImpPagado=\"" +
                    importe(pagado) + "\" ImpSaldoInsoluto=\"" + importe(ant - pagado) + "\" ObjetoImpDR=\"02\">\n"
                    "          <pago20:ImpuestosDR><pago20:TrasladosDR><pago20:TrasladoDR BaseDR=\"" +
                    importe(pagado / 1.16) + "\" ImpuestoDR=\"002\" TipoFactorDR=\"Tasa\" TasaOCuotaDR=\"0.160000\" "
                    "ImporteDR=\"" + importe(pagado / 1.16 * 0.16) +
                    "\"/></pago20:TrasladosDR></pago20:ImpuestosDR>\n        </pago20:DoctoRelacionado>\n";
        }
        s += "  <cfdi:Complemento>\n    <pago20:Pagos Version=\"2.0\">\n      <pago20:Totales MontoTotalPagos=\"" +
             importe(total) + "\"/>\n      <pago20:Pago FechaPago=\"" + fecha(i + 1) +
             "\" FormaDePagoP=\"03\" MonedaP=\"MXN\" TipoCambioP=\"1\" Monto=\"" + importe(total) + "\">\n";
        s += docs;
        s += "      </pago20:Pago>\n    </pago20:Pagos>\n";
        std::string t = timbre();
        // Drops the opening line of the stamp, since cfdi:Complemento is already open here. The
        // cut goes by length, so this literal must match the start of the text in timbre,
        // indentation and newline included.
        s += t.substr(std::string("  <cfdi:Complemento>\n").size());
        s += "  </cfdi:Complemento>\n</cfdi:Comprobante>\n";
        return s;
    }

    // Works out perceptions and deductions first, because the header, the single item and the
    // complement all print their sums.
    std::string nomina(std::size_t i) {
        const std::size_t np = 3 + rng_() % 10, nd = 2 + rng_() % 5;
        std::string per, ded;
        double tp = 0, td = 0;
        for (std::size_t k = 0; k < np; ++k) {
            const double g = monto(100, 8000), e = monto(0, 500);
            tp += g + e;
            // With at most 12 perceptions, 10 + k runs from 10 to 21, so the leading zero yields
            // three-character codes, 010 to 021.
            per += "        <nomina12:Percepcion TipoPercepcion=\"0" + std::to_string(10 + k) + "\" Clave=\"P" +
                   std::to_string(k) + "\" Concepto=\"Percepci&#243;n " + std::to_string(k) + "\" ImporteGravado=\"" +
                   importe(g) + "\" ImporteExento=\"" + importe(e) + "\"/>\n";
        }
        for (std::size_t k = 0; k < nd; ++k) {
            const double d = monto(50, 1500);
            td += d;
            // With at most 6 deductions, 1 + k stays a single digit and the codes run from 001 to
            // 006; a tenth deduction would need other padding.
            ded += "        <nomina12:Deduccion TipoDeduccion=\"00" + std::to_string(1 + k) + "\" Clave=\"D" +
                   std::to_string(k) + "\" Concepto=\"Deducci&#243;n " + std::to_string(k) + "\" Importe=\"" +
                   importe(d) + "\"/>\n";
        }
        std::string s = cabecera(i, "N", importe(tp), importe(tp - td), "MXN",
                                 "xmlns:nomina12=\"http://www.sat.gob.mx/nomina12\" ", "MetodoPago=\"PUE\" ");
        s += "  <cfdi:Emisor Rfc=\"" + patron(i % PATRONES) + "\" Nombre=\"PATRON EJEMPLO\" RegimenFiscal=\"601\"/>\n";
        s += "  <cfdi:Receptor Rfc=\"" + rfc() + "\" Nombre=\"TRABAJADOR EJEMPLO\" DomicilioFiscalReceptor=\"06600\" "
             "RegimenFiscalReceptor=\"605\" UsoCFDI=\"CN01\"/>\n";
        s += "  <cfdi:Conceptos><cfdi:Concepto ClaveProdServ=\"84111505\" Cantidad=\"1\" ClaveUnidad=\"ACT\" "
             "Descripcion=\"Pago de n&#243;mina\" ValorUnitario=\"" + importe(tp) + "\" Importe=\"" + importe(tp) +
             "\" Descuento=\"" + importe(td) + "\" ObjetoImp=\"01\"/></cfdi:Conceptos>\n";
        // FechaPago takes the first ten characters of fecha, the date without its time. The social
        // security number adds the index to an eleven-digit base, which keeps it at eleven digits
        // and different for each index.
        s += "  <cfdi:Complemento>\n    <nomina12:Nomina Version=\"1.2\" TipoNomina=\"O\" FechaPago=\"" +
             fecha(i).substr(0, 10) + "\" FechaInicialPago=\"2024-01-01\" FechaFinalPago=\"2024-01-15\" "
             "NumDiasPagados=\"15\" TotalPercepciones=\"" + importe(tp) + "\" TotalDeducciones=\"" + importe(td) + "\">\n"
             "      <nomina12:Emisor RegistroPatronal=\"B55107681" + std::to_string(i % 10) + "8\"/>\n"
             "      <nomina12:Receptor Curp=\"XEXX010101HNEXXXA4\" NumSeguridadSocial=\"" + std::to_string(10000000000 + i) +
             "\" FechaInicioRelLaboral=\"2020-01-01\" Antigüedad=\"P200W\" TipoContrato=\"01\" TipoJornada=\"01\" "
             "TipoRegimen=\"02\" NumEmpleado=\"" + std::to_string(i) + "\" PeriodicidadPago=\"04\" "
             "SalarioBaseCotApor=\"" + importe(monto(200, 900)) + "\" SalarioDiarioIntegrado=\"" +
             importe(monto(200, 900)) + "\" ClaveEntFed=\"CMX\"/>\n"
             "      <nomina12:Percepciones TotalSueldos=\"" + importe(tp) + "\" TotalGravado=\"" + importe(tp) +
             "\" TotalExento=\"0\">\n";
        s += per;
        s += "      </nomina12:Percepciones>\n      <nomina12:Deducciones TotalOtrasDeducciones=\"" + importe(td) + "\">\n";
        s += ded;
        s += "      </nomina12:Deducciones>\n    </nomina12:Nomina>\n";
        std::string t = timbre();
        // The same cut as in pago: the payroll complement has already opened the element.
        s += t.substr(std::string("  <cfdi:Complemento>\n").size());
        s += "  </cfdi:Complemento>\n</cfdi:Comprobante>\n";
        return s;
    }

    // Shared by the helpers that draw. One draw more or fewer changes whatever is generated
    // afterwards. The engine has no locking, so concurrent threads need a generator each.
    std::mt19937_64 rng_;
};

}  // namespace corvan::bench
