/*
 * Maps DiotLinea to and from JSON through a single table that pairs each key with a pointer to its
 * member. serialize walks the table to write the object. deserialize turns it into field readers
 * bound to a new record and hands them to leer_registro, which does the matching and the error
 * texts. The table is constant, so the lookups share it without any setup call.
 */
#include "model/diot_linea.h"

#include "llamada.h"

namespace corvan {

namespace {

constexpr std::string_view NOMBRE_REGISTRO = "DiotLinea";

}  // namespace

// The key of each field is its member's own name, written once.
#define CAMPO_DIOT(m) CampoDiot{#m, &DiotLinea::m}
// The order here is the key order of the output and also the position of each value when a line
// arrives as a JSON array. The array type fixes the size at NUM_CAMPOS_DIOT, so a new member needs
// its entry here and that count raised together.
const std::array<CampoDiot, NUM_CAMPOS_DIOT> CAMPOS_DIOT = {
    CAMPO_DIOT(tipo_tercero),
    CAMPO_DIOT(tipo_operacion),
    CAMPO_DIOT(rfc_tercero),
    CAMPO_DIOT(id_fiscal),
    CAMPO_DIOT(nombre),
    CAMPO_DIOT(pais),
    CAMPO_DIOT(nacionalidad),
    CAMPO_DIOT(num_cfdi),
    CAMPO_DIOT(total_operaciones),
    CAMPO_DIOT(base_16),
    CAMPO_DIOT(base_16_rfn),
    CAMPO_DIOT(base_16_rfs),
    CAMPO_DIOT(base_16_import_tang),
    CAMPO_DIOT(base_16_import_intang),
    CAMPO_DIOT(devoluciones_rfn),
    CAMPO_DIOT(devoluciones_rfs),
    CAMPO_DIOT(devoluciones_16),
    CAMPO_DIOT(base_0),
    CAMPO_DIOT(base_exento),
    CAMPO_DIOT(base_import_exento),
    CAMPO_DIOT(base_no_objeto),
    CAMPO_DIOT(base_no_objeto_sin_est),
    CAMPO_DIOT(iva_acred_rfn),
    CAMPO_DIOT(iva_acred_rfs),
    CAMPO_DIOT(iva_acred_16),
    CAMPO_DIOT(iva_acred_import_tang),
    CAMPO_DIOT(iva_acred_import_intang),
    CAMPO_DIOT(iva_prop_rfn),
    CAMPO_DIOT(iva_prop_rfs),
    CAMPO_DIOT(iva_prop_16),
    CAMPO_DIOT(iva_prop_import_tang),
    CAMPO_DIOT(iva_prop_import_intang),
    CAMPO_DIOT(iva_noacred_prop_rfn),
    CAMPO_DIOT(iva_noacred_prop_rfs),
    CAMPO_DIOT(iva_noacred_prop_16),
    CAMPO_DIOT(iva_noacred_prop_import_tang),
    CAMPO_DIOT(iva_noacred_prop_import_intang),
    CAMPO_DIOT(iva_noacred_req_rfn),
    CAMPO_DIOT(iva_noacred_req_rfs),
    CAMPO_DIOT(iva_noacred_req_16),
    CAMPO_DIOT(iva_noacred_req_import_tang),
    CAMPO_DIOT(iva_noacred_req_import_intang),
    CAMPO_DIOT(iva_noacred_exento_rfn),
    CAMPO_DIOT(iva_noacred_exento_rfs),
    CAMPO_DIOT(iva_noacred_exento_16),
    CAMPO_DIOT(iva_noacred_exento_import_tang),
    CAMPO_DIOT(iva_noacred_exento_import_intang),
    CAMPO_DIOT(iva_retenido),
    CAMPO_DIOT(manifiesto),
    CAMPO_DIOT(iva_16),
    CAMPO_DIOT(iva_8),
    CAMPO_DIOT(iva_0),
    CAMPO_DIOT(iva_exento),
};
#undef CAMPO_DIOT

void DiotLinea::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    // visit runs the lambda with the pointer type the entry holds (text, 32-bit count or 64-bit
    // amount), so this->*m has the member's real type and overload resolution picks the matching
    // campo.
    for (const auto& c : CAMPOS_DIOT)
        std::visit([&](auto m) { campo(w, c.nombre, this->*m); }, c.miembro);
    w.cerrar_objeto();
}

Res<DiotLinea> DiotLinea::deserialize(const json& v) {
    DiotLinea r;
    std::vector<CampoLector> campos;
    campos.reserve(NUM_CAMPOS_DIOT);
    // The readers target members of r, so r must stay in place until leer_registro has run them.
    for (const auto& c : CAMPOS_DIOT)
        std::visit([&](auto m) { campos.push_back(campo_lector(c.nombre, r.*m)); }, c.miembro);
    // An error drops the partly filled r; the caller gets either a complete line or the message.
    if (auto e = leer_registro(v, NOMBRE_REGISTRO, campos)) return fallo(std::move(*e));
    return r;
}

// The result points into CAMPOS_DIOT itself, so it stays valid for the program's life and the
// caller must not free it.
const CampoDiot* campo_diot_por_clave(std::string_view clave) {
    for (const auto& c : CAMPOS_DIOT)
        if (c.nombre == clave) return &c;
    return nullptr;
}

// Must stay equal to the text leer_registro builds from the same name, or errors would name the
// expected record in two ways.
std::string esperado_diot_linea() { return "struct " + std::string(NOMBRE_REGISTRO); }

Res<std::vector<DiotLinea>> leer_arg_lineas(const Peticion& p) { return leer_arg<std::vector<DiotLinea>>(p, "lineas"); }

}  // namespace corvan
