/*
 * Tells whether an executable belongs to the installed Debian package and installs a newer package
 * through the system's own tools. forma_instalacion searches a dpkg database folder, such as the
 * one dir_dpkg finds, and its answer decides the suffix that clave_plataforma adds.
 * instalar_paquete checks the consent program before it writes anything, then puts the bytes in a
 * fresh temporary folder, runs the command from orden_instalar_paquete and turns its exit status
 * into a result. The call blocks until that command ends, so the package file is still there while
 * the installer reads it.
 */
#include "shell/instalador_paquete.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "shell/escritura.h"

namespace corvan::shell {

namespace fs = std::filesystem;

namespace {

// The last line the installer wrote, which names the cause of a failure.
std::string ultima_linea(std::string_view texto) {
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r' || texto.back() == ' ')) texto.remove_suffix(1);
    // Trailing breaks are already gone, so "Reading\nE: broken\n" gives "E: broken". Blank output
    // gives an empty string, which instalar_paquete leaves out of its message.
    const auto p = texto.find_last_of('\n');
    return std::string(p == std::string_view::npos ? texto : texto.substr(p + 1));
}

// The temporary folder and the package inside it, gone when this goes.
struct CarpetaTemporal {
    fs::path ruta;
    ~CarpetaTemporal() {
        // The path stays empty until mkdtemp has succeeded, so a failed creation removes nothing.
        // The error_code overload reports a failed removal there instead of throwing it out of the
        // destructor.
        if (ruta.empty()) return;
        std::error_code ec;
        fs::remove_all(ruta, ec);
    }
};

Res<void> escribir_paquete(const fs::path& ruta, std::string_view datos) {
    const std::string que = "cannot write the update package " + ruta.string();
    // O_EXCL refuses a file or link already at that path, and O_CLOEXEC keeps the descriptor out
    // of programs started meanwhile. Mode 0644 lets another user read the package, as apt needs.
    const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fallo(error_os(que, errno));
    if (!escribir_todo(fd, datos)) {
        // Kept before close, which may overwrite errno. The partial file is left for the caller's
        // CarpetaTemporal to remove.
        const int err = errno;
        ::close(fd);
        return fallo(error_os(que, err));
    }
    // Some file systems report a failed write only at close, so success is not answered before it.
    if (::close(fd) != 0) return fallo(error_os(que, errno));
    return {};
}

}  // namespace

fs::path dir_dpkg() {
    const char* d = std::getenv("DPKG_ADMINDIR");
    return d && *d ? fs::path(d) : fs::path("/var/lib/dpkg");
}

FormaInstalacion forma_instalacion(const fs::path& ejecutable, const fs::path& admindir) {
    // When the list cannot be opened, the loop reads nothing and the answer is `ejecutable`.
    std::ifstream lista(admindir / "info" / "corvan.list");
    std::error_code ec;
    for (std::string linea; std::getline(lista, linea);) {
        // Comparing file names first spares a file-system lookup for each unrelated entry in the
        // list.
        if (linea.empty() || fs::path(linea).filename() != ejecutable.filename()) continue;
        // The second test catches one file reached by two paths, for example through a linked
        // folder. With `ec`, an entry that no longer exists counts as no match instead of
        // throwing.
        if (linea == ejecutable.string() || fs::equivalent(linea, ejecutable, ec)) return FormaInstalacion::paquete;
    }
    return FormaInstalacion::ejecutable;
}

std::string clave_plataforma(std::string_view plataforma, FormaInstalacion forma) {
    return std::string(plataforma) + (forma == FormaInstalacion::paquete ? "-deb" : "");
}

std::vector<std::string> orden_instalar_paquete(std::string_view pkexec, const fs::path& deb) {
    // apt-get takes an argument containing a slash as a local file, not as a package name to look
    // up. No shell reads these arguments, so spaces in the path need no quoting.
    return {std::string(pkexec), std::string(RUTA_APT_GET), "install", "-y", deb.string()};
}

Res<void> instalar_paquete(std::string_view datos, std::string_view version, std::string_view pkexec) {
    struct stat st{};
    const std::string programa(pkexec);
    // The regular-file test matters because a folder can also pass X_OK.
    if (::stat(programa.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(programa.c_str(), X_OK) != 0)
        return fallo("cannot install the update: " + std::string(pkexec) +
                     " is missing, so the system's package installer cannot ask for an administrator's consent; "
                     "nothing was changed");

    CarpetaTemporal carpeta;
    std::error_code ec;
    std::string plantilla = (fs::temp_directory_path(ec) / "corvan-actualizacion-XXXXXX").string();
    if (ec) return fallo("cannot write the update package: " + ec.message());
    if (!::mkdtemp(plantilla.data())) return fallo(error_os("cannot write the update package " + plantilla, errno));
    carpeta.ruta = plantilla;
    // apt reads the file as its own unprivileged user before installing it.
    ::chmod(plantilla.c_str(), 0755);
    const fs::path deb = carpeta.ruta / ("corvan_" + std::string(version) + ".deb");
    if (auto r = escribir_paquete(deb, datos); !r) return r;

    const auto orden = orden_instalar_paquete(pkexec, deb);
    std::vector<char*> argv;
    // argv only borrows the characters of `orden`, which must stay alive and unchanged until the
    // spawn returns.
    for (const auto& a : orden) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    gchar* errores = nullptr;
    gint estado = 0;
    GError* error = nullptr;
    // Without a search-path flag, the program is run by the path given. Standard error is captured
    // for the failure message, and `estado` is a wait status that needs the W* macros, not a plain
    // exit code.
    const gboolean lanzado = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                                          nullptr, &errores, &estado, &error);
    const std::string salida_error = errores ? errores : "";
    g_free(errores);
    if (!lanzado) {
        std::string texto = "cannot run " + std::string(pkexec) + ": " + (error ? error->message : "unknown failure") +
                            "; nothing was changed";
        if (error) g_error_free(error);
        return fallo(texto);
    }
    if (WIFEXITED(estado) && WEXITSTATUS(estado) == 0) return {};
    // pkexec's own answers: 126 when the consent dialog was dismissed, 127 when consent was not
    // given or could not be asked for; apt-get did not run in either case.
    if (WIFEXITED(estado) && WEXITSTATUS(estado) == 126)
        return fallo("the update was not installed: the request for an administrator's consent was dismissed; "
                     "nothing was changed");
    if (WIFEXITED(estado) && WEXITSTATUS(estado) == 127)
        return fallo("the update was not installed: an administrator's consent was refused or could not be asked "
                     "for; nothing was changed");
    std::string texto = WIFEXITED(estado) ? "the package installer failed with exit status " + std::to_string(WEXITSTATUS(estado))
                                          : "the package installer was stopped by signal " + std::to_string(WTERMSIG(estado));
    // apt-get's own failures also arrive here, since pkexec passes on the exit status of the
    // program it ran.
    if (const auto linea = ultima_linea(salida_error); !linea.empty()) texto += ": " + linea;
    return fallo(texto);
}

}  // namespace corvan::shell
