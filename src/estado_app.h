// The one application state: the connection to corvan.db behind a lock that poisons itself when
// a holder leaves by an exception, so no later command works on a half-written state.
#pragma once

#include <atomic>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <mutex>

#include "db.h"

namespace corvan {

inline constexpr const char* TEXTO_LOCK_ENVENENADO = "poisoned lock: another task failed inside";

class EstadoApp {
public:
    explicit EstadoApp(Db db) : db_(std::move(db)) {}

    class Guardia {
    public:
        Guardia(Guardia&& o) noexcept
            : estado_(o.estado_), lock_(std::move(o.lock_)), excepciones_(o.excepciones_) {
            o.estado_ = nullptr;
        }
        Guardia(const Guardia&) = delete;
        ~Guardia() {
            if (estado_ && lock_.owns_lock() && std::uncaught_exceptions() > excepciones_)
                estado_->envenenado_.store(true);
        }
        sqlite3* db() const { return estado_->db_.get(); }
        sqlite3* operator*() const { return db(); }
        // A statement prepared once for the connection and kept (commands that run on every
        // click should not prepare their statements each time). It comes reset, its parameters
        // cleared; the caller resets it when done so no read stays open.
        Res<Sentencia*> preparada(std::string_view sql) {
            auto& cache = estado_->preparadas_;
            auto it = cache.find(sql);
            if (it == cache.end()) {
                auto st = Sentencia::preparar(db(), sql);
                if (!st) return fallo(std::move(st.error()));
                it = cache.emplace(std::string(sql), std::move(*st)).first;
            } else {
                sqlite3_reset(it->second.get());
                sqlite3_clear_bindings(it->second.get());
            }
            return &it->second;
        }

    private:
        friend class EstadoApp;
        Guardia(EstadoApp* e, std::unique_lock<std::mutex> l)
            : estado_(e), lock_(std::move(l)), excepciones_(std::uncaught_exceptions()) {}
        EstadoApp* estado_;
        std::unique_lock<std::mutex> lock_;
        int excepciones_;
    };

    // Takes the `db` lock; fails with TEXTO_LOCK_ENVENENADO once a holder has failed inside.
    Res<Guardia> bloquear() {
        std::unique_lock<std::mutex> l(mutex_);
        if (envenenado_.load()) return fallo(TEXTO_LOCK_ENVENENADO);
        return Guardia(this, std::move(l));
    }

    bool envenenado() const { return envenenado_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> envenenado_{false};
    Db db_;
    // After the connection, so they are finalized before it closes.
    std::map<std::string, Sentencia, std::less<>> preparadas_;
};

}  // namespace corvan
