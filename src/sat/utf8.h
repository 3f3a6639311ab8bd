// Bytes from outside (SAT answers, ZIP entry names) as UTF-8 text that never fails: each
// invalid sequence becomes U+FFFD, by the "maximal subpart" rule of the Unicode standard.
#pragma once

#include <string>
#include <string_view>

namespace corvan::sat {

std::string texto_utf8_con_reemplazo(std::string_view bytes);
// The same, keeping the buffer itself when the bytes are already valid UTF-8 (the usual case).
std::string texto_utf8_con_reemplazo(std::string&& bytes);

}  // namespace corvan::sat
