// corvan-firma: the update signing tool.
//   corvan-firma claves CARPETA        writes CARPETA/corvan.pub and CARPETA/corvan.key (mode 0600)
//                                      and prints the Base64 public key for the configuration
//   corvan-firma firmar CLAVE ARCHIVO VERSION
//                                      writes ARCHIVO.minisig and prints its Base64 text, the
//                                      `signature` of the update manifest; ARCHIVO is either
//                                      artifact: the `corvan` executable or the .deb package of
//                                      release VERSION
// The trusted comment, signed with the artifact, names its file and its version
// ("timestamp:…\tfile:NAME\tversion:VERSION"): the updater installs it only as the version the
// manifest offers and only in the form its name says (.deb: the package; else the executable).
// The secret key never belongs in the repository.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "shell/minisign.h"
#include "shell/version.h"

using namespace corvan::shell;
namespace fs = std::filesystem;

namespace {

bool leer(const fs::path& p, std::string& out) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return !f.bad();
}

bool escribir_nuevo(const fs::path& p, const std::string& texto, mode_t modo) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modo);
    if (fd < 0) {
        std::fprintf(stderr, "corvan-firma: %s: %s\n", p.c_str(), std::strerror(errno));
        return false;
    }
    const bool ok = ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
    return ::close(fd) == 0 && ok;
}

int uso() {
    std::fprintf(stderr, "uso: corvan-firma claves CARPETA | corvan-firma firmar CLAVE ARCHIVO VERSION\n");
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return uso();
    const std::string orden = argv[1];
    if (orden == "claves" && argc == 3) {
        const fs::path dir = argv[2];
        std::error_code ec;
        fs::create_directories(dir, ec);
        const auto par = generar_par_claves();
        if (!escribir_nuevo(dir / "corvan.key", par.secreta, 0600) || !escribir_nuevo(dir / "corvan.pub", par.publica, 0644))
            return 1;
        std::printf("%s\n", a_base64(par.publica).c_str());
        return 0;
    }
    if (orden == "firmar" && argc == 5) {
        const std::string version = argv[4];
        if (!leer_version(version)) {
            std::fprintf(stderr, "corvan-firma: «%s» no es una versión semántica (por ejemplo 1.4.0)\n", argv[4]);
            return 64;
        }
        const std::string nombre = fs::path(argv[3]).filename().string();
        // A tab would start a field of its own in the trusted comment.
        if (nombre.find_first_of("\t\r\n") != std::string::npos) {
            std::fprintf(stderr, "corvan-firma: el nombre del archivo lleva un tabulador o un salto de línea\n");
            return 64;
        }
        std::string secreta, datos;
        if (!leer(argv[2], secreta) || !leer(argv[3], datos)) {
            std::fprintf(stderr, "corvan-firma: no se pudo leer %s o %s\n", argv[2], argv[3]);
            return 1;
        }
        const std::string comentario =
            "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + nombre + "\tversion:" + version;
        auto firma = firmar(secreta, datos, comentario);
        std::fill(secreta.begin(), secreta.end(), '\0');
        if (!firma) {
            std::fprintf(stderr, "corvan-firma: %s\n", firma.error().c_str());
            return 1;
        }
        const fs::path salida = std::string(argv[3]) + ".minisig";
        std::ofstream f(salida, std::ios::binary | std::ios::trunc);
        f << *firma;
        if (!f) return 1;
        std::printf("%s\n", a_base64(*firma).c_str());
        return 0;
    }
    return uso();
}
