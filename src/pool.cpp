#include "pool.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace corvan {

PoolTareas::PoolTareas(unsigned hilos) {
    if (hilos == 0) hilos = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < hilos; ++i)
        hilos_.emplace_back([this](std::stop_token st) { trabajar(st); });
}

PoolTareas::~PoolTareas() {
    for (auto& h : hilos_) h.request_stop();
    cv_.notify_all();
}

void PoolTareas::lanzar(std::function<void()> tarea) {
    {
        std::lock_guard l(m_);
        cola_.push_back(std::move(tarea));
    }
    cv_.notify_one();
}

void PoolTareas::trabajar(std::stop_token st) {
    for (;;) {
        std::function<void()> tarea;
        {
            std::unique_lock l(m_);
            if (!cv_.wait(l, st, [this] { return !cola_.empty(); })) return;
            tarea = std::move(cola_.front());
            cola_.pop_front();
        }
        // A task answers its own call even when it throws (see the command wrappers); anything
        // that still escapes must not take the worker down.
        try {
            tarea();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[tarea] excepción no atendida: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "[tarea] excepción no atendida\n");
        }
    }
}

}  // namespace corvan
