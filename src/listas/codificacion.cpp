/*
 * Turns a list's bytes into text, or into an error naming the line of the first byte that breaks
 * its UTF-8.
 */
#include "listas/codificacion.h"

#include <cstdio>
#include <string_view>

#include "listas/lector_lista.h"
#include "texto/windows_1252.h"

namespace corvan::listas {

std::string texto_byte_suelto(std::size_t linea, unsigned char byte) {
    char hex[8];
    // Four characters and the terminator, as in 0xD1, fit in the buffer.
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    return "La línea " + std::to_string(linea) + " de la lista tiene un byte (" + hex +
           ") que no es UTF-8, aunque el resto del archivo está en UTF-8; no se importó nada y la lista guardada "
           "sigue igual";
}

Res<std::string> texto_de_lista(std::string bytes) {
    if (const auto p = byte_suelto_en_utf8(bytes))
        return fallo(texto_byte_suelto(contar_fines_de_linea(std::string_view(bytes).substr(0, *p)) + 1,
                                       static_cast<unsigned char>(bytes[*p])));
    return texto_utf8_o_windows_1252(std::move(bytes));
}

}  // namespace corvan::listas
