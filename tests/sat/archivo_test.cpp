// Files read by a path the caller gives: what stands there decides, before anything is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "cfdi/leer_cfdi_archivo.h"
#include "ruta.h"
#include "sat/archivo.h"

namespace fs = std::filesystem;
using namespace corvan;

namespace {

class Carpeta {
public:
    Carpeta() {
        char plantilla[] = "/tmp/corvan-archivo-XXXXXX";
        dir_ = ::mkdtemp(plantilla);
    }
    ~Carpeta() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path operator/(const std::string& n) const { return dir_ / n; }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

// Every reader of a path given by the caller, each with its own wording of a failure.
struct Lector {
    const char* nombre;
    std::function<std::string(const std::string&)> error;  // "" when the read succeeded
};

const Lector LECTORES[] = {
    {"e.firma", [](const std::string& r) { auto x = sat::leer_archivo(r); return x ? "" : x.error(); }},
    {"lista", [](const std::string& r) { auto x = sat::leer_archivo_texto(r, 1000, "grande"); return x ? "" : x.error(); }},
    {"cfdi", [](const std::string& r) { auto x = leer_cfdi_archivo(r); return x ? "" : x.error().texto; }},
};

}  // namespace

TEST(LectoresDeRuta, LoQueNoEsArchivoNoSeLeeNiBloquea) {
    Carpeta c;
    const std::string fifo = c / "tuberia", socket_ = c / "enchufe", carpeta = c / "sub";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(carpeta);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un dir{};
    dir.sun_family = AF_UNIX;
    std::snprintf(dir.sun_path, sizeof dir.sun_path, "%s", socket_.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);

    struct Caso {
        std::string ruta;
        std::string esperado_sat, esperado_cfdi;
    } casos[] = {
        // A FIFO with no writer: a blocking open would wait here for ever.
        {fifo, "not a regular file", "not a regular file"},
        {socket_, "not a regular file", "not a regular file"},
        {"/dev/null", "not a regular file", "not a regular file"},
        // A folder fails with the system's own text on its first read.
        {carpeta, "Is a directory (os error 21)", "Is a directory"},
        {std::string(c / "no-existe"), "No such file or directory (os error 2)", "No such file or directory"},
    };
    for (const auto& l : LECTORES)
        for (const auto& k : casos) {
            const std::string& esperado = std::string(l.nombre) == "cfdi" ? k.esperado_cfdi : k.esperado_sat;
            EXPECT_EQ(l.error(k.ruta), esperado) << l.nombre << " " << k.ruta;
        }
    ::close(s);
}

TEST(LectoresDeRuta, UnNuloEnLaRutaNoAcortaLaRuta) {
    Carpeta c;
    std::ofstream(c / "a.txt") << "contenido";
    // "a.txt\0/../x" would be read as "a.txt" by the system.
    const std::string ruta = std::string(c / "a.txt") + std::string("\0/../x", 6);
    ASSERT_TRUE(ruta_con_nulo(ruta));
    EXPECT_EQ(LECTORES[0].error(ruta), TEXTO_RUTA_CON_NULO);
    EXPECT_EQ(LECTORES[1].error(ruta), TEXTO_RUTA_CON_NULO);
    EXPECT_EQ(LECTORES[0].error(c / "a.txt"), "");
}

TEST(LectoresDeRuta, LimiteDeTamano) {
    Carpeta c;
    std::ofstream(c / "mil.txt") << std::string(1000, 'x');
    std::ofstream(c / "mil1.txt") << std::string(1001, 'x');
    auto r = sat::leer_archivo_texto(c / "mil.txt", 1000, "grande");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->size(), 1000u);
    r = sat::leer_archivo_texto(c / "mil1.txt", 1000, "grande");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "grande");
}
