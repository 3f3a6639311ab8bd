#pragma once

namespace corvan {
// Every table and index, each created only when missing; run at every start.
extern const char* const ESQUEMA_SQL;
extern const char* const MIGRACION_DESTINO_DIR;
extern const char* const LIMPIEZA_SOLICITUDES_VIEJAS;
}  // namespace corvan
