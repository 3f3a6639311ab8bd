// One DIOT line: a third party, its DIOT codes and its amounts in whole pesos. Built by
// obtener_diot, sent to the page, and read back unchanged by generar_txt_diot.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/json.h"

namespace corvan {

struct Peticion;

struct DiotLinea {
    std::string tipo_tercero;
    std::string tipo_operacion;
    std::string rfc_tercero;
    std::string id_fiscal;
    std::string nombre;
    std::string pais;
    std::string nacionalidad;
    std::uint32_t num_cfdi = 0;
    std::int64_t total_operaciones = 0;
    std::int64_t base_16 = 0;
    std::int64_t base_16_rfn = 0;
    std::int64_t base_16_rfs = 0;
    std::int64_t base_16_import_tang = 0;
    std::int64_t base_16_import_intang = 0;
    std::int64_t devoluciones_rfn = 0;
    std::int64_t devoluciones_rfs = 0;
    std::int64_t devoluciones_16 = 0;
    std::int64_t base_0 = 0;
    std::int64_t base_exento = 0;
    std::int64_t base_import_exento = 0;
    std::int64_t base_no_objeto = 0;
    std::int64_t base_no_objeto_sin_est = 0;
    std::int64_t iva_acred_rfn = 0;
    std::int64_t iva_acred_rfs = 0;
    std::int64_t iva_acred_16 = 0;
    std::int64_t iva_acred_import_tang = 0;
    std::int64_t iva_acred_import_intang = 0;
    std::int64_t iva_prop_rfn = 0;
    std::int64_t iva_prop_rfs = 0;
    std::int64_t iva_prop_16 = 0;
    std::int64_t iva_prop_import_tang = 0;
    std::int64_t iva_prop_import_intang = 0;
    std::int64_t iva_noacred_prop_rfn = 0;
    std::int64_t iva_noacred_prop_rfs = 0;
    std::int64_t iva_noacred_prop_16 = 0;
    std::int64_t iva_noacred_prop_import_tang = 0;
    std::int64_t iva_noacred_prop_import_intang = 0;
    std::int64_t iva_noacred_req_rfn = 0;
    std::int64_t iva_noacred_req_rfs = 0;
    std::int64_t iva_noacred_req_16 = 0;
    std::int64_t iva_noacred_req_import_tang = 0;
    std::int64_t iva_noacred_req_import_intang = 0;
    std::int64_t iva_noacred_exento_rfn = 0;
    std::int64_t iva_noacred_exento_rfs = 0;
    std::int64_t iva_noacred_exento_16 = 0;
    std::int64_t iva_noacred_exento_import_tang = 0;
    std::int64_t iva_noacred_exento_import_intang = 0;
    std::int64_t iva_retenido = 0;
    std::string manifiesto;
    std::int64_t iva_16 = 0;
    std::int64_t iva_8 = 0;
    std::int64_t iva_0 = 0;
    std::int64_t iva_exento = 0;

    void serialize(EscritorJson& w) const;
    static Res<DiotLinea> deserialize(const json& v);
    bool operator==(const DiotLinea&) const = default;
};

// The record's fields in declared order: the one table behind the writer, the reader and the
// lookup by key, so the three can never disagree on a name or a place.
using MiembroDiot = std::variant<std::string DiotLinea::*, std::uint32_t DiotLinea::*, std::int64_t DiotLinea::*>;
struct CampoDiot {
    std::string_view nombre;
    MiembroDiot miembro;
};
inline constexpr std::size_t NUM_CAMPOS_DIOT = 53;
extern const std::array<CampoDiot, NUM_CAMPOS_DIOT> CAMPOS_DIOT;

// The field named exactly by a JSON key (whole and case-sensitive), or null.
const CampoDiot* campo_diot_por_clave(std::string_view clave);

// How the reader's error texts name what they expected: "struct DiotLinea".
std::string esperado_diot_linea();

// The `lineas` argument of generar_txt_diot, or the call's complete argument error.
Res<std::vector<DiotLinea>> leer_arg_lineas(const Peticion& p);

}  // namespace corvan
