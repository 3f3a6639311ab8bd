/*
 * Reads a CFDI in one loop: leer_con pulls events from the XML reader, maps each start tag's
 * lower-cased name to a Tipo, loads its attributes into a reused MapaAtributos and passes both to
 * Lectura, which fills the Cfdi. Document order matters: payroll children need the Nomina tag
 * first, a payment's documents take the date of the last Pago, and taxes count only outside an
 * open Concepto. The first XML error or malformed amount ends the reading without a record. At the
 * end of input, terminar hands the record over if it has a UUID.
 */
#include "cfdi/leer_cfdi_xml.h"

#include <charconv>
#include <cmath>

#include "cfdi/caso_unicode.h"
#include "texto/utf8.h"

namespace corvan {

// ---------------------------------------------------------------------------------------------
// Attribute map

namespace {

// Up to this many attributes a linear search beats hashing.
constexpr std::size_t LIMITE_LINEAL = 16;

bool es_ascii(std::string_view s) {
    // The cast matters where char is signed: the byte 0xC3 would otherwise compare as -61 and pass
    // for ASCII.
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Lower-cases into `out` (replacing its contents); the common all-ASCII name needs no table.
void minusculas_en(std::string_view s, std::string& out) {
    out.clear();
    if (es_ascii(s)) {
        out.resize(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        }
        return;
    }
    a_minusculas(s, out);
}

}  // namespace

// Repeats are settled in two steps, by full name and then by key. With Total="1" Total="2"
// cfdi:Total="3", the second is skipped as a repeated name and the third replaces the entry, so
// "total" gives 3. The entries are views into claves_ and into the texts behind `atributos`, so
// they hold until the next cargar and no longer than those texts.
void MapaAtributos::cargar(std::span<const xml::AtributoCrudo> atributos) {
    entradas_.clear();
    nombres_.clear();
    claves_.clear();
    // Sixteen attributes still go the linear way and seventeen use the indexes. A small tag leaves
    // the old index contents in place, which is harmless because buscar ignores them while grande_
    // is false.
    grande_ = atributos.size() > LIMITE_LINEAL;
    if (grande_) {
        indice_nombres_.clear();
        indice_claves_.clear();
    }
    // Keys live in one buffer reserved up front so the views into it stay valid; lower-casing
    // never grows a text beyond three times its bytes.
    std::size_t total = 0;
    for (const auto& a : atributos) total += a.nombre.size();
    claves_.reserve(total * 3 + 1);

    for (const auto& a : atributos) {
        if (grande_) {
            if (!indice_nombres_.insert(a.nombre).second) continue;
        } else {
            bool repetido = false;
            for (auto n : nombres_)
                if (n == a.nombre) { repetido = true; break; }
            if (repetido) continue;
            nombres_.push_back(a.nombre);
        }
        std::string_view local = a.nombre;
        // The last colon counts, so "a:b:Total" gives "Total"; a name without a colon is used
        // whole.
        if (const auto c = local.rfind(':'); c != std::string_view::npos) local.remove_prefix(c + 1);
        const std::size_t ini = claves_.size();
        if (es_ascii(local)) {
            for (char c : local) claves_.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
        } else {
            a_minusculas(local, claves_);
        }
        // This relies on a_minusculas appending to claves_: the key is whatever was added since
        // `ini`.
        const std::string_view clave(claves_.data() + ini, claves_.size() - ini);
        if (grande_) {
            // The index stores a position, not a pointer, because entradas_ may move its elements
            // as it grows.
            auto [it, nueva] = indice_claves_.try_emplace(clave, entradas_.size());
            if (nueva) entradas_.push_back({clave, a.valor, a.nombre});
            else entradas_[it->second] = {clave, a.valor, a.nombre};
        } else {
            bool hallada = false;
            // Key, value and name are replaced together, so nombre() reports the spelling that
            // belongs to the value in force.
            for (auto& e : entradas_)
                if (e.clave == clave) { e = {clave, a.valor, a.nombre}; hallada = true; break; }
            if (!hallada) entradas_.push_back({clave, a.valor, a.nombre});
        }
    }
}

// The comparison is byte for byte, so callers must pass the key already lower-cased and without a
// prefix. The pointer returned holds until the next cargar.
const MapaAtributos::Entrada* MapaAtributos::buscar(std::string_view clave) const {
    if (grande_) {
        auto it = indice_claves_.find(clave);
        return it == indice_claves_.end() ? nullptr : &entradas_[it->second];
    }
    for (const auto& e : entradas_)
        if (e.clave == clave) return &e;
    return nullptr;
}

const std::string_view* MapaAtributos::crudo(std::string_view clave) const {
    const Entrada* e = buscar(clave);
    return e ? &e->valor : nullptr;
}

std::string_view MapaAtributos::nombre(std::string_view clave) const {
    const Entrada* e = buscar(clave);
    return e ? e->nombre : std::string_view();
}

bool MapaAtributos::texto(std::string_view clave, std::string& out) const {
    const std::string_view* v = crudo(clave);
    // An absent key leaves `out` untouched; the return value is what tells it from an attribute
    // that is present but empty.
    if (!v) return false;
    out.clear();
    xml::desescapar(*v, out);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Conversions

std::string nombre_impuesto(std::string_view codigo) {
    if (codigo == "001") return "ISR";
    if (codigo == "002") return "IVA";
    if (codigo == "003") return "IEPS";
    return std::string(codigo);
}

// The syntax is checked by hand before from_chars converts, because from_chars alone takes a
// number followed by other text and refuses a leading plus. One sign is removed here and put back
// at the end; a second one, as in "+-5", fails because no digit follows the first.
std::optional<double> leer_numero(std::string_view s) {
    std::string_view t = s;
    bool negativo = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negativo = t.front() == '-';
        t.remove_prefix(1);
    }
    auto igual_sin_caso = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char c = a[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != b[i]) return false;
        }
        return true;
    };
    // Infinities and NaN are returned as values here, not as nullopt; atributo_numero is what
    // turns them away.
    if (igual_sin_caso(t, "inf") || igual_sin_caso(t, "infinity"))
        return negativo ? -HUGE_VAL : HUGE_VAL;
    if (igual_sin_caso(t, "nan")) return std::nan("");

    // digits [. digits] or . digits, then an optional exponent; nothing else, not even blanks.
    std::size_t i = 0;
    // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and an
    // empty text do not.
    std::size_t digitos = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') { ++i; ++digitos; }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') { ++i; ++digitos; }
    }
    if (digitos == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t ini = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (i == ini) return std::nullopt;
    }
    // Anything left over refuses the whole text: "1,000" stops at the comma with i = 1 of 5.
    if (i != t.size()) return std::nullopt;

    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // from_chars leaves v unchanged when the result does not fit, so it is set here: "1e400"
    // becomes HUGE_VAL, which atributo_numero refuses, and "1e-400" becomes 0, which it accepts.
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: an exponent that large overflows, one that small underflows.
        std::size_t e = t.find_first_of("eE");
        const bool exp_negativo = e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-';
        v = exp_negativo ? 0.0 : HUGE_VAL;
    } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
        return std::nullopt;
    }
    return negativo ? -v : v;
}

std::optional<double> atributo_numero(const MapaAtributos& mapa, std::string_view clave) {
    const std::string_view* v = mapa.crudo(clave);
    if (!v || v->empty()) return 0.0;
    std::optional<double> n;
    // Replacing references needs a copy of the text, so values without an ampersand are parsed
    // where they lie.
    if (v->find('&') == std::string_view::npos) {
        n = leer_numero(*v);
    } else {
        std::string t;
        xml::desescapar(*v, t);
        n = leer_numero(t);
    }
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return *n;
}

namespace {

// Decimal digits with an optional leading plus sign, at most 4294967295; anything else is 1.
std::uint32_t entero_sin_signo(std::string_view t) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return 1;
    // Checking the limit after each digit keeps v from wrapping: before a step it is at most
    // 4294967295, and ten times that plus 9 fits easily in 64 bits. "4294967295" is kept and
    // "4294967296" gives 1.
    std::uint64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return 1;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > 0xFFFFFFFFull) return 1;
    }
    return static_cast<std::uint32_t>(v);
}

std::string nombre_tipo(std::string v) {
    // Values, unlike names, are matched with their case: "I" becomes "Ingreso", while "i" or a
    // word already spelled out comes back unchanged.
    if (v.size() == 1) {
        switch (v[0]) {
            case 'I': return "Ingreso";
            case 'E': return "Egreso";
            case 'T': return "Traslado";
            case 'N': return "Nomina";
            case 'P': return "Pago";
            default: break;
        }
    }
    return v;
}

// A new kind of element needs a value here, its spellings in tipo_de and a case in
// Lectura::inicio; until then it falls under Otro and is skipped.
enum class Tipo {
    Otro,
    Comprobante,
    Emisor,
    Receptor,
    Concepto,
    Traslado,
    Retencion,
    Timbre,
    Nomina,
    NominaEmisor,
    NominaReceptor,
    Percepcion,
    Deduccion,
    Pago,
    DoctoRelacionado,
};

// Expects a lower-cased name and, unlike the attribute keys, keeps the prefix in the match.
// Without it "nomina12:emisor" would read as the document's own Emisor and overwrite the issuer's
// RFC and name. A prefix that is not in the table gives Otro.
Tipo tipo_de(std::string_view n) {
    static constexpr struct {
        std::string_view nombre;
        Tipo tipo;
    } nombres[] = {
        {"comprobante", Tipo::Comprobante},
        {"cfdi:comprobante", Tipo::Comprobante},
        {"emisor", Tipo::Emisor},
        {"cfdi:emisor", Tipo::Emisor},
        {"receptor", Tipo::Receptor},
        {"cfdi:receptor", Tipo::Receptor},
        {"concepto", Tipo::Concepto},
        {"cfdi:concepto", Tipo::Concepto},
        {"traslado", Tipo::Traslado},
        {"cfdi:traslado", Tipo::Traslado},
        {"retencion", Tipo::Retencion},
        {"cfdi:retencion", Tipo::Retencion},
        {"timbrefiscaldigital", Tipo::Timbre},
        {"tfd:timbrefiscaldigital", Tipo::Timbre},
        {"nomina", Tipo::Nomina},
        {"nomina:nomina", Tipo::Nomina},
        {"nomina12:nomina", Tipo::Nomina},
        {"nomina12:emisor", Tipo::NominaEmisor},
        {"nomina12:receptor", Tipo::NominaReceptor},
        {"nomina12:percepcion", Tipo::Percepcion},
        {"nomina:percepcion", Tipo::Percepcion},
        {"nomina12:deduccion", Tipo::Deduccion},
        {"nomina:deduccion", Tipo::Deduccion},
        {"pago20:pago", Tipo::Pago},
        {"pago:pago", Tipo::Pago},
        {"pago20:doctorelacionado", Tipo::DoctoRelacionado},
        {"pago:doctorelacionado", Tipo::DoctoRelacionado},
    };
    for (const auto& e : nombres)
        if (e.nombre == n) return e.tipo;
    return Tipo::Otro;
}

// The working state of one reading.
class Lectura {
public:
    // These values stand if no Comprobante element is met; comprobante() later sets the exchange
    // rate but leaves the status alone.
    Lectura() {
        cfdi_.estatus = "Vigente";
        cfdi_.tipo_cambio = 1.0;
    }

    void inicio(Tipo tipo, std::string_view elemento, const MapaAtributos& m) {
        // The map and the element name are borrowed from the caller and describe the current tag
        // only. The helpers below read them during this call; fin_concepto and terminar do not.
        m_ = &m;
        elemento_ = elemento;
        switch (tipo) {
            case Tipo::Comprobante: comprobante(); break;
            case Tipo::Emisor:
                cfdi_.rfc_emisor = texto("rfc");
                cfdi_.nombre_emisor = texto("nombre");
                break;
            case Tipo::Receptor:
                cfdi_.rfc_receptor = texto("rfc");
                cfdi_.nombre_receptor = texto("nombre");
                cfdi_.uso_cfdi = texto("usocfdi");
                break;
            case Tipo::Concepto:
                // The item is gathered here and joins the list only in fin_concepto, at its end
                // tag. The flag set last makes the taxes nested in it be skipped.
                concepto_ = ConceptoCfdi{};
                concepto_.clave_prod_serv = texto("claveprodserv");
                concepto_.descripcion = texto("descripcion");
                concepto_.cantidad = numero("cantidad");
                concepto_.clave_unidad = texto("claveunidad");
                concepto_.unidad = opcional("unidad");
                concepto_.valor_unitario = numero("valorunitario");
                concepto_.importe = numero("importe");
                concepto_.descuento = numero("descuento");
                concepto_abierto_ = true;
                break;
            case Tipo::Traslado:
            case Tipo::Retencion:
                // Taxes stated inside a line item repeat the document's summary; only the
                // summary is kept.
                if (concepto_abierto_) break;
                cfdi_.impuestos.push_back(ImpuestoCfdi{
                    nombre_impuesto(texto("impuesto")),
                    tipo == Tipo::Traslado ? "Traslado" : "Retencion",
                    numero("tasaocuota"),
                    numero("importe"),
                    numero("base"),
                });
                break;
            case Tipo::Timbre:
                // The related documents' ids go through mayusculas too, so that both can be
                // compared byte for byte.
                cfdi_.uuid = mayusculas(texto("uuid"));
                cfdi_.fecha_timbrado = texto("fechatimbrado");
                cfdi_.sello_cfd = texto("sellocfd");
                cfdi_.no_certificado_sat = texto("nocertificadosat");
                break;
            // Creates the record that the four payroll cases below fill; any of those elements met
            // before it is dropped. A second Nomina replaces the first along with its lines.
            case Tipo::Nomina: nomina(); break;
            case Tipo::NominaEmisor:
                // The employer's registration with the social security institute: the only
                // employer identifier the receipt has that the CFDI's own Emisor does not
                // already carry (the employer's RFC is rfc_emisor).
                if (cfdi_.nomina) cfdi_.nomina->rfc_patron = texto("registropatronal");
                break;
            case Tipo::NominaReceptor:
                if (cfdi_.nomina) {
                    auto& n = *cfdi_.nomina;
                    n.curp_trabajador = texto("curp");
                    n.num_seguridad_social = texto("numseguridadsocial");
                    n.tipo_contrato = texto("tipocontrato");
                    n.tipo_jornada = texto("tipojornada");
                    n.salario_base = numero("salariobasecotapor");
                    n.salario_diario_integrado = numero("salariodiariointegrado");
                }
                break;
            case Tipo::Percepcion:
                if (cfdi_.nomina)
                    cfdi_.nomina->percepciones.push_back(NominaPercepcion{
                        texto("tipopercepcion"), texto("concepto"), numero("importegravado"),
                        numero("importeexento")});
                break;
            case Tipo::Deduccion:
                if (cfdi_.nomina)
                    cfdi_.nomina->deducciones.push_back(
                        NominaDeduccion{texto("tipodeduccion"), texto("concepto"), numero("importe")});
                break;
            // Kept for the DoctoRelacionado elements that follow, until the next Pago replaces it:
            // two documents under a first payment both get its date, and one under a second
            // payment gets the second date.
            case Tipo::Pago: fecha_pago_ = texto("fechapago"); break;
            case Tipo::DoctoRelacionado: docto_relacionado(); break;
            case Tipo::Otro: break;
        }
    }

    void fin_concepto() {
        // The moved-from item is replaced because its contents are no longer specified. Clearing
        // the flag matters as much: while it is set, the summary taxes after the items would be
        // skipped.
        cfdi_.conceptos.push_back(std::move(concepto_));
        concepto_ = ConceptoCfdi{};
        concepto_abierto_ = false;
    }

    Res<Cfdi> terminar() {
        // A document without a stamp and one whose UUID attribute is empty both end here. On
        // success the record is moved out, so this is called once, at the end.
        if (cfdi_.uuid.empty()) return fallo("El XML no contiene un UUID válido (¿es un CFDI?)");
        return std::move(cfdi_);
    }

    // The first attribute met that should hold a number and does not.
    const std::optional<std::string>& error() const { return error_; }

private:
    std::string texto(std::string_view clave) {
        std::string v;
        m_->texto(clave, v);
        return v;
    }
    // Absent gives nullopt and present but empty gives an empty string, a difference that texto()
    // above does not show.
    std::optional<std::string> opcional(std::string_view clave) {
        std::string v;
        if (!m_->texto(clave, v)) return std::nullopt;
        return v;
    }
    // The 0 returned on failure only lets inicio run to its end: leer_con checks error() right
    // after and drops the record. Later failures in the same tag do not replace the first message.
    double numero(std::string_view clave) {
        if (auto n = atributo_numero(*m_, clave)) return *n;
        // atributo_numero gives nullopt only for a key that is present, so the pointer from crudo
        // below is not null.
        if (!error_) {
            // The value as written, cut short: it may be a million digits long.
            std::string_view v = *m_->crudo(clave);
            const bool cortado = v.size() > 40;
            if (cortado) {
                // Byte 40 is the first one left out. If it continues a UTF-8 character, the cut
                // moves back to that character's first byte: with "ñ" in bytes 39 and 40, the text
                // is cut to 39 bytes and stays valid.
                std::size_t fin = 40;
                while (fin > 0 && (static_cast<unsigned char>(v[fin]) & 0xC0) == 0x80) --fin;
                v = v.substr(0, fin);
            }
            error_ = "El atributo " + utf8_para_mostrar(m_->nombre(clave)) + " de " + utf8_para_mostrar(elemento_) +
                     " no es un número: \"" + utf8_para_mostrar(v) + (cortado ? "…\"" : "\"");
        }
        return 0;
    }

    void comprobante() {
        cfdi_.version = texto("version");
        cfdi_.serie = opcional("serie");
        cfdi_.folio = opcional("folio");
        cfdi_.fecha = texto("fecha");
        cfdi_.subtotal = numero("subtotal");
        cfdi_.descuento = numero("descuento");
        cfdi_.total = numero("total");
        // The default is for an absent attribute; one written as empty stays empty.
        cfdi_.moneda = opcional("moneda").value_or("MXN");
        cfdi_.tipo_cambio = numero("tipocambio");
        // numero() gives 0 for an absent or empty attribute as well as for a written zero, and all
        // three become a rate of 1.
        if (cfdi_.tipo_cambio == 0) cfdi_.tipo_cambio = 1.0;
        cfdi_.metodo_pago = opcional("metodopago");
        cfdi_.forma_pago = opcional("formapago");
        cfdi_.condiciones_pago = opcional("condicionesdepago");
        cfdi_.lugar_expedicion = texto("lugarexpedicion");
        auto tipo = opcional("tipodecomprobante");
        // No type at all counts as "Ingreso", whereas a code nombre_tipo does not know is kept as
        // written.
        cfdi_.tipo = tipo ? nombre_tipo(std::move(*tipo)) : "Ingreso";
    }

    void nomina() {
        NominaCfdi n;
        n.version_nomina = texto("version");
        // The accented spelling is tried first and wins even when empty; cargar also lower-cases
        // non-ASCII names, so this key can match.
        if (!m_->texto("tiponómina", n.tipo_nomina)) n.tipo_nomina = texto("tiponomina");
        n.fecha_pago = texto("fechapago");
        n.fecha_inicial_pago = texto("fechainicialpago");
        n.fecha_final_pago = texto("fechafinalpago");
        n.num_dias_pagados = numero("numdiaspagados");
        // The total may come under either name, and an absent one counts as 0, so the larger is
        // the one stated. With both present, 1500 and 1200 give 1500.
        n.total_percepciones = std::fmax(numero("totalpercepciones"), numero("totalsueldos"));
        n.total_deducciones = numero("totaldeducciones");
        n.total_otros_pagos = numero("totalotrospagos");
        cfdi_.nomina = std::move(n);
    }

    void docto_relacionado() {
        std::string id = mayusculas(texto("iddocumento"));
        // Without an id the entry is dropped before its amounts are read, so a malformed amount in
        // it does not stop the reading.
        if (id.empty()) return;
        PagoDocRelacionado p;
        p.uuid_doc = std::move(id);
        // Pagos 2.0 writes NumParcialidad; the longer name is kept for documents that use it.
        const std::string_view* parcialidad = m_->crudo("numparcialidad");
        if (!parcialidad) parcialidad = m_->crudo("numeroparcialidad");
        if (parcialidad) {
            std::string v;
            xml::desescapar(*parcialidad, v);
            // Unlike the amounts, an instalment number that cannot be read is no error: "abc"
            // gives 1, the same as when the attribute is absent.
            p.num_parcialidad = entero_sin_signo(v);
        } else {
            p.num_parcialidad = 1;
        }
        p.imp_saldo_ant = numero("impsaldoant");
        p.imp_pagado = numero("imppagado");
        p.imp_saldo_insoluto = numero("impsaldoinsoluto");
        p.moneda_dr = opcional("monedadr").value_or("MXN");
        p.fecha_pago = fecha_pago_;
        cfdi_.pagos.push_back(std::move(p));
    }

    Cfdi cfdi_;
    ConceptoCfdi concepto_;
    bool concepto_abierto_ = false;
    std::string fecha_pago_;
    const MapaAtributos* m_ = nullptr;
    std::string_view elemento_;
    std::optional<std::string> error_;
};

}  // namespace

namespace {

Res<Cfdi> leer_con(xml::LectorXml& lector) {
    Lectura lectura;
    // These live outside the loop so that each tag reuses their memory instead of allocating
    // again.
    MapaAtributos mapa;
    std::vector<xml::AtributoCrudo> atributos;
    std::string nombre;
    for (;;) {
        auto ev = lector.siguiente();
        if (!ev) return fallo("Error parseando XML: " + ev.error());
        switch (*ev) {
            case xml::Evento::Inicio: {
                // The lower-cased copy serves the lookup alone; inicio receives the name as
                // written, for its error message.
                minusculas_en(lector.nombre(), nombre);
                const Tipo tipo = tipo_de(nombre);
                if (tipo == Tipo::Otro) break;  // its attributes are never looked at
                lector.atributos(atributos);
                mapa.cargar(atributos);
                lectura.inicio(tipo, lector.nombre(), mapa);
                // A document with an amount that is not one is not read at all: any figure put in
                // its place would be an amount the document never stated.
                if (lectura.error()) return fallo(*lectura.error());
                break;
            }
            case xml::Evento::Fin: {
                // Lower-casing keeps the length of these two all-ASCII names (the one non-ASCII
                // letter that lower-cases to ASCII is the Kelvin sign, and neither has a k).
                const auto n = lector.nombre().size();
                // "concepto" has 8 bytes and "cfdi:concepto" 13, so most other end tags are passed
                // over without lower-casing.
                if (n != 8 && n != 13) break;
                minusculas_en(lector.nombre(), nombre);
                // These must be the same spellings tipo_de maps to Concepto: an item opened under
                // another one would not be closed or stored.
                if (nombre == "concepto" || nombre == "cfdi:concepto") lectura.fin_concepto();
                break;
            }
            // The record is given out only once the input has ended, so an XML error after the
            // stamp still refuses the document.
            case xml::Evento::FinEntrada: return lectura.terminar();
        }
    }
}

}  // namespace

Res<Cfdi> leer_cfdi_xml(std::string_view texto) {
    xml::LectorXml lector(texto);
    return leer_con(lector);
}

// Both overloads share leer_con, so the same rules apply whether the bytes come from memory or
// from a source.
Res<Cfdi> leer_cfdi_xml(xml::FuenteXml& fuente, std::size_t bloque) {
    xml::LectorXml lector(fuente, bloque);
    return leer_con(lector);
}

}  // namespace corvan
