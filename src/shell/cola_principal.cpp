/*
 * Collects jobs under a mutex and runs them in batches from a GLib idle source, scheduling one
 * only when none is pending.
 */
#include "shell/cola_principal.h"

#include <glib.h>

namespace corvan::shell {

void ColaPrincipal::encolar(std::function<void()> trabajo) {
    std::lock_guard l(m_);
    cola_.push_back(std::move(trabajo));
    if (!programada_) {
        programada_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, reinterpret_cast<GSourceFunc>(&ColaPrincipal::drenar), this, nullptr);
    }
}

int ColaPrincipal::drenar(void* p) {
    auto* yo = static_cast<ColaPrincipal*>(p);
    std::deque<std::function<void()>> lote;
    {
        std::lock_guard l(yo->m_);
        lote.swap(yo->cola_);
        yo->programada_ = false;
    }
    // The lock is released by now, so a job may itself call encolar.
    for (auto& t : lote) t();
    return G_SOURCE_REMOVE;
}

}  // namespace corvan::shell
