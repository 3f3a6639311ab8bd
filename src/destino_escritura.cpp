#include "destino_escritura.h"

#include <fcntl.h>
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

std::expected<std::string, int> leer_enlace(int carpeta, const std::string& nombre) {
    std::string destino(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(carpeta, nombre.c_str(), destino.data(), destino.size());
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

// The folder that holds `ruta`, looked up from `desde` (a relative link is read from the folder
// that holds it), and the name in it. A path that ends in a slash, or in "." or "..", names a
// folder: its name is "." so that what stands there is seen to be one.
struct Paso {
    Descriptor carpeta;
    std::string nombre;
};
std::expected<Paso, int> abrir_carpeta_de(int desde, const fs::path& ruta) {
    const std::string carpeta = carpeta_de(ruta).string();
    int fd = ::openat(desde, carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder one may write in but not list still takes files.
    if (fd < 0 && errno == EACCES) fd = ::openat(desde, carpeta.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    std::string nombre = ruta.filename().string();
    // A char, not ".": GCC 12 warns falsely (-Wrestrict) of a one-character literal put into a string.
    if (nombre.empty()) nombre.push_back('.');
    return Paso{Descriptor(fd), std::move(nombre)};
}

// What stands under `nombre` in `carpeta`, links not followed; the errno when nothing can be said.
std::expected<void, RechazoDestino> admitir(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return rechazo(RechazoDestino::Motivo::carpeta);
    if (!S_ISREG(st.st_mode)) return rechazo(RechazoDestino::Motivo::no_es_archivo);
    return {};
}

}  // namespace

bool es_archivo_de_la_base(int carpeta, const std::string& nombre, const fs::path& base) {
    if (base.empty() || nombre.empty()) return false;
    struct stat archivo {}, esta_carpeta {}, carpeta_base {};
    const bool existe = ::fstatat(carpeta, nombre.c_str(), &archivo, 0) == 0;
    // A name not there yet (the -wal before the first write, the -journal of a WAL database) is
    // told by the folder it would be made in, whatever path reached that folder, and its name.
    const bool misma_carpeta = ::fstat(carpeta, &esta_carpeta) == 0 &&
                               ::stat(carpeta_de(base).c_str(), &carpeta_base) == 0 &&
                               mismo_archivo(esta_carpeta, carpeta_base);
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
    auto paso = abrir_carpeta_de(AT_FDCWD, ruta);
    if (!paso) return rechazo(RechazoDestino::Motivo::sistema, paso.error());
    fs::path actual = ruta;
    bool por_enlace = false;
    for (int saltos = 0;; ++saltos) {
        struct stat st {};
        if (::fstatat(paso->carpeta.get(), paso->nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int e = errno;
            if (por_enlace && (e == ENOENT || e == ENOTDIR))
                return rechazo(es_archivo_de_la_base(paso->carpeta.get(), paso->nombre, base)
                                   ? RechazoDestino::Motivo::base_de_datos
                                   : RechazoDestino::Motivo::enlace_roto);
            if (e == ENOENT) break;  // a new file in a folder that is there
            return rechazo(RechazoDestino::Motivo::sistema, e);
        }
        if (!S_ISLNK(st.st_mode)) {
            if (auto r = admitir(st); !r) return std::unexpected(r.error());
            break;
        }
        if (saltos == MAXIMO_ENLACES) return rechazo(RechazoDestino::Motivo::sistema, ELOOP);
        auto destino = leer_enlace(paso->carpeta.get(), paso->nombre);
        if (!destino) return rechazo(RechazoDestino::Motivo::sistema, destino.error());
        if (destino->empty()) return rechazo(RechazoDestino::Motivo::enlace_roto);
        por_enlace = true;
        const fs::path siguiente(*destino);
        actual = siguiente.is_absolute() ? siguiente : carpeta_de(actual) / siguiente;
        auto otro = abrir_carpeta_de(paso->carpeta.get(), siguiente);
        if (!otro) {
            if (otro.error() == ENOENT || otro.error() == ENOTDIR) return rechazo(RechazoDestino::Motivo::enlace_roto);
            return rechazo(RechazoDestino::Motivo::sistema, otro.error());
        }
        paso = std::move(otro);
    }
    if (es_archivo_de_la_base(paso->carpeta.get(), paso->nombre, base))
        return rechazo(RechazoDestino::Motivo::base_de_datos);
    DestinoEscritura d;
    d.carpeta = std::move(paso->carpeta);
    d.nombre = std::move(paso->nombre);
    d.ruta = actual.string();
    return d;
}

namespace {

fs::path base_abierta() {
    // Without a data directory no database can be open either.
    auto dir = resolver_dir_datos();
    return dir ? *dir / ARCHIVO_BASE : fs::path();
}

}  // namespace

std::expected<DestinoEscritura, RechazoDestino> resolver_destino(const std::string& ruta) {
    return resolver_destino(ruta, base_abierta());
}

std::expected<void, RechazoDestino> recomprobar_destino(const DestinoEscritura& d, const fs::path& base) {
    struct stat st {};
    if (::fstatat(d.carpeta.get(), d.nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode))
        if (auto r = admitir(st); !r) return r;
    if (es_archivo_de_la_base(d.carpeta.get(), d.nombre, base)) return rechazo(RechazoDestino::Motivo::base_de_datos);
    return {};
}

std::expected<void, RechazoDestino> recomprobar_destino(const DestinoEscritura& d) {
    return recomprobar_destino(d, base_abierta());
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

std::optional<std::string_view> texto_ruta_no_archivo(const RechazoDestino& r) {
    switch (r.motivo) {
        case RechazoDestino::Motivo::carpeta:
            return "la ruta es una carpeta";
        case RechazoDestino::Motivo::no_es_archivo:
            return "la ruta no es un archivo normal (es una tubería, un dispositivo o un socket)";
        default:
            return std::nullopt;
    }
}

}  // namespace corvan
