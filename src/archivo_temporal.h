// How a file the user asked for (a workbook, a backup of the database) reaches its place: it is
// written beside its destination and renamed over it only when complete, so a failure or a kill
// never leaves a half-written file where the user looks for one.
//
// While it has a name, the temporary is called ".corvan-" and six random letters or digits: short
// whatever the destination's name is (a long name plus a suffix could pass the system's limit of
// 255 bytes), hidden, and new for every write, so two writes at once never meet. The writer holds
// an flock() on it for as long as it is open: a temporary that nobody holds is what a killed
// process left behind, and limpiar_restos() removes it.
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvan {

class ArchivoTemporal {
public:
    // A new empty temporary in `carpeta`, created with `modo` (less the umask). With `sin_nombre`
    // it stays unnamed while the file system allows it (nothing at all is left by a kill); else
    // it is named at once, as SQLite needs. The error is the errno of the failure.
    static std::expected<ArchivoTemporal, int> crear(const std::string& carpeta, mode_t modo, bool sin_nombre);
    // The same in the folder open as `carpeta` (a descriptor of its own is kept): the temporary,
    // its name and its rename all stay in that folder, whatever happens to its path meanwhile.
    static std::expected<ArchivoTemporal, int> crear(int carpeta, mode_t modo, bool sin_nombre);

    ArchivoTemporal(ArchivoTemporal&& o) noexcept;
    ArchivoTemporal& operator=(ArchivoTemporal&&) = delete;
    ArchivoTemporal(const ArchivoTemporal&) = delete;
    // A temporary never put in place is removed, with whatever SQLite kept beside it.
    ~ArchivoTemporal();

    int fd() const { return fd_; }
    // The path through which a library opens the file: while unnamed the entry of its descriptor
    // under /proc; once named, its name in carpeta().
    std::string ruta() const;
    // The path through which a library reaches the folder: as given, or for a folder given open,
    // the /proc entry of its descriptor, which stays that folder whatever happens to the path it
    // was opened by.
    const std::string& carpeta() const { return carpeta_; }
    // Its name in its folder; empty while unnamed.
    const std::string& nombre() const { return nombre_; }

    // Puts the file under `nombre` in its own folder: it takes the owner and permissions of the
    // file it replaces (a private file stays private), goes to disk, and is renamed over it. A link
    // standing there is itself replaced: a caller that writes through links made the temporary in
    // the folder of the file they name (resolver_destino).
    std::expected<void, int> reemplazar(const std::string& nombre);

    // Puts the file under `nombre` in its own folder just as it was written, over whatever stands
    // there (a link is replaced, never followed): for the many files of a download, which the SAT
    // gives again, nothing is taken from the file replaced and nothing waits for the disk.
    std::expected<void, int> poner_como(const std::string& nombre);

private:
    ArchivoTemporal(int dir, int fd, std::string carpeta) : dir_(dir), fd_(fd), carpeta_(std::move(carpeta)) {}
    static std::expected<ArchivoTemporal, int> crear_en(int dir, std::string carpeta, mode_t modo, bool sin_nombre);
    std::expected<void, int> nombrar();
    int dir_ = -1;  // the folder, where every name is looked up
    int fd_ = -1;
    std::string carpeta_;
    std::string nombre_;
};

// Whether `nombre` is one of our temporaries, or a side file SQLite keeps beside one. The
// ".corvan-" + UUID + ".tmp" names that downloads used to give their partial files count too:
// a download killed by an earlier version left them, unlocked, behind.
bool es_nombre_temporal(std::string_view nombre);

// Removes from `carpeta` the temporaries no live process holds (a kill -9 left them), with the
// journals SQLite kept beside them, and side files whose temporary is gone. Nothing else in the
// folder is touched; what cannot be removed stays.
void limpiar_restos(const std::string& carpeta);
void limpiar_restos(int carpeta);

// The reason a file could not be written, in words for the person who chose where: a full disk,
// a folder without permission, a read-only disk. `que` names what was being saved ("el libro").
// Nothing for any other error, which is said as the system says it.
std::optional<std::string> texto_error_escritura(int numero, std::string_view que);

}  // namespace corvan
