/*
 * Scans a directory for an entry whose name starts with renderD; a directory that is missing or
 * unreadable gives false, not an exception.
 */
#include "shell/aceleracion.h"

#include <string_view>
#include <system_error>

namespace corvan::shell {

bool hay_nodo_de_render(const std::filesystem::path& dir_dri) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir_dri, ec), fin; !ec && it != fin; it.increment(ec)) {
        if (std::string_view(it->path().filename().native()).starts_with("renderD")) return true;
    }
    return false;
}

}  // namespace corvan::shell
