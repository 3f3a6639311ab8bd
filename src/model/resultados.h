// Result records written once and never read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/json.h"

namespace corvan {

struct FielInfo {
    std::string rfc;
    std::optional<std::string> rfc_representante;
    std::string nombre;
    std::string tipo;  // "Moral" | "Física"
    bool vigente = false;
    std::string fecha_vencimiento;  // RFC 2822
    void serialize(EscritorJson& w) const;
};

struct TokenSat {
    std::string token;
    std::string expira;
    void serialize(EscritorJson& w) const;
};

struct SolicitudResult {
    std::string id_solicitud;
    std::string estado;
    std::string mensaje;
    void serialize(EscritorJson& w) const;
};

struct VerificacionResult {
    std::string id_solicitud;
    std::string estado;
    std::string cod_estado_sol;
    std::string mensaje;
    std::uint32_t numero_cfdis = 0;
    std::uint32_t total_paquetes = 0;
    std::vector<std::string> paquetes;
    std::string sat_raw;
    void serialize(EscritorJson& w) const;
};

struct PaqueteResult {
    std::string id_paquete;
    std::uint32_t xmls_count = 0;
    std::uint64_t bytes = 0;
    void serialize(EscritorJson& w) const;
};

struct AppInfo {
    std::string db_path;
    std::uint64_t db_size_kb = 0;
    std::uint32_t total_cfdis = 0;
    std::uint32_t total_nomina = 0;
    std::uint32_t total_listas = 0;
    void serialize(EscritorJson& w) const;
};

// One row of solicitud_descarga.
struct SolicitudDescarga {
    std::string id;
    std::string rfc;
    std::string tipo;
    std::string fecha_inicio;
    std::string fecha_fin;
    std::string estado;
    std::uint32_t total_paquetes = 0;
    std::uint32_t paquetes_descargados = 0;
    std::uint32_t xmls_procesados = 0;
    std::string destino_dir;
    std::string created_at;
    void serialize(EscritorJson& w) const;
};

}  // namespace corvan
