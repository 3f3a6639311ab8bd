#include "model/diot_linea.h"

#include "llamada.h"

namespace corvan {

namespace {

constexpr std::string_view NOMBRE_REGISTRO = "DiotLinea";

}  // namespace

// The key of each field is its member's own name, written once.
#define CORVAN_CAMPO(m) CampoDiot{#m, &DiotLinea::m}
const std::array<CampoDiot, NUM_CAMPOS_DIOT> CAMPOS_DIOT = {
    CORVAN_CAMPO(tipo_tercero),
    CORVAN_CAMPO(tipo_operacion),
    CORVAN_CAMPO(rfc_tercero),
    CORVAN_CAMPO(id_fiscal),
    CORVAN_CAMPO(nombre),
    CORVAN_CAMPO(pais),
    CORVAN_CAMPO(nacionalidad),
    CORVAN_CAMPO(num_cfdi),
    CORVAN_CAMPO(total_operaciones),
    CORVAN_CAMPO(base_16),
    CORVAN_CAMPO(base_16_rfn),
    CORVAN_CAMPO(base_16_rfs),
    CORVAN_CAMPO(base_16_import_tang),
    CORVAN_CAMPO(base_16_import_intang),
    CORVAN_CAMPO(devoluciones_rfn),
    CORVAN_CAMPO(devoluciones_rfs),
    CORVAN_CAMPO(devoluciones_16),
    CORVAN_CAMPO(base_0),
    CORVAN_CAMPO(base_exento),
    CORVAN_CAMPO(base_import_exento),
    CORVAN_CAMPO(base_no_objeto),
    CORVAN_CAMPO(base_no_objeto_sin_est),
    CORVAN_CAMPO(iva_acred_rfn),
    CORVAN_CAMPO(iva_acred_rfs),
    CORVAN_CAMPO(iva_acred_16),
    CORVAN_CAMPO(iva_acred_import_tang),
    CORVAN_CAMPO(iva_acred_import_intang),
    CORVAN_CAMPO(iva_prop_rfn),
    CORVAN_CAMPO(iva_prop_rfs),
    CORVAN_CAMPO(iva_prop_16),
    CORVAN_CAMPO(iva_prop_import_tang),
    CORVAN_CAMPO(iva_prop_import_intang),
    CORVAN_CAMPO(iva_noacred_prop_rfn),
    CORVAN_CAMPO(iva_noacred_prop_rfs),
    CORVAN_CAMPO(iva_noacred_prop_16),
    CORVAN_CAMPO(iva_noacred_prop_import_tang),
    CORVAN_CAMPO(iva_noacred_prop_import_intang),
    CORVAN_CAMPO(iva_noacred_req_rfn),
    CORVAN_CAMPO(iva_noacred_req_rfs),
    CORVAN_CAMPO(iva_noacred_req_16),
    CORVAN_CAMPO(iva_noacred_req_import_tang),
    CORVAN_CAMPO(iva_noacred_req_import_intang),
    CORVAN_CAMPO(iva_noacred_exento_rfn),
    CORVAN_CAMPO(iva_noacred_exento_rfs),
    CORVAN_CAMPO(iva_noacred_exento_16),
    CORVAN_CAMPO(iva_noacred_exento_import_tang),
    CORVAN_CAMPO(iva_noacred_exento_import_intang),
    CORVAN_CAMPO(iva_retenido),
    CORVAN_CAMPO(manifiesto),
    CORVAN_CAMPO(iva_16),
    CORVAN_CAMPO(iva_8),
    CORVAN_CAMPO(iva_0),
    CORVAN_CAMPO(iva_exento),
};
#undef CORVAN_CAMPO

void DiotLinea::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    for (const auto& c : CAMPOS_DIOT)
        std::visit([&](auto m) { campo(w, c.nombre, this->*m); }, c.miembro);
    w.cerrar_objeto();
}

Res<DiotLinea> DiotLinea::deserialize(const json& v) {
    DiotLinea r;
    std::vector<CampoLector> campos;
    campos.reserve(NUM_CAMPOS_DIOT);
    for (const auto& c : CAMPOS_DIOT)
        std::visit([&](auto m) { campos.push_back(campo_lector(c.nombre, r.*m)); }, c.miembro);
    if (auto e = leer_registro(v, NOMBRE_REGISTRO, campos)) return fallo(std::move(*e));
    return r;
}

const CampoDiot* campo_diot_por_clave(std::string_view clave) {
    for (const auto& c : CAMPOS_DIOT)
        if (c.nombre == clave) return &c;
    return nullptr;
}

std::string esperado_diot_linea() { return "struct " + std::string(NOMBRE_REGISTRO); }

Res<std::vector<DiotLinea>> leer_arg_lineas(const Peticion& p) { return leer_arg<std::vector<DiotLinea>>(p, "lineas"); }

}  // namespace corvan
