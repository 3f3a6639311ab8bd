#include "sat/desempaque.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "archivo_temporal.h"
#include "cfdi/leer_cfdi_archivo.h"
#include "sat/archivo.h"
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

// A name the file system cannot hold, told apart from every other failure: that entry is skipped
// and the rest of the package goes on.
struct NombreImposible {
    std::string motivo;
};

// Entry i into a fresh temporary file in the folder, a block at a time, then renamed over its
// name. The temporary has no name while the file system allows it, so a kill leaves nothing; else
// it is locked while written, so the next download into the folder knows a dead one's partial
// from a live one's. The outer error ends the unpacking; the inner one skips the entry.
Res<std::optional<NombreImposible>> escribir_entrada(const std::string& carpeta, const ArchivoZip& zip, std::size_t i,
                                                     const std::string& nombre) {
    auto temporal = ArchivoTemporal::crear(carpeta, 0644, true);
    if (!temporal) return fallo(texto_error_os(temporal.error()));
    const int fd = temporal->fd();
    auto r = zip.leer_hacia(i, [fd](std::string_view bloque) { return escribir_todo(fd, bloque); },
                            LIMITE_ARCHIVO_CFDI);
    if (!r) return fallo(r.error());
    if (auto puesto = temporal->poner_como(nombre); !puesto) {
        if (puesto.error() == ENAMETOOLONG) return std::optional(NombreImposible{texto_error_os(puesto.error())});
        return fallo(texto_error_os(puesto.error()));
    }
    return std::optional<NombreImposible>();
}

std::string citar(const std::string& nombre) { return "\"" + nombre + "\""; }

}  // namespace

bool es_nombre_xml_escribible(std::string_view n) {
    return n.size() >= 4 && n.ends_with(".xml") && n.find_first_of(std::string_view("/\\:\0", 4)) == n.npos;
}

Res<Desempaque> desempacar_paquete(std::string_view zip, const std::string& destino_dir, std::uint64_t limite_total) {
    std::error_code ec;
    std::filesystem::create_directories(destino_dir, ec);
    if (ec) return fallo(texto_error_os(ec.value()));
    auto archivo = ArchivoZip::abrir(zip);
    if (!archivo) return fallo(archivo.error());
    Descriptor dir(::open(destino_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return fallo(texto_error_os(errno));
    // What a download killed on its way left in this folder (a partial of tens of MB).
    limpiar_restos(destino_dir);
    const long maximo_nombre = ::fpathconf(dir.get(), _PC_NAME_MAX);
    const std::uint64_t largo_maximo = maximo_nombre > 0 ? static_cast<std::uint64_t>(maximo_nombre) : 255;
    Desempaque hecho;
    std::uint64_t escritos = 0;
    for (std::size_t i = 0; i < archivo->size(); ++i) {
        const EntradaZip& e = archivo->entradas()[i];
        const std::string& nombre = e.nombre;
        // What is skipped by its name is never opened: a readme in a method we lack, or the
        // encrypted resource fork a Mac leaves beside each file, is none of our business.
        if (!es_nombre_xml_escribible(nombre)) continue;
        if (nombre.size() > largo_maximo) {
            hecho.omitidos.push_back(citar(nombre) + ": el nombre pasa de " + std::to_string(largo_maximo) +
                                     " bytes, más de lo que admite el sistema de archivos");
            continue;
        }
        // An XML we would write but cannot read ends the package, before any temporary is made.
        if (auto r = archivo->abrir_entrada(i); !r) return fallo(r.error());
        // The declared size is what the entry decompresses to (the reader checks it and stops at
        // it), so every bound is judged before anything is decompressed.
        if (e.tam > LIMITE_ARCHIVO_CFDI)
            return fallo("ZIP: la entrada " + citar(nombre) + " excede el límite de " +
                         std::to_string(LIMITE_ARCHIVO_CFDI) + " bytes de un CFDI");
        if (e.tam > RAZON_MAXIMA_COMPRESION * e.tam_comprimido)
            return fallo("ZIP: la entrada " + citar(nombre) + " se expande más de " +
                         std::to_string(RAZON_MAXIMA_COMPRESION) + " veces su tamaño comprimido (" +
                         std::to_string(e.tam_comprimido) + " → " + std::to_string(e.tam) +
                         " bytes); ningún XML se comprime tanto");
        if (e.tam > limite_total - escritos)
            return fallo("El paquete descomprimido pasa de " + std::to_string(limite_total) +
                         " bytes; se dejó de desempacar en " + nombre);
        escritos += e.tam;
        auto r = escribir_entrada(destino_dir, *archivo, i, nombre);
        if (!r) return fallo(r.error());
        if (*r) hecho.omitidos.push_back(citar(nombre) + ": " + (*r)->motivo);
    }
    hecho.entradas = static_cast<std::uint32_t>(archivo->size());
    return hecho;
}

}  // namespace corvan::sat
