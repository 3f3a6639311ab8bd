// Reading SAT answers: plain text searches for the attributes and elements each exchange needs,
// and the excerpts of answers that go into error texts and diagnostic lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvan::sat {

// The value of the first attribute written exactly as `nombre="..."` whose name stands whole
// (white space right before it), not as the tail of a longer name. Nothing is decoded or trimmed.
std::optional<std::string> buscar_atributo(std::string_view respuesta, std::string_view nombre);

// The content between the first `<nombre>` and the first `</nombre>` after it, as written. A
// prefixed element or one with attributes is not found.
std::optional<std::string_view> buscar_elemento(std::string_view respuesta, std::string_view nombre);

// Like buscar_elemento, but the content comes back without white space at either end.
std::optional<std::string> texto_entre_etiquetas(std::string_view respuesta, std::string_view nombre);

// At most `limite` bytes of the text, cut back to a character boundary.
std::string_view recortar_respuesta(std::string_view texto, std::size_t limite);

}  // namespace corvan::sat
