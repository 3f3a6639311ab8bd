// Where the rows of a workbook go, cell by cell: a pass that measures them, the sheets that
// write them, or a hand-off between the two threads of an export.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/json.h"

namespace corvan::libro {

class Destino {
public:
    virtual ~Destino() = default;
    virtual Res<void> texto(std::size_t hoja, std::uint32_t col, std::string_view v) = 0;
    virtual Res<void> numero(std::size_t hoja, std::uint32_t col, double v) = 0;
    virtual Res<void> fin_fila(std::size_t hoja) = 0;
};

}  // namespace corvan::libro
