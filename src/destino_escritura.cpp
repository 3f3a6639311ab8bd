#include "destino_escritura.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "aplicacion.h"

namespace corvan {

namespace fs = std::filesystem;

namespace {

// What SQLite keeps beside a database, and the database itself.
constexpr std::array<std::string_view, 4> COLAS_DE_LA_BASE = {"", "-wal", "-shm", "-journal"};
// As many links as the system itself follows in one path before it gives up with ELOOP.
constexpr int MAXIMO_ENLACES = 40;

fs::path carpeta_de(const fs::path& p) {
    fs::path c = p.parent_path();
    return c.empty() ? fs::path(".") : c;
}

bool mismo_archivo(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::expected<std::string, int> leer_enlace(const std::string& ruta) {
    std::string destino(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(ruta.c_str(), destino.data(), destino.size());
        if (n < 0) return std::unexpected(errno);
        if (static_cast<std::size_t>(n) < destino.size()) {
            destino.resize(static_cast<std::size_t>(n));
            return destino;
        }
        destino.resize(destino.size() * 2);  // it may have been cut: read it again, whole
    }
}

std::unexpected<RechazoDestino> rechazo(RechazoDestino::Motivo m, int numero = 0) {
    return std::unexpected(RechazoDestino{m, numero});
}

}  // namespace

bool es_archivo_de_la_base(const std::string& ruta, const fs::path& base) {
    if (base.empty() || ruta.empty()) return false;
    const fs::path destino(ruta);
    struct stat archivo {}, carpeta {}, carpeta_base {};
    const bool existe = ::stat(ruta.c_str(), &archivo) == 0;
    // A name not there yet (the -wal before the first write, the -journal of a WAL database) is
    // told by the folder it would be made in, whatever path reaches that folder, and its name.
    const bool misma_carpeta = ::stat(carpeta_de(destino).c_str(), &carpeta) == 0 &&
                               ::stat(carpeta_de(base).c_str(), &carpeta_base) == 0 &&
                               mismo_archivo(carpeta, carpeta_base);
    const std::string nombre = destino.filename().string();
    for (std::string_view cola : COLAS_DE_LA_BASE) {
        const std::string protegido = base.string() + std::string(cola);
        struct stat st {};
        if (existe && ::stat(protegido.c_str(), &st) == 0 && mismo_archivo(st, archivo)) return true;
        if (misma_carpeta && nombre == base.filename().string() + std::string(cola)) return true;
    }
    return false;
}

std::expected<DestinoEscritura, RechazoDestino> resolver_destino(const std::string& ruta, const fs::path& base) {
    if (ruta.empty()) return rechazo(RechazoDestino::Motivo::sistema, ENOENT);
    std::string actual = ruta;
    bool por_enlace = false;
    for (int saltos = 0;; ++saltos) {
        struct stat st {};
        if (::lstat(actual.c_str(), &st) != 0) {
            const int e = errno;
            if (por_enlace && (e == ENOENT || e == ENOTDIR))
                return rechazo(es_archivo_de_la_base(actual, base) ? RechazoDestino::Motivo::base_de_datos
                                                                   : RechazoDestino::Motivo::enlace_roto);
            if (e == ENOENT) break;  // a new file; whether its folder takes it is the writer's to find
            return rechazo(RechazoDestino::Motivo::sistema, e);
        }
        if (S_ISLNK(st.st_mode)) {
            if (saltos == MAXIMO_ENLACES) return rechazo(RechazoDestino::Motivo::sistema, ELOOP);
            auto destino = leer_enlace(actual);
            if (!destino) return rechazo(RechazoDestino::Motivo::sistema, destino.error());
            if (destino->empty()) return rechazo(RechazoDestino::Motivo::enlace_roto);
            por_enlace = true;
            // A relative link is read from the folder that holds it.
            actual = destino->front() == '/' ? *destino : (carpeta_de(actual) / *destino).string();
            continue;
        }
        if (S_ISDIR(st.st_mode)) return rechazo(RechazoDestino::Motivo::carpeta);
        if (!S_ISREG(st.st_mode)) return rechazo(RechazoDestino::Motivo::no_es_archivo);
        break;
    }
    if (es_archivo_de_la_base(actual, base)) return rechazo(RechazoDestino::Motivo::base_de_datos);
    DestinoEscritura d;
    d.carpeta = carpeta_de(actual).string();
    d.ruta = std::move(actual);
    return d;
}

std::expected<DestinoEscritura, RechazoDestino> resolver_destino(const std::string& ruta) {
    // Without a data directory no database can be open either.
    auto dir = resolver_dir_datos();
    return resolver_destino(ruta, dir ? *dir / ARCHIVO_BASE : fs::path());
}

std::optional<std::string> texto_rechazo_destino(const RechazoDestino& r, std::string_view que) {
    const std::string q(que);
    switch (r.motivo) {
        case RechazoDestino::Motivo::base_de_datos:
            return "No se puede guardar " + q + " en ese archivo: es la base de datos de Corvan; elige otro archivo.";
        case RechazoDestino::Motivo::enlace_roto:
            return "No se puede guardar " + q +
                   " en ese archivo: es un enlace a un archivo que no existe; elige otro archivo.";
        default:
            return std::nullopt;
    }
}

}  // namespace corvan
