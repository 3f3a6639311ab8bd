// The setup step shared by the desktop window and the command harness: data directory, database,
// schema, migration, clean-up and the registration of EstadoApp.
#pragma once

#include <string>

#include "aplicacion.h"

namespace corvan {

// A start-up failure that ends the process: the full message for the standard error stream.
struct FalloArranque {
    std::string mensaje;
};

// Opens (or creates) corvan.db in `dir` with the schema, migration and clean-up applied.
std::expected<Db, FalloArranque> abrir_base(const std::filesystem::path& dir);

// Runs the whole setup step on `app`; on success EstadoApp is registered.
std::expected<void, FalloArranque> setup_hook(Aplicacion& app);

}  // namespace corvan
