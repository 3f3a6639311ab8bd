#include "sat/archivo.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvan::sat {

std::string texto_error_os(int numero) {
    const char* desc = ::strerrordesc_np(numero);
    std::string texto = desc ? desc : "Unknown error " + std::to_string(numero);
    return texto + " (os error " + std::to_string(numero) + ")";
}

Res<BytesSecretos> leer_archivo(const std::string& ruta) {
    if (ruta.find('\0') != std::string::npos) return fallo("file name contained an unexpected NUL byte");
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fallo(texto_error_os(errno));
    BytesSecretos datos;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) <= MAXIMO_ARCHIVO)
        datos.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t bloque[16384];
    for (;;) {
        const ssize_t n = ::read(fd, bloque, sizeof bloque);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            OPENSSL_cleanse(bloque, sizeof bloque);
            ::close(fd);
            return fallo(texto_error_os(e));
        }
        if (n == 0) break;
        if (datos.size() + static_cast<std::size_t>(n) > MAXIMO_ARCHIVO) {
            OPENSSL_cleanse(bloque, sizeof bloque);
            ::close(fd);
            return fallo(texto_error_os(EFBIG));
        }
        datos.insert(datos.end(), bloque, bloque + n);
    }
    OPENSSL_cleanse(bloque, sizeof bloque);
    ::close(fd);
    return datos;
}

}  // namespace corvan::sat
