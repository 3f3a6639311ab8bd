#include "sat/archivo.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ruta.h"

namespace corvan::sat {

std::string texto_error_os(int numero) {
    const char* desc = ::strerrordesc_np(numero);
    std::string texto = desc ? desc : "Unknown error " + std::to_string(numero);
    return texto + " (os error " + std::to_string(numero) + ")";
}

std::string texto_error_lectura(int numero) { return numero == 0 ? TEXTO_NO_ES_ARCHIVO : texto_error_os(numero); }

std::expected<Descriptor, int> abrir_para_leer(const std::string& ruta) {
    // A path that holds a NUL would name a shorter path to the system (callers refuse it first
    // with their own text).
    if (ruta_con_nulo(ruta)) return std::unexpected(EINVAL);
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one for ever. Regular
    // files read the same either way.
    Descriptor fd(::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        const int e = errno;
        // A socket (or a device with no driver) cannot even be opened: still not a file.
        struct stat st {};
        if (e == ENXIO && ::stat(ruta.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return std::unexpected(0);
        return std::unexpected(e);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::unexpected(0);
    return fd;
}

namespace {

// Reads the whole file into `datos` (any byte container); `limite` bytes at most.
template <class Buffer>
Res<void> leer_todo(const std::string& ruta, Buffer& datos, std::uint64_t limite, const std::string& texto_limite) {
    if (ruta_con_nulo(ruta)) return fallo(TEXTO_RUTA_CON_NULO);
    auto fd = abrir_para_leer(ruta);
    if (!fd) return fallo(texto_error_lectura(fd.error()));
    struct stat st {};
    if (::fstat(fd->get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        if (static_cast<std::uint64_t>(st.st_size) > limite) return fallo(texto_limite);
        datos.reserve(static_cast<std::size_t>(st.st_size));
    }
    unsigned char bloque[65536];
    Res<void> r;
    for (;;) {
        const ssize_t n = ::read(fd->get(), bloque, sizeof bloque);
        if (n < 0) {
            if (errno == EINTR) continue;
            r = fallo(texto_error_os(errno));
            break;
        }
        if (n == 0) break;
        if (datos.size() + static_cast<std::uint64_t>(n) > limite) {
            r = fallo(texto_limite);
            break;
        }
        datos.insert(datos.end(), bloque, bloque + n);
    }
    OPENSSL_cleanse(bloque, sizeof bloque);
    return r;
}

}  // namespace

Res<BytesSecretos> leer_archivo(const std::string& ruta) {
    BytesSecretos datos;
    if (auto r = leer_todo(ruta, datos, MAXIMO_ARCHIVO, texto_error_os(EFBIG)); !r) return fallo(r.error());
    return datos;
}

Res<std::string> leer_archivo_texto(const std::string& ruta, std::uint64_t limite, const std::string& texto_limite) {
    std::string datos;
    if (auto r = leer_todo(ruta, datos, limite, texto_limite); !r) return fallo(r.error());
    return datos;
}

}  // namespace corvan::sat
