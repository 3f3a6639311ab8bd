// The DIOT: the lines of one taxpayer's received CFDIs of one month, one per issuer, and the
// batch text built from them.
#include "commands/diot.h"

#include <algorithm>
#include <charconv>

#include "commands/comandos.h"
#include "consultas/consulta_filas.h"
#include "consultas/consultas_reportes.h"
#include "texto/utf8.h"

namespace corvan {

namespace {

// Builds a line field by field; every field after the first is preceded by its separator.
class Linea {
public:
    // The separator and the line end are the file's structure: inside a text they become blanks,
    // so a name can never shift the fields after it or split the line. So does every other control
    // character (NUL, VT, FF, DEL, the C1 range with NEL) and the Unicode line and paragraph
    // separators: readers of the file take some of them as line ends, and none belongs in a field.
    // Bytes that are not UTF-8 stay as they are.
    Linea& texto(std::string_view s) {
        separar();
        std::size_t i = 0;
        while (i < s.size()) {
            char32_t cp = 0;
            const std::size_t largo = leer_utf8(s, i, cp);
            if (largo == 0) {
                out_.push_back(s[i++]);
                continue;
            }
            if (cp == '|' || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029)
                out_.push_back(' ');
            else
                out_.append(s, i, largo);
            i += largo;
        }
        return *this;
    }
    // Whole pesos; zero is an empty field.
    Linea& monto(std::int64_t v) {
        separar();
        if (v != 0) {
            char tmp[24];
            auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
            out_.append(tmp, r.ptr);
        }
        return *this;
    }
    Linea& vacio() {
        separar();
        return *this;
    }
    std::string fin() && { return std::move(out_); }

private:
    void separar() {
        if (campos_++ > 0) out_.push_back('|');
    }
    std::string out_;
    int campos_ = 0;
};

}  // namespace

// The SAT's layout groups the amounts by block: values of the acts paid, each followed by its
// returns (8-17); creditable IVA, each exclusive amount followed by its proportional one
// (18-27); non-creditable IVA by region and origin (28-47); the additional data (48-54).
std::string formatear_linea_diot(const DiotLinea& l) {
    Linea x;
    x.texto(l.tipo_tercero).texto(l.tipo_operacion);
    if (l.tipo_tercero == "05")
        x.vacio().texto(l.id_fiscal).texto(l.nombre).texto(l.pais).texto(l.nacionalidad);
    else if (l.tipo_tercero == "15")
        x.vacio().vacio().vacio().vacio().vacio();
    else
        x.texto(l.rfc_tercero).vacio().vacio().vacio().vacio();

    x.monto(l.base_16_rfn).monto(l.devoluciones_rfn);
    x.monto(l.base_16_rfs).monto(l.devoluciones_rfs);
    x.monto(l.base_16).monto(l.devoluciones_16);
    x.monto(l.base_16_import_tang).vacio();
    x.monto(l.base_16_import_intang).vacio();

    x.monto(l.iva_acred_rfn).monto(l.iva_prop_rfn);
    x.monto(l.iva_acred_rfs).monto(l.iva_prop_rfs);
    x.monto(l.iva_acred_16).monto(l.iva_prop_16);
    x.monto(l.iva_acred_import_tang).monto(l.iva_prop_import_tang);
    x.monto(l.iva_acred_import_intang).monto(l.iva_prop_import_intang);

    x.monto(l.iva_noacred_prop_rfn).monto(l.iva_noacred_req_rfn).monto(l.iva_noacred_exento_rfn).vacio();
    x.monto(l.iva_noacred_prop_rfs).monto(l.iva_noacred_req_rfs).monto(l.iva_noacred_exento_rfs).vacio();
    x.monto(l.iva_noacred_prop_16).monto(l.iva_noacred_req_16).monto(l.iva_noacred_exento_16).vacio();
    x.monto(l.iva_noacred_prop_import_tang)
        .monto(l.iva_noacred_req_import_tang)
        .monto(l.iva_noacred_exento_import_tang)
        .vacio();
    x.monto(l.iva_noacred_prop_import_intang)
        .monto(l.iva_noacred_req_import_intang)
        .monto(l.iva_noacred_exento_import_intang)
        .vacio();

    x.monto(l.iva_retenido).monto(l.base_import_exento).monto(l.base_exento).monto(l.base_0);
    x.monto(l.base_no_objeto).monto(l.base_no_objeto_sin_est).texto(l.manifiesto);
    return std::move(x).fin();
}

std::string texto_diot(const std::vector<DiotLinea>& lineas) {
    std::string out;
    for (std::size_t i = 0; i < lineas.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out += formatear_linea_diot(lineas[i]);
    }
    return out;
}

namespace comandos {

namespace {

bool es_rfc_generico(const std::string& rfc) {
    return rfc.empty() || rfc == "XAXX010101000" || rfc == "XEXX010101000";
}

// Only a credit note can take an IVA below zero; the line never carries a negative amount.
Res<DiotLinea> leer_linea(Sentencia& st) {
    DiotLinea l;
    std::int64_t iva_16 = 0, iva_8 = 0, iva_0 = 0, iva_ret = 0, base_16 = 0, base_8 = 0, dev_16 = 0, dev_8 = 0;
    if (auto r = leer_columnas(st, l.rfc_tercero, l.nombre, l.num_cfdi, l.total_operaciones, iva_16, iva_8, iva_0,
                               iva_ret, l.iva_exento, base_16, base_8, l.base_0, dev_16, dev_8);
        !r)
        return fallo(std::move(r.error()));
    auto positivo = [](std::int64_t v) { return std::max<std::int64_t>(v, 0); };
    l.tipo_tercero = es_rfc_generico(l.rfc_tercero) ? "15" : "04";
    l.tipo_operacion = l.tipo_tercero == "15" ? "87" : "03";
    l.iva_16 = positivo(iva_16);
    l.iva_8 = positivo(iva_8);
    l.iva_0 = positivo(iva_0);
    l.iva_retenido = positivo(iva_ret);
    l.base_16 = base_16 + base_8;
    l.devoluciones_16 = dev_16 + dev_8;
    l.iva_acred_16 = positivo(iva_16 + iva_8);
    l.base_exento = l.iva_exento;
    // The SAT's code for the statement on the effects of the operations.
    l.manifiesto = "01";
    return l;
}

Res<std::vector<DiotLinea>> cuerpo_diot(EstadoApp& e, const std::string& rfc, const std::string& periodo) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    const Consulta q = consulta_diot(rfc, periodo);
    return consultar_filas<DiotLinea>(g->db(), q.sql, q.parametros, leer_linea);
}

}  // namespace

void obtener_diot(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(periodo, leer_arg_texto(l.peticion, "periodo"));
    responder(l, cuerpo_diot(*estado, rfc, periodo));
}

void generar_txt_diot(Llamada& l) {
    CORVAN_LEER(lineas, leer_arg_lineas(l.peticion));
    responder(l, Res<std::string>(texto_diot(lineas)));
}

}  // namespace comandos
}  // namespace corvan
