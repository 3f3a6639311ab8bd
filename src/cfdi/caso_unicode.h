// Full Unicode case mapping, the same on every machine: the C library's and GLib's follow the
// process locale (a Turkish locale turns "IdDocumento" into "ıddocumento").
#pragma once

#include <string>
#include <string_view>

namespace corvan {

// Appends the lower-cased text to `out`. The context rule of the final sigma is not applied:
// lower-cased names are only compared with ASCII names, where it cannot matter.
void a_minusculas(std::string_view texto, std::string& out);
// Appends the upper-cased text to `out` (ß becomes SS, as Unicode's full mapping says).
void a_mayusculas(std::string_view texto, std::string& out);

inline std::string minusculas(std::string_view t) { std::string o; a_minusculas(t, o); return o; }
inline std::string mayusculas(std::string_view t) { std::string o; a_mayusculas(t, o); return o; }

}  // namespace corvan
