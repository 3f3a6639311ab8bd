/*
 * Turns an errno value into message text and loops over write until a buffer is used up.
 */
#include "shell/escritura.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace corvan::shell {

std::string error_os(const std::string& que, int err) {
    return que + ": " + std::strerror(err) + " (os error " + std::to_string(err) + ")";
}

bool escribir_todo(int fd, std::string_view datos) {
    while (!datos.empty()) {
        const ssize_t n = ::write(fd, datos.data(), datos.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only part: if 4096 of 10000 bytes go, 5904 remain.
        datos.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace corvan::shell
