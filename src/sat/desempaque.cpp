#include "sat/desempaque.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "sat/archivo.h"
#include "sat/autenticacion.h"
#include "sat/zip.h"

namespace corvan::sat {

namespace {

Res<void> escribir_todo(int fd, std::string_view datos) {
    while (!datos.empty()) {
        const ssize_t n = ::write(fd, datos.data(), datos.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fallo(texto_error_os(errno));
        }
        datos.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Into a fresh temporary file next to the target, then renamed over it.
Res<void> escribir_archivo_seguro(int dir, const std::string& nombre, std::string_view contenido) {
    std::string temporal;
    int fd = -1;
    for (int intento = 0; fd < 0; ++intento) {
        temporal = ".corvan-" + uuid_v4() + ".tmp";
        fd = ::openat(dir, temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && (errno != EEXIST || intento > 8)) return fallo(texto_error_os(errno));
    }
    Descriptor archivo(fd);
    auto r = escribir_todo(fd, contenido);
    if (r && archivo.cerrar() != 0) r = fallo(texto_error_os(errno));
    if (r && ::renameat(dir, temporal.c_str(), dir, nombre.c_str()) != 0) r = fallo(texto_error_os(errno));
    if (!r) ::unlinkat(dir, temporal.c_str(), 0);
    return r;
}

}  // namespace

bool es_nombre_xml_escribible(std::string_view n) {
    return n.size() >= 4 && n.ends_with(".xml") && n.find_first_of(std::string_view("/\\:\0", 4)) == n.npos;
}

Res<std::uint32_t> desempacar_paquete(std::string_view zip, const std::string& destino_dir,
                                      std::uint64_t limite_total) {
    std::error_code ec;
    std::filesystem::create_directories(destino_dir, ec);
    if (ec) return fallo(texto_error_os(ec.value()));
    auto archivo = ArchivoZip::abrir(zip);
    if (!archivo) return fallo(archivo.error());
    Descriptor dir(::open(destino_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return fallo(texto_error_os(errno));
    std::uint64_t escritos = 0;
    for (std::size_t i = 0; i < archivo->size(); ++i) {
        if (auto r = archivo->abrir_entrada(i); !r) return fallo(r.error());
        const std::string& nombre = archivo->entradas()[i].nombre;
        if (!es_nombre_xml_escribible(nombre)) continue;
        // The declared size is what the entry decompresses to (leer checks it), so the limit is
        // judged before anything is decompressed.
        const std::uint64_t tam = archivo->entradas()[i].tam;
        if (tam > limite_total - escritos)
            return fallo("El paquete descomprimido pasa de " + std::to_string(limite_total) +
                         " bytes; se dejó de desempacar en " + nombre);
        escritos += tam;
        auto contenido = archivo->leer(i);
        if (!contenido) return fallo(contenido.error());
        if (auto r = escribir_archivo_seguro(dir.get(), nombre, *contenido); !r) return fallo(r.error());
    }
    return static_cast<std::uint32_t>(archivo->size());
}

}  // namespace corvan::sat
