// Result records written once and never read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/json.h"

namespace corvan {

// Certificate details for display. The member list in campos() and the calls in serialize are two
// separate lists, so a member added to one does not appear in the other by itself.
struct FielInfo {
    std::string rfc;
    // Empty optional and empty text are different states: the first says there is no
    // representative's RFC at all.
    std::optional<std::string> rfc_representante;
    std::string nombre;
    std::string tipo;  // "Moral" | "Física"
    // Starts false, so a record that nobody filled in does not pass for a certificate in force.
    bool vigente = false;
    std::string fecha_vencimiento;  // RFC 2822
    static constexpr std::string_view NOMBRE = "FielInfo";
    static constexpr auto campos() {
        using Tabla = FielInfo;
        // Built at compile time from the members' names; the tuple's order is the order written
        // here, not that of the declarations, though the two agree.
        return std::tuple{
            CORVAN_CAMPO(rfc), CORVAN_CAMPO(rfc_representante), CORVAN_CAMPO(nombre), CORVAN_CAMPO(tipo),
            CORVAN_CAMPO(vigente), CORVAN_CAMPO(fecha_vencimiento)};
    }
};

// The token travels in plain text in this record and in its JSON, so both need the care given to
// the token itself.
struct TokenSat {
    std::string token;
    std::string expira;
    static constexpr std::string_view NOMBRE = "TokenSat";
    static constexpr auto campos() {
        using Tabla = TokenSat;
        return std::tuple{
            CORVAN_CAMPO(token), CORVAN_CAMPO(expira)};
    }
};

// Three plain texts that start empty; nothing in the record tells an unset field from one set to
// an empty text.
struct SolicitudResult {
    std::string id_solicitud;
    std::string estado;
    std::string mensaje;
    static constexpr std::string_view NOMBRE = "SolicitudResult";
    static constexpr auto campos() {
        using Tabla = SolicitudResult;
        return std::tuple{
            CORVAN_CAMPO(id_solicitud), CORVAN_CAMPO(estado), CORVAN_CAMPO(mensaje)};
    }
};

struct VerificacionResult {
    std::string id_solicitud;
    std::string estado;
    // Kept as text, so a code with leading zeros would keep them.
    std::string cod_estado_sol;
    std::string mensaje;
    std::uint32_t numero_cfdis = 0;
    // Stored apart from paquetes: nothing ties this number to the size of the list, and whoever
    // fills the record must set both.
    std::uint32_t total_paquetes = 0;
    std::vector<std::string> paquetes;
    std::string sat_raw;
    static constexpr std::string_view NOMBRE = "VerificacionResult";
    static constexpr auto campos() {
        using Tabla = VerificacionResult;
        return std::tuple{
            CORVAN_CAMPO(id_solicitud), CORVAN_CAMPO(estado), CORVAN_CAMPO(cod_estado_sol),
            CORVAN_CAMPO(mensaje), CORVAN_CAMPO(numero_cfdis), CORVAN_CAMPO(total_paquetes),
            CORVAN_CAMPO(paquetes), CORVAN_CAMPO(sat_raw)};
    }
};

struct PaqueteResult {
    std::string id_paquete;
    std::uint32_t xmls_count = 0;
    // 64 bits wide, so a size past 4 GiB still fits, unlike the 32-bit count above.
    std::uint64_t bytes = 0;
    // XML entries that could not be written, each "\"name\": reason"; the rest of the package was.
    std::vector<std::string> omitidos;
    static constexpr std::string_view NOMBRE = "PaqueteResult";
    static constexpr auto campos() {
        using Tabla = PaqueteResult;
        return std::tuple{
            CORVAN_CAMPO(id_paquete), CORVAN_CAMPO(xmls_count), CORVAN_CAMPO(bytes), CORVAN_CAMPO(omitidos)};
    }
};

struct AppInfo {
    std::string db_path;
    // In KB, not bytes: whoever fills it converts first.
    std::uint64_t db_size_kb = 0;
    std::uint32_t total_cfdis = 0;
    std::uint32_t total_nomina = 0;
    std::uint32_t total_listas = 0;
    static constexpr std::string_view NOMBRE = "AppInfo";
    static constexpr auto campos() {
        using Tabla = AppInfo;
        return std::tuple{
            CORVAN_CAMPO(db_path), CORVAN_CAMPO(db_size_kb), CORVAN_CAMPO(total_cfdis),
            CORVAN_CAMPO(total_nomina), CORVAN_CAMPO(total_listas)};
    }
};

// One row of solicitud_descarga.
struct SolicitudDescarga {
    std::string id;
    std::string rfc;
    std::string tipo;
    // Both ends of the range are plain text; the record neither parses them nor checks their
    // order.
    std::string fecha_inicio;
    std::string fecha_fin;
    std::string estado;
    // The three counters start at 0 and are independent: the type does not keep
    // paquetes_descargados within total_paquetes.
    std::uint32_t total_paquetes = 0;
    std::uint32_t paquetes_descargados = 0;
    std::uint32_t xmls_procesados = 0;
    std::string destino_dir;
    std::string created_at;
    static constexpr std::string_view NOMBRE = "SolicitudDescarga";
    static constexpr auto campos() {
        using Tabla = SolicitudDescarga;
        return std::tuple{
            CORVAN_CAMPO(id), CORVAN_CAMPO(rfc), CORVAN_CAMPO(tipo), CORVAN_CAMPO(fecha_inicio),
            CORVAN_CAMPO(fecha_fin), CORVAN_CAMPO(estado), CORVAN_CAMPO(total_paquetes),
            CORVAN_CAMPO(paquetes_descargados), CORVAN_CAMPO(xmls_procesados), CORVAN_CAMPO(destino_dir),
            CORVAN_CAMPO(created_at)};
    }
};

}  // namespace corvan
