// One invoice as the program keeps it, with its parts. The same records come out of the XML
// reader, out of the database and out of the page's JSON, so they hold values unchecked: the
// producers normalise, the records only carry.
#pragma once

#include <cstdint>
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

    void serialize(EscritorJson& w) const;
    static Res<ImpuestoCfdi> deserialize(const json& v);
    bool operator==(const ImpuestoCfdi&) const = default;
};

struct ConceptoCfdi {
    std::string clave_prod_serv;
    std::string descripcion;
    double cantidad = 0;
    std::string clave_unidad;
    std::optional<std::string> unidad;
    double valor_unitario = 0;
    double importe = 0;
    double descuento = 0;

    void serialize(EscritorJson& w) const;
    static Res<ConceptoCfdi> deserialize(const json& v);
    bool operator==(const ConceptoCfdi&) const = default;
};

struct NominaPercepcion {
    std::string tipo_percepcion;
    std::string concepto;
    double importe_gravado = 0;
    double importe_exento = 0;

    void serialize(EscritorJson& w) const;
    static Res<NominaPercepcion> deserialize(const json& v);
    bool operator==(const NominaPercepcion&) const = default;
};

struct NominaDeduccion {
    std::string tipo_deduccion;
    std::string concepto;
    double importe = 0;

    void serialize(EscritorJson& w) const;
    static Res<NominaDeduccion> deserialize(const json& v);
    bool operator==(const NominaDeduccion&) const = default;
};

struct NominaCfdi {
    std::string version_nomina;
    std::string tipo_nomina;
    std::string fecha_pago;
    std::string fecha_inicial_pago;
    std::string fecha_final_pago;
    double num_dias_pagados = 0;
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

    void serialize(EscritorJson& w) const;
    static Res<NominaCfdi> deserialize(const json& v);
    bool operator==(const NominaCfdi&) const = default;
};

struct PagoDocRelacionado {
    std::string uuid_doc;  // upper case, compared with stored uuids
    std::uint32_t num_parcialidad = 1;
    double imp_saldo_ant = 0;
    double imp_pagado = 0;
    double imp_saldo_insoluto = 0;
    std::string moneda_dr;
    std::string fecha_pago;

    void serialize(EscritorJson& w) const;
    static Res<PagoDocRelacionado> deserialize(const json& v);
    bool operator==(const PagoDocRelacionado&) const = default;
};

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
    double tipo_cambio = 1.0;
    std::optional<std::string> metodo_pago;
    std::optional<std::string> forma_pago;
    std::optional<std::string> condiciones_pago;
    std::vector<ImpuestoCfdi> impuestos;
    std::vector<ConceptoCfdi> conceptos;
    std::optional<NominaCfdi> nomina;
    std::vector<PagoDocRelacionado> pagos;

    void serialize(EscritorJson& w) const;
    static Res<Cfdi> deserialize(const json& v);
    bool operator==(const Cfdi&) const = default;
};

// The reply text of one CFDI (parsear_xml, obtener_cfdi_detalle).
std::string serializar_cfdi(const Cfdi& c);

}  // namespace corvan
