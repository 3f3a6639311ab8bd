#include "shell/artefacto.h"

#include <cstring>
#include <optional>
#include <string>

#include <elf.h>

namespace corvan::shell {

namespace {

// The value of the one field named `clave`; nullopt when it is missing. Twice is an error: the
// comment would say two things of the same artifact.
Res<std::optional<std::string_view>> campo_comentario(std::string_view comentario, std::string_view clave) {
    std::optional<std::string_view> valor;
    while (true) {
        const auto tab = comentario.find('\t');
        const std::string_view f = comentario.substr(0, tab);
        const auto dos_puntos = f.find(':');
        if (dos_puntos != std::string_view::npos && f.substr(0, dos_puntos) == clave) {
            if (valor) return fallo("the update's signature names its " + std::string(clave) + " twice");
            valor = f.substr(dos_puntos + 1);
        }
        if (tab == std::string_view::npos) return valor;
        comentario.remove_prefix(tab + 1);
    }
}

constexpr Elf64_Half maquina_propia() {
#if defined(__x86_64__)
    return EM_X86_64;
#elif defined(__aarch64__)
    return EM_AARCH64;
#else
    return EM_NONE;
#endif
}

// A 64-bit little-endian ELF program for this build's processor: anything else at the
// executable's path would leave the program unable to start.
bool es_ejecutable_propio(std::string_view d) {
    if (d.size() < sizeof(Elf64_Ehdr) || std::memcmp(d.data(), ELFMAG, SELFMAG) != 0) return false;
    Elf64_Ehdr h;
    std::memcpy(&h, d.data(), sizeof h);
    return h.e_ident[EI_CLASS] == ELFCLASS64 && h.e_ident[EI_DATA] == ELFDATA2LSB &&
           (h.e_type == ET_EXEC || h.e_type == ET_DYN) && h.e_machine == maquina_propia();
}

// An ar archive whose first member is debian-binary, as dpkg requires of a package.
bool es_paquete_debian(std::string_view d) {
    constexpr std::string_view cabecera = "!<arch>\ndebian-binary";
    return d.substr(0, cabecera.size()) == cabecera;
}

}  // namespace

Res<void> comprobar_artefacto(std::string_view comentario, std::string_view datos, std::string_view version,
                              FormaInstalacion forma) {
    auto v = campo_comentario(comentario, "version");
    if (!v) return fallo(v.error());
    if (!*v)
        return fallo("the update's signature does not name the version it was made for, so it cannot be told "
                     "from an older release; it is refused");
    if (**v != version)
        return fallo("the update's signature is for version " + std::string(**v) + ", not for the offered version " +
                     std::string(version) + "; it is refused");

    auto archivo = campo_comentario(comentario, "file");
    if (!archivo) return fallo(archivo.error());
    if (!*archivo) return fallo("the update's signature does not name the file it was made for; it is refused");
    const bool nombre_deb = (*archivo)->ends_with(".deb");
    if (forma == FormaInstalacion::paquete) {
        if (!nombre_deb)
            return fallo("the update's signature is for the file " + std::string(**archivo) +
                         ", not for a Debian package; it is refused");
        if (!es_paquete_debian(datos)) return fallo("the update is not a Debian package; it is refused");
    } else {
        if (nombre_deb)
            return fallo("the update's signature is for the Debian package " + std::string(**archivo) +
                         ", not for the executable; it is refused");
        if (!es_ejecutable_propio(datos))
            return fallo("the update is not an executable program for this computer; it is refused");
    }
    return {};
}

}  // namespace corvan::shell
