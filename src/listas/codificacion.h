// How the bytes of a black list, chosen by the user or downloaded, become its text.
#pragma once

#include <cstddef>
#include <string>

#include "model/json.h"

namespace corvan::listas {

// The text of a list's bytes: UTF-8 as it stands, windows-1252 (the encoding the SAT publishes
// in) read as such. Bytes that are UTF-8 but for a few stray ones are refused with
// texto_byte_suelto, naming the line of the first: read as windows-1252, every accented letter
// of the file would change (an RFC with Ñ would stop the reading far from the byte to mend), and
// read as UTF-8 the stray byte would stand for a character nobody wrote.
Res<std::string> texto_de_lista(std::string bytes);

// The text of a list whose line `linea` (from 1, counted as an editor does) holds `byte`, a byte
// that is not UTF-8 in a file that otherwise is.
std::string texto_byte_suelto(std::size_t linea, unsigned char byte);

}  // namespace corvan::listas
