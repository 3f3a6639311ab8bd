/*
 * Moves cells from the thread that produces them to a second thread that writes them to another
 * Destino. Each call adds a small record to a batch that only the caller touches. A full batch
 * goes into a bounded queue under the mutex, the consumer replays it in order, and its buffers
 * come back for reuse. A failure on the consumer's side reaches the caller at a later send or in
 * terminar, which is called once, after the last cell.
 */
#include "libro/tuberia.h"

#include "libro/texto_libro.h"

namespace corvan::libro {

Tuberia::Tuberia(Destino& salida) : salida_(salida) {
    actual_.ops.reserve(OPS_POR_LOTE);
    hilo_ = std::jthread([this] { consumir(); });
}

Tuberia::~Tuberia() {
    {
        std::lock_guard l(m_);
        fin_ = true;
        // Any error text makes the consumer leave without writing the batches still queued. hilo_
        // is declared last, so it is destroyed and joined first, while the mutex and the queue
        // still exist.
        if (error_.empty()) error_ = "interrumpido";
    }
    hay_lote_.notify_all();
    hay_lugar_.notify_all();
}

Res<void> Tuberia::texto(std::size_t hoja, std::uint32_t col, std::string_view v) {
    // The writer makes the same cell of the part as of the whole.
    v = suficiente_para_celda(v);
    // An offset, not a view, because a later append may move the buffer.
    const std::size_t desde = actual_.textos.size();
    actual_.textos.append(v);
    return agregar(Op{Tipo::texto, static_cast<std::uint32_t>(hoja), col, 0, desde, v.size()});
}

Res<void> Tuberia::numero(std::size_t hoja, std::uint32_t col, double v) {
    return agregar(Op{Tipo::numero, static_cast<std::uint32_t>(hoja), col, v, 0, 0});
}

Res<void> Tuberia::fin_fila(std::size_t hoja) {
    return agregar(Op{Tipo::fin_fila, static_cast<std::uint32_t>(hoja), 0, 0, 0, 0});
}

Res<void> Tuberia::agregar(const Op& op) {
    actual_.ops.push_back(op);
    if (actual_.ops.size() < OPS_POR_LOTE && actual_.textos.size() < BYTES_POR_LOTE) return {};
    return enviar();
}

Res<void> Tuberia::enviar() {
    std::unique_lock l(m_);
    // The error also ends the wait: once the consumer has stopped, nothing would make room again.
    hay_lugar_.wait(l, [this] { return cola_.size() < LOTES_EN_COLA || !error_.empty(); });
    if (!error_.empty()) return fallo(error_);
    cola_.push_back(std::move(actual_));
    if (!libres_.empty()) {
        actual_ = std::move(libres_.back());
        libres_.pop_back();
    } else {
        actual_ = Lote{};
        actual_.ops.reserve(OPS_POR_LOTE);
    }
    actual_.ops.clear();
    actual_.textos.clear();
    l.unlock();
    hay_lote_.notify_one();
    return {};
}

Res<void> Tuberia::terminar() {
    if (!actual_.ops.empty())
        if (auto r = enviar(); !r) return r;
    {
        std::lock_guard l(m_);
        fin_ = true;
    }
    hay_lote_.notify_one();
    hilo_.join();
    // Read without the lock, as the joined thread was the only other one using it.
    if (!error_.empty()) return fallo(error_);
    return {};
}

void Tuberia::consumir() {
    for (;;) {
        Lote lote;
        {
            std::unique_lock l(m_);
            hay_lote_.wait(l, [this] { return !cola_.empty() || fin_; });
            // After fin_ the queue is still drained; only an error abandons it.
            if (cola_.empty() || !error_.empty()) return;
            lote = std::move(cola_.front());
            cola_.pop_front();
        }
        hay_lugar_.notify_one();
        Res<void> r;
        for (const Op& op : lote.ops) {
            switch (op.tipo) {
                case Tipo::texto:
                    // This view lies in the batch's buffer, which a later batch will overwrite.
                    r = salida_.texto(op.hoja, op.col, std::string_view(lote.textos).substr(op.desde, op.largo));
                    break;
                case Tipo::numero:
                    r = salida_.numero(op.hoja, op.col, op.numero);
                    break;
                case Tipo::fin_fila:
                    r = salida_.fin_fila(op.hoja);
                    break;
            }
            if (!r) break;
        }
        std::lock_guard l(m_);
        if (!r) {
            error_ = r.error();
            hay_lugar_.notify_all();
            return;
        }
        libres_.push_back(std::move(lote));
    }
}

}  // namespace corvan::libro
