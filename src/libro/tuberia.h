// Reading the rows and compressing the workbook each take a core: the rows are read, formatted
// and measured on the caller's thread while a second thread hands the cells to the workbook, in
// batches through a short queue, so an export costs little more than the writing alone. What the
// queue holds is bounded in bytes, not only in cells: a text goes in cut to what its cell can
// show, and a batch is sent once its texts fill a megabyte, so a few batches of descriptions of
// megabytes weigh no more than a few batches of short ones.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libro/destino.h"

namespace corvan::libro {

class Tuberia final : public Destino {
public:
    // Starts the thread that passes every cell on to `salida`, in order.
    explicit Tuberia(Destino& salida);
    // A pipe not finished is stopped and its thread joined.
    ~Tuberia() override;
    Tuberia(const Tuberia&) = delete;
    Tuberia& operator=(const Tuberia&) = delete;

    Res<void> texto(std::size_t hoja, std::uint32_t col, std::string_view v) override;
    Res<void> numero(std::size_t hoja, std::uint32_t col, double v) override;
    Res<void> fin_fila(std::size_t hoja) override;
    // Waits until every cell has been passed on; gives the first failure of the other side.
    Res<void> terminar();

private:
    enum class Tipo : std::uint8_t { texto, numero, fin_fila };
    struct Op {
        Tipo tipo;
        std::uint32_t hoja, col;
        double numero;
        std::size_t desde, largo;  // of a text, in the batch's characters
    };
    struct Lote {
        std::vector<Op> ops;
        std::string textos;
    };
    static constexpr std::size_t OPS_POR_LOTE = 8192;
    static constexpr std::size_t BYTES_POR_LOTE = std::size_t{1} << 20;
    static constexpr std::size_t LOTES_EN_COLA = 4;

    Res<void> agregar(const Op& op);
    Res<void> enviar();
    void consumir();

    Destino& salida_;
    Lote actual_;
    std::mutex m_;
    std::condition_variable hay_lote_, hay_lugar_;
    std::deque<Lote> cola_;
    std::vector<Lote> libres_;  // batches given back, their buffers kept
    bool fin_ = false;
    std::string error_;  // the other side's first failure
    std::jthread hilo_;
};

}  // namespace corvan::libro
