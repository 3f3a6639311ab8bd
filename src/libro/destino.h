// Where the rows of a workbook go, cell by cell: a pass that measures them, the sheets that
// write them, or a hand-off between the two threads of an export.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "libro/escritor_libro.h"
#include "libro/formato_celdas.h"
#include "model/json.h"

namespace corvan::libro {

class Destino {
public:
    virtual ~Destino() = default;
    virtual Res<void> texto(std::size_t hoja, std::uint32_t col, std::string_view v) = 0;
    virtual Res<void> numero(std::size_t hoja, std::uint32_t col, double v) = 0;
    virtual Res<void> fin_fila(std::size_t hoja) = 0;
};

// Counts each sheet's rows and keeps each column's longest value, as the widths need.
class Medidor final : public Destino {
public:
    struct Medida {
        std::uint64_t filas = 0;
        std::vector<std::size_t> largos;
    };
    explicit Medidor(std::size_t hojas) : hojas_(hojas) {}
    Res<void> texto(std::size_t hoja, std::uint32_t col, std::string_view v) override {
        medir(hoja, col, largo_utf16(v));
        return {};
    }
    Res<void> numero(std::size_t hoja, std::uint32_t col, double v) override {
        medir(hoja, col, numero_como_texto(v).size());
        return {};
    }
    Res<void> fin_fila(std::size_t hoja) override {
        ++hojas_[hoja].filas;
        return {};
    }
    const Medida& hoja(std::size_t i) const { return hojas_[i]; }

private:
    void medir(std::size_t hoja, std::uint32_t col, std::size_t largo) {
        auto& l = hojas_[hoja].largos;
        if (l.size() <= col) l.resize(col + 1, 0);
        if (largo > l[col]) l[col] = largo;
    }
    std::vector<Medida> hojas_;
};

// Writes the cells into the sheets; a sheet's header goes first, with its first row, so a sheet
// without rows stays without cells.
class Escritor final : public Destino {
public:
    explicit Escritor(std::vector<Hoja*> hojas) : hojas_(std::move(hojas)) {}
    Res<void> texto(std::size_t hoja, std::uint32_t col, std::string_view v) override {
        if (auto r = antes(hoja); !r) return r;
        return hojas_[hoja]->texto(static_cast<std::uint16_t>(col), v);
    }
    Res<void> numero(std::size_t hoja, std::uint32_t col, double v) override {
        if (auto r = antes(hoja); !r) return r;
        return hojas_[hoja]->numero(static_cast<std::uint16_t>(col), v);
    }
    Res<void> fin_fila(std::size_t hoja) override {
        hojas_[hoja]->siguiente_fila();
        return {};
    }

private:
    Res<void> antes(std::size_t hoja) {
        if (hojas_[hoja]->fila() > 0) return {};
        return hojas_[hoja]->encabezado();
    }
    std::vector<Hoja*> hojas_;
};

// The cells measured on this side and written on the other.
class MedirYPasar final : public Destino {
public:
    MedirYPasar(Medidor& m, Destino& d) : m_(m), d_(d) {}
    Res<void> texto(std::size_t hoja, std::uint32_t col, std::string_view v) override {
        m_.texto(hoja, col, v);
        return d_.texto(hoja, col, v);
    }
    Res<void> numero(std::size_t hoja, std::uint32_t col, double v) override {
        m_.numero(hoja, col, v);
        return d_.numero(hoja, col, v);
    }
    Res<void> fin_fila(std::size_t hoja) override {
        m_.fin_fila(hoja);
        return d_.fin_fila(hoja);
    }

private:
    Medidor& m_;
    Destino& d_;
};

}  // namespace corvan::libro
