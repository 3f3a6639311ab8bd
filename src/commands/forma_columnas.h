// The compact form in which a long list travels to the page: its fields column by column, and
// the texts that repeat from row to row (RFCs, names, kinds, currencies...) written once in
// `textos` and named by their place there:
//   {"filas":N,"textos":[...],"columnas":{"uuid":[...],"tipo":[0,1,...],...}}
// Tens of thousands of rows then make a third of the text, which the page also parses in a third
// of the time, as arrays rather than as one object per row.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db.h"
#include "llamada.h"

namespace corvan {

enum class ClaseColumna { texto, compartido, numero };

struct ColumnaLista {
    const char* nombre;
    ClaseColumna clase;
    bool opcional;  // a NULL is written as null
};

// The `forma` argument of a list command: true for "columnas", false for "filas" or none.
Res<bool> pide_columnas(const Peticion& p);

class ListaEnColumnas {
public:
    explicit ListaEnColumnas(std::span<const ColumnaLista> columnas);
    // Takes the statement's current row, its columns 0.. in the order of the list's columns.
    Res<void> agregar(Sentencia& s);
    // The whole reply; the list is spent.
    TextoJson terminar();

private:
    std::size_t indice_texto(std::string_view s);

    std::span<const ColumnaLista> columnas_;
    std::vector<std::string> valores_;
    std::unordered_map<std::string, std::size_t> indices_;
    std::string textos_;
    std::size_t filas_ = 0;
};

}  // namespace corvan
