// The running application as commands see it: its data directory, the registry of managed state
// and the asynchronous runtime. Shared by the desktop window and the command harness.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "estado_app.h"
#include "pool.h"

namespace corvan {

inline constexpr const char* IDENTIFICADOR_APP = "com.corvan.app";

// $XDG_DATA_HOME (or ~/.local/share) joined with the application identifier.
Res<std::filesystem::path> resolver_dir_datos();

// The database file inside the data directory; the export and the backup open it too.
inline constexpr const char* ARCHIVO_BASE = "corvan.db";

class Aplicacion {
public:
    Aplicacion() = default;

    Res<std::filesystem::path> dir_datos() const { return resolver_dir_datos(); }

    // The first state registered is kept; a later one is discarded.
    void registrar_estado(std::shared_ptr<EstadoApp> e) {
        std::lock_guard l(m_);
        if (!estado_) estado_ = std::move(e);
    }
    std::shared_ptr<EstadoApp> estado() const {
        std::lock_guard l(m_);
        return estado_;
    }

    // Created on first use.
    PoolTareas& pool() {
        std::call_once(pool_once_, [this] { pool_ = std::make_unique<PoolTareas>(); });
        return *pool_;
    }

private:
    mutable std::mutex m_;
    std::shared_ptr<EstadoApp> estado_;
    std::once_flag pool_once_;
    std::unique_ptr<PoolTareas> pool_;
};

}  // namespace corvan
