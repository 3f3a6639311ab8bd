// Fetching one SAT black list from the open-data site and turning the answer into list text.
#pragma once

#include <cstdint>
#include <string>

#include "model/json.h"

namespace corvan::listas {

inline constexpr const char* AGENTE_LISTAS = "Mozilla/5.0 Corvan/1.0";

// The largest list file read or downloaded. The SAT's largest list is about 20 MB; the limit
// keeps a wrong file (or an endless answer) from taking the machine's memory.
inline constexpr std::uint64_t LIMITE_LISTA = std::uint64_t{512} << 20;

// LIMITE_LISTA, or for tests a smaller number of bytes in CORVAN_PRUEBA_LIMITE_LISTA.
std::uint64_t limite_lista();

// "El SAT respondió con un archivo de más de N bytes".
std::string texto_lista_excede(std::uint64_t limite);

// GET of `url` (120 s overall) and the list text of the answer, or the error text of the call;
// a body over `limite` bytes stops the transfer.
Res<std::string> descargar_texto_lista(const std::string& url, std::uint64_t limite);

// The list text of a 2xx answer's body: refuses a web page, opens a ZIP archive and takes its
// first .csv or .txt entry, reads anything else as text (see texto_de_lista).
Res<std::string> texto_de_respuesta(std::string cuerpo);

}  // namespace corvan::listas
