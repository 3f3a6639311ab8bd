// A source that hands out a text in memory a few bytes at a time, so a streaming reading meets
// every way a token can be cut between two reads (tests, fuzzing and benchmarks).
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "cfdi/lector_xml.h"

namespace corvan::xml {

class FuenteMemoria : public FuenteXml {
public:
    FuenteMemoria(std::string_view texto, std::size_t trozo) : t_(texto), trozo_(trozo == 0 ? 1 : trozo) {}
    std::size_t leer(char* destino, std::size_t n) override {
        const std::size_t k = std::min({n, trozo_, t_.size()});
        if (k > 0) std::memcpy(destino, t_.data(), k);
        t_.remove_prefix(k);
        return k;
    }

private:
    std::string_view t_;
    std::size_t trozo_;
};

}  // namespace corvan::xml
