#include "archivo_temporal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace corvan {

namespace {

constexpr std::string_view PREFIJO = ".corvan-";
constexpr std::size_t LETRAS = 6;
// What SQLite keeps beside a database while it writes one.
constexpr std::array<std::string_view, 3> ACOMPANANTES = {"-journal", "-wal", "-shm"};
// Names tried before giving up; with 62^6 names a clash is already rare.
constexpr int INTENTOS = 64;

std::string nombre_nuevo() {
    static constexpr char ALFABETO[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char azar[LETRAS] = {};
    std::size_t hay = 0;
    while (hay < LETRAS) {
        const ssize_t n = ::getrandom(azar + hay, LETRAS - hay, 0);
        if (n > 0) hay += static_cast<std::size_t>(n);
        else if (errno != EINTR) break;  // never seen; the names then differ by retry alone
    }
    std::string s(PREFIJO);
    for (unsigned char b : azar) s += ALFABETO[b % (sizeof ALFABETO - 1)];
    return s;
}

std::string_view sin_acompanante(std::string_view nombre, bool& era_acompanante) {
    era_acompanante = false;
    for (std::string_view cola : ACOMPANANTES)
        if (nombre.size() > cola.size() && nombre.ends_with(cola)) {
            era_acompanante = true;
            return nombre.substr(0, nombre.size() - cola.size());
        }
    return nombre;
}

bool es_alfanumerico(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool es_hex_minuscula(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// ".corvan-" + a UUID as uuid_v4() writes it + ".tmp": how downloads named their partial files.
bool es_parcial_de_descarga(std::string_view nombre) {
    constexpr std::string_view COLA = ".tmp";
    constexpr std::size_t LARGO_UUID = 36;
    if (nombre.size() != PREFIJO.size() + LARGO_UUID + COLA.size() || !nombre.starts_with(PREFIJO) ||
        !nombre.ends_with(COLA))
        return false;
    const std::string_view uuid = nombre.substr(PREFIJO.size(), LARGO_UUID);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        const bool guion = i == 8 || i == 13 || i == 18 || i == 23;
        if (guion ? uuid[i] != '-' : !es_hex_minuscula(uuid[i])) return false;
    }
    return true;
}

bool es_principal(std::string_view nombre) {
    if (es_parcial_de_descarga(nombre)) return true;
    if (nombre.size() != PREFIJO.size() + LETRAS || !nombre.starts_with(PREFIJO)) return false;
    for (char c : nombre.substr(PREFIJO.size()))
        if (!es_alfanumerico(c)) return false;
    return true;
}

// Whether `nombre` in `dir` is still the file open as `fd`: a cleaner may have removed the name
// between its creation and the lock.
bool sigue_siendo(int dir, const std::string& nombre, int fd) {
    struct stat a {}, b {};
    if (::fstatat(dir, nombre.c_str(), &a, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(fd, &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void quitar_acompanantes(int dir, const std::string& nombre) {
    for (std::string_view cola : ACOMPANANTES) ::unlinkat(dir, (nombre + std::string(cola)).c_str(), 0);
}

// Takes the lock without waiting. A file system without flock() cannot tell a live writer from a
// dead one: the writer goes on without the lock, and the cleaner leaves such files alone.
enum class Cerrojo { tomado, ocupado, sin_cerrojos };
Cerrojo tomar_cerrojo(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Cerrojo::tomado;
    return errno == EWOULDBLOCK ? Cerrojo::ocupado : Cerrojo::sin_cerrojos;
}

std::string ruta_proc(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int abrir_carpeta(const std::string& carpeta) {
    const char* c = carpeta.empty() ? "." : carpeta.c_str();
    int dir = ::open(c, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder one may write in but not list still takes files.
    if (dir < 0 && errno == EACCES) dir = ::open(c, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return dir;
}

}  // namespace

bool es_nombre_temporal(std::string_view nombre) {
    bool acompanante = false;
    return es_principal(sin_acompanante(nombre, acompanante));
}

std::expected<ArchivoTemporal, int> ArchivoTemporal::crear(const std::string& carpeta, mode_t modo, bool sin_nombre) {
    const int dir = abrir_carpeta(carpeta);
    if (dir < 0) return std::unexpected(errno);
    return crear_en(dir, carpeta, modo, sin_nombre);
}

std::expected<ArchivoTemporal, int> ArchivoTemporal::crear(int carpeta, mode_t modo, bool sin_nombre) {
    const int dir = ::fcntl(carpeta, F_DUPFD_CLOEXEC, 0);
    if (dir < 0) return std::unexpected(errno);
    return crear_en(dir, ruta_proc(dir), modo, sin_nombre);
}

std::expected<ArchivoTemporal, int> ArchivoTemporal::crear_en(int dir, std::string carpeta, mode_t modo,
                                                              bool sin_nombre) {
    if (sin_nombre) {
        // Locked before it has a name, so no cleaner can ever see it unlocked.
        const int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, modo);
        if (fd >= 0) {
            // Without /proc a library could not open it: a named file instead.
            if (::access(ruta_proc(fd).c_str(), F_OK) == 0) {
                (void)tomar_cerrojo(fd);
                return ArchivoTemporal(dir, fd, std::move(carpeta));
            }
            ::close(fd);
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            const int e = errno;
            ::close(dir);
            return std::unexpected(e);
        }
    }
    for (int intento = 0; intento < INTENTOS; ++intento) {
        std::string nombre = nombre_nuevo();
        const int fd = ::openat(dir, nombre.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modo);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            const int e = errno;
            ::close(dir);
            return std::unexpected(e);
        }
        const Cerrojo c = tomar_cerrojo(fd);
        // A cleaner that opened the new file before the lock was taken may have removed it: the
        // file is then let go and another name is tried.
        if (c == Cerrojo::ocupado || (c == Cerrojo::tomado && !sigue_siendo(dir, nombre, fd))) {
            ::close(fd);
            continue;
        }
        // Journals of a dead namesake would be taken by SQLite as its own.
        quitar_acompanantes(dir, nombre);
        ArchivoTemporal t(dir, fd, std::move(carpeta));
        t.nombre_ = std::move(nombre);
        return t;
    }
    ::close(dir);
    return std::unexpected(EEXIST);
}

ArchivoTemporal::ArchivoTemporal(ArchivoTemporal&& o) noexcept
    : dir_(o.dir_), fd_(o.fd_), carpeta_(std::move(o.carpeta_)), nombre_(std::move(o.nombre_)) {
    o.dir_ = -1;
    o.fd_ = -1;
    o.nombre_.clear();
}

ArchivoTemporal::~ArchivoTemporal() {
    // The side files first: while the lock is held nobody else removes them.
    if (!nombre_.empty()) {
        quitar_acompanantes(dir_, nombre_);
        ::unlinkat(dir_, nombre_.c_str(), 0);
    }
    if (fd_ >= 0) ::close(fd_);
    if (dir_ >= 0) ::close(dir_);
}

std::string ArchivoTemporal::ruta() const {
    if (nombre_.empty()) return ruta_proc(fd_);
    return carpeta_.empty() ? nombre_ : carpeta_ + "/" + nombre_;
}

std::expected<void, int> ArchivoTemporal::nombrar() {
    // A link cannot replace an existing file, so the unnamed file gets a name of its own first.
    const std::string origen = ruta_proc(fd_);
    for (int intento = 0; intento < INTENTOS; ++intento) {
        std::string nombre = nombre_nuevo();
        if (::linkat(AT_FDCWD, origen.c_str(), dir_, nombre.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            nombre_ = std::move(nombre);
            return {};
        }
        if (errno != EEXIST) return std::unexpected(errno);
    }
    return std::unexpected(EEXIST);
}

std::expected<void, int> ArchivoTemporal::reemplazar(const std::string& destino) {
    struct stat previo {};
    // The file at that very name: what a link standing there names is not what is replaced.
    if (::fstatat(dir_, destino.c_str(), &previo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(previo.st_mode)) {
        struct stat mio {};
        if (::fstat(fd_, &mio) != 0) return std::unexpected(errno);
        // Only root may give a file away; a group the writer belongs to is kept all the same.
        if (mio.st_uid != previo.st_uid || mio.st_gid != previo.st_gid) {
            const bool dado = ::fchown(fd_, previo.st_uid, previo.st_gid) == 0 ||
                              ::fchown(fd_, static_cast<uid_t>(-1), previo.st_gid) == 0;
            (void)dado;  // a file left the writer's own is still closed by the mode set below
        }
        const mode_t quiero = previo.st_mode & 0777;
        if (::fchmod(fd_, quiero) != 0) {
            const int e = errno;
            // Some file systems keep one mode for every file; what matters is that the new file
            // is open to nobody the old one was closed to.
            if (::fstat(fd_, &mio) != 0 || (mio.st_mode & 0777 & ~quiero) != 0) return std::unexpected(e);
        }
    }
    if (::fsync(fd_) != 0) return std::unexpected(errno);
    // An unnamed file gets its name only now, with its final mode: what replaces a private file
    // never shows under a name open to others.
    if (nombre_.empty())
        if (auto r = nombrar(); !r) return r;
    if (::renameat(dir_, nombre_.c_str(), dir_, destino.c_str()) != 0) return std::unexpected(errno);
    nombre_.clear();
    (void)::fsync(dir_);  // the rename itself on disk; an O_PATH folder cannot, and need not
    return {};
}

std::expected<void, int> ArchivoTemporal::poner_como(const std::string& nombre) {
    if (nombre_.empty())
        if (auto r = nombrar(); !r) return r;
    if (::renameat(dir_, nombre_.c_str(), dir_, nombre.c_str()) != 0) return std::unexpected(errno);
    nombre_.clear();
    return {};
}

void limpiar_restos(const std::string& carpeta) {
    const int dir = abrir_carpeta(carpeta);
    if (dir < 0) return;
    limpiar_restos(dir);
    ::close(dir);
}

void limpiar_restos(int dir) {
    std::vector<std::string> principales, acompanantes;
    // An open of its own: a dup would share the caller's read position in the folder.
    const int para_leer = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* d = para_leer >= 0 ? ::fdopendir(para_leer) : nullptr) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
            const std::string_view n = e->d_name;
            bool acompanante = false;
            if (!es_principal(sin_acompanante(n, acompanante))) continue;
            (acompanante ? acompanantes : principales).emplace_back(n);
        }
        ::closedir(d);
    } else if (para_leer >= 0) {
        ::close(para_leer);  // a folder that cannot be listed has nothing to clean
    }
    for (const auto& n : principales) {
        const int fd = ::openat(dir, n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Held by a live writer, or on a file system that cannot say: left alone.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && tomar_cerrojo(fd) == Cerrojo::tomado &&
            sigue_siendo(dir, n, fd)) {
            quitar_acompanantes(dir, n);
            ::unlinkat(dir, n.c_str(), 0);
        }
        ::close(fd);
    }
    // A journal whose database is gone belongs to no writer: a live one keeps its database.
    for (const auto& n : acompanantes) {
        bool acompanante = false;
        const std::string principal(sin_acompanante(n, acompanante));
        struct stat st {};
        if (::fstatat(dir, principal.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            ::unlinkat(dir, n.c_str(), 0);
    }
}

std::optional<std::string> texto_error_escritura(int numero, std::string_view que) {
    const std::string q(que);
    switch (numero) {
        case ENOSPC:
        case EDQUOT:
            return "No hay espacio en el disco para guardar " + q + ". Libera espacio o elige otra carpeta.";
        case EACCES:
        case EPERM:
            return "No tienes permiso para guardar " + q + " en esa carpeta. Elige otra carpeta.";
        case EROFS:
            return "La carpeta está en un disco de solo lectura y no se puede guardar " + q + " ahí. Elige otra carpeta.";
        default:
            return std::nullopt;
    }
}

}  // namespace corvan
