// One invoice as the program keeps it, with its parts. The same records come out of the XML
// reader, out of the database and out of the page's JSON, so they hold values unchecked: the
// producers normalise, the records only carry.
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include "model/json.h"

namespace corvan {

struct ImpuestoCfdi {
    std::string tipo;                // "IVA", "ISR", "IEPS" or the tax code itself
    std::string traslado_retencion;  // "Traslado" | "Retencion"
    double tasa = 0;                 // a fraction: 0.16
    double importe = 0;
    double base_impuesto = 0;

    // A literal separate from the type's own name: renaming the struct leaves it unchanged.
    static constexpr std::string_view NOMBRE = "ImpuestoCfdi";
    // Lists the members in declaration order and needs no object. A member added to the struct
    // must be added here too: the defaulted == would compare it, but this tuple would lack it.
    static constexpr auto campos() {
        using Tabla = ImpuestoCfdi;
        return std::tuple{
            CORVAN_CAMPO(tipo), CORVAN_CAMPO(traslado_retencion), CORVAN_CAMPO(tasa), CORVAN_CAMPO(importe),
            CORVAN_CAMPO(base_impuesto)};
    }
    CORVAN_REGISTRO_JSON(ImpuestoCfdi)
    bool operator==(const ImpuestoCfdi&) const = default;
};

// One invoice line. Equality compares the doubles exactly, so 0.1 + 0.2 differs from 0.3 and two
// amounts that print alike may still make two records unequal.
struct ConceptoCfdi {
    std::string clave_prod_serv;
    std::string descripcion;
    double cantidad = 0;
    std::string clave_unidad;
    // Absent and empty are different states: nullopt does not equal an optional holding "".
    std::optional<std::string> unidad;
    double valor_unitario = 0;
    double importe = 0;
    double descuento = 0;

    static constexpr std::string_view NOMBRE = "ConceptoCfdi";
    static constexpr auto campos() {
        using Tabla = ConceptoCfdi;
        return std::tuple{
            CORVAN_CAMPO(clave_prod_serv), CORVAN_CAMPO(descripcion), CORVAN_CAMPO(cantidad),
            CORVAN_CAMPO(clave_unidad), CORVAN_CAMPO(unidad), CORVAN_CAMPO(valor_unitario),
            CORVAN_CAMPO(importe), CORVAN_CAMPO(descuento)};
    }
    CORVAN_REGISTRO_JSON(ConceptoCfdi)
    bool operator==(const ConceptoCfdi&) const = default;
};

// One earning of a payslip, its amount split in a taxed and an exempt part: 900 and 100 stand for
// an earning of 1000. There is no field for the sum, so a reader has to add the two.
struct NominaPercepcion {
    std::string tipo_percepcion;
    std::string concepto;
    double importe_gravado = 0;
    double importe_exento = 0;

    static constexpr std::string_view NOMBRE = "NominaPercepcion";
    static constexpr auto campos() {
        using Tabla = NominaPercepcion;
        return std::tuple{
            CORVAN_CAMPO(tipo_percepcion), CORVAN_CAMPO(concepto), CORVAN_CAMPO(importe_gravado),
            CORVAN_CAMPO(importe_exento)};
    }
    CORVAN_REGISTRO_JSON(NominaPercepcion)
    bool operator==(const NominaPercepcion&) const = default;
};

// One deduction, with a single amount where an earning has two.
struct NominaDeduccion {
    std::string tipo_deduccion;
    std::string concepto;
    double importe = 0;

    static constexpr std::string_view NOMBRE = "NominaDeduccion";
    static constexpr auto campos() {
        using Tabla = NominaDeduccion;
        return std::tuple{
            CORVAN_CAMPO(tipo_deduccion), CORVAN_CAMPO(concepto), CORVAN_CAMPO(importe)};
    }
    CORVAN_REGISTRO_JSON(NominaDeduccion)
    bool operator==(const NominaDeduccion&) const = default;
};

// The payroll part of an invoice. NominaPercepcion and NominaDeduccion come before it because its
// defaulted == compares vectors of them, element by element and in order: the same earnings listed
// in another order make it unequal.
struct NominaCfdi {
    std::string version_nomina;
    std::string tipo_nomina;
    std::string fecha_pago;
    std::string fecha_inicial_pago;
    std::string fecha_final_pago;
    // A double, so part of a day such as 0.5 can be held.
    double num_dias_pagados = 0;
    // The totals are stored apart from the lists below, so changing percepciones or deducciones
    // does not update them. Other payments have only their total here, without a list.
    double total_percepciones = 0;
    double total_deducciones = 0;
    double total_otros_pagos = 0;
    std::string rfc_patron;
    std::string curp_trabajador;
    std::string num_seguridad_social;
    std::string tipo_contrato;
    std::string tipo_jornada;
    double salario_base = 0;
    double salario_diario_integrado = 0;
    std::vector<NominaPercepcion> percepciones;
    std::vector<NominaDeduccion> deducciones;

    static constexpr std::string_view NOMBRE = "NominaCfdi";
    static constexpr auto campos() {
        using Tabla = NominaCfdi;
        return std::tuple{
            CORVAN_CAMPO(version_nomina), CORVAN_CAMPO(tipo_nomina), CORVAN_CAMPO(fecha_pago),
            CORVAN_CAMPO(fecha_inicial_pago), CORVAN_CAMPO(fecha_final_pago), CORVAN_CAMPO(num_dias_pagados),
            CORVAN_CAMPO(total_percepciones), CORVAN_CAMPO(total_deducciones), CORVAN_CAMPO(total_otros_pagos),
            CORVAN_CAMPO(rfc_patron), CORVAN_CAMPO(curp_trabajador), CORVAN_CAMPO(num_seguridad_social),
            CORVAN_CAMPO(tipo_contrato), CORVAN_CAMPO(tipo_jornada), CORVAN_CAMPO(salario_base),
            CORVAN_CAMPO(salario_diario_integrado), CORVAN_CAMPO(percepciones), CORVAN_CAMPO(deducciones)};
    }
    CORVAN_REGISTRO_JSON(NominaCfdi)
    bool operator==(const NominaCfdi&) const = default;
};

// One invoice settled, wholly or in part, by a payment. A balance of 1000 with 400 paid leaves an
// imp_saldo_insoluto of 600, but all three are plain stored values.
struct PagoDocRelacionado {
    // std::string comparison is case-sensitive, so a lower-case value would match no upper-case
    // uuid.
    std::string uuid_doc;  // upper case, compared with stored uuids
    // Starts at 1, the first instalment; being unsigned, it cannot hold a negative number.
    std::uint32_t num_parcialidad = 1;
    double imp_saldo_ant = 0;
    double imp_pagado = 0;
    double imp_saldo_insoluto = 0;
    std::string moneda_dr;
    // Held on each related document because Cfdi keeps one flat list without a record for the
    // payment itself; two payments on the same date are not told apart by it.
    std::string fecha_pago;

    static constexpr std::string_view NOMBRE = "PagoDocRelacionado";
    static constexpr auto campos() {
        using Tabla = PagoDocRelacionado;
        return std::tuple{
            CORVAN_CAMPO(uuid_doc), CORVAN_CAMPO(num_parcialidad), CORVAN_CAMPO(imp_saldo_ant),
            CORVAN_CAMPO(imp_pagado), CORVAN_CAMPO(imp_saldo_insoluto), CORVAN_CAMPO(moneda_dr),
            CORVAN_CAMPO(fecha_pago)};
    }
    CORVAN_REGISTRO_JSON(PagoDocRelacionado)
    bool operator==(const PagoDocRelacionado&) const = default;
};

// The whole invoice, owning its parts by value: a copy duplicates every list, so large sets are
// better moved or passed by reference. Dates are text, and the same moment written in two ways
// compares unequal.
struct Cfdi {
    std::string uuid;
    std::string version;
    std::string tipo;
    std::string estatus;
    std::optional<std::string> serie;
    std::optional<std::string> folio;
    std::string fecha;
    std::string fecha_timbrado;
    std::string sello_cfd;
    std::string no_certificado_sat;
    std::string rfc_emisor;
    std::string nombre_emisor;
    std::string lugar_expedicion;
    std::string rfc_receptor;
    std::string nombre_receptor;
    std::string uso_cfdi;
    double subtotal = 0;
    double descuento = 0;
    double total = 0;
    std::string moneda;
    // One and not zero, so amounts multiplied by an unset rate keep their value.
    double tipo_cambio = 1.0;
    std::optional<std::string> metodo_pago;
    std::optional<std::string> forma_pago;
    std::optional<std::string> condiciones_pago;
    std::vector<ImpuestoCfdi> impuestos;
    std::vector<ConceptoCfdi> conceptos;
    // At most one payroll part, nullopt when there is none; the lists around it show absence by
    // being empty.
    std::optional<NominaCfdi> nomina;
    std::vector<PagoDocRelacionado> pagos;

    static constexpr std::string_view NOMBRE = "Cfdi";
    static constexpr auto campos() {
        using Tabla = Cfdi;
        // Follows the declaration order from uuid to pagos, with the nested records as single
        // entries that have their own campos().
        return std::tuple{
            CORVAN_CAMPO(uuid), CORVAN_CAMPO(version), CORVAN_CAMPO(tipo), CORVAN_CAMPO(estatus),
            CORVAN_CAMPO(serie), CORVAN_CAMPO(folio), CORVAN_CAMPO(fecha), CORVAN_CAMPO(fecha_timbrado),
            CORVAN_CAMPO(sello_cfd), CORVAN_CAMPO(no_certificado_sat), CORVAN_CAMPO(rfc_emisor),
            CORVAN_CAMPO(nombre_emisor), CORVAN_CAMPO(lugar_expedicion), CORVAN_CAMPO(rfc_receptor),
            CORVAN_CAMPO(nombre_receptor), CORVAN_CAMPO(uso_cfdi), CORVAN_CAMPO(subtotal),
            CORVAN_CAMPO(descuento), CORVAN_CAMPO(total), CORVAN_CAMPO(moneda), CORVAN_CAMPO(tipo_cambio),
            CORVAN_CAMPO(metodo_pago), CORVAN_CAMPO(forma_pago), CORVAN_CAMPO(condiciones_pago),
            CORVAN_CAMPO(impuestos), CORVAN_CAMPO(conceptos), CORVAN_CAMPO(nomina), CORVAN_CAMPO(pagos)};
    }
    CORVAN_REGISTRO_JSON(Cfdi)
    bool operator==(const Cfdi&) const = default;
};

// The reply text of one CFDI (parsear_xml, obtener_cfdi_detalle).
std::string serializar_cfdi(const Cfdi& c);

}  // namespace corvan
