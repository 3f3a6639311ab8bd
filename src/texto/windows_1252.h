// Text received from outside in an unknown encoding: UTF-8 when it is valid UTF-8, otherwise
// windows-1252, the encoding in which the SAT publishes its open-data files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvan {

// Every byte is a character; the five bytes windows-1252 leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the C1 controls of the same number, so no input is ever refused.
std::string decodificar_windows_1252(std::string_view bytes);

// The bytes unchanged when they are valid UTF-8, their windows-1252 reading otherwise.
std::string texto_utf8_o_windows_1252(std::string bytes);

// Bytes that are UTF-8 but for a few stray ones: not valid UTF-8, yet holding more well-formed
// sequences of two to four bytes than bytes where none starts. The offset of the first stray
// byte; nothing for valid UTF-8 and for windows-1252 text, whose accented letters stand alone
// between ASCII bytes and almost never happen to form a sequence.
std::optional<std::size_t> byte_suelto_en_utf8(std::string_view bytes);

}  // namespace corvan
