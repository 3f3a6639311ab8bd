// Files written beside their destination and renamed into place: short names of their own for
// every write, the permissions of what they replace, and what a killed writer left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archivo_temporal.h"

namespace fs = std::filesystem;
using namespace corvan;

namespace {

class Carpeta {
public:
    Carpeta() {
        char plantilla[] = "/tmp/corvan-temporal-XXXXXX";
        dir_ = ::mkdtemp(plantilla);
    }
    ~Carpeta() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string operator/(const std::string& n) const { return (dir_ / n).string(); }
    std::string str() const { return dir_.string(); }
    std::set<std::string> nombres() const {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(dir_)) n.insert(e.path().filename().string());
        return n;
    }

private:
    fs::path dir_;
};

void escribir(int fd, const std::string& datos) {
    ASSERT_EQ(::pwrite(fd, datos.data(), datos.size(), 0), static_cast<ssize_t>(datos.size()));
}

void escribir(const std::string& ruta, const std::string& datos) { std::ofstream(ruta, std::ios::binary) << datos; }

std::string leer(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

mode_t modo(const std::string& ruta) {
    struct stat st {};
    EXPECT_EQ(::stat(ruta.c_str(), &st), 0) << ruta;
    return st.st_mode & 07777;
}

// The umask of the process for one test, put back afterwards.
class Umask {
public:
    explicit Umask(mode_t m) : antes_(::umask(m)) {}
    ~Umask() { ::umask(antes_); }

private:
    mode_t antes_;
};

}  // namespace

TEST(ArchivoTemporal, CadaEscrituraTieneSuNombreCortoYLlegaASuDestino) {
    for (bool sin_nombre : {false, true}) {
        SCOPED_TRACE(sin_nombre ? "sin nombre" : "con nombre");
        Carpeta c;
        // The longest names a folder takes: a suffix on them would not fit.
        const std::vector<std::string> destinos = {c / (std::string(250, 'a') + ".xlsx"),
                                                   c / (std::string(252, 'b') + ".db"), c / "corto.db", c / "ñandú.xlsx"};
        // All at once, in one process, as two exports or two backups of one window.
        std::vector<ArchivoTemporal> abiertos;
        for (std::size_t i = 0; i < destinos.size(); ++i) {
            auto t = ArchivoTemporal::crear(c.str(), 0666, sin_nombre);
            ASSERT_TRUE(t) << std::strerror(t.error());
            escribir(t->fd(), "contenido " + std::to_string(i));
            abiertos.push_back(std::move(*t));
        }
        std::set<std::string> vistos;
        for (const auto& t : abiertos) {
            if (sin_nombre) {
                EXPECT_EQ(t.nombre(), "");  // nothing in the folder while it is written
                continue;
            }
            EXPECT_EQ(t.nombre().size(), 14u) << t.nombre();
            EXPECT_TRUE(es_nombre_temporal(t.nombre())) << t.nombre();
            EXPECT_EQ(leer(t.ruta()).substr(0, 10), "contenido ");
            vistos.insert(t.nombre());
        }
        EXPECT_EQ(c.nombres(), vistos);
        for (std::size_t i = 0; i < destinos.size(); ++i) {
            auto r = abiertos[i].reemplazar(destinos[i]);
            ASSERT_TRUE(r) << std::strerror(r.error()) << " " << destinos[i].size();
        }
        abiertos.clear();
        for (std::size_t i = 0; i < destinos.size(); ++i) EXPECT_EQ(leer(destinos[i]), "contenido " + std::to_string(i));
        EXPECT_EQ(c.nombres().size(), destinos.size());  // no temporary left
    }
}

TEST(ArchivoTemporal, ElQueNoLlegaSeBorraConSusDiarios) {
    Carpeta c;
    std::string nombre;
    {
        auto t = ArchivoTemporal::crear(c.str(), 0600, false);
        ASSERT_TRUE(t);
        nombre = t->nombre();
        escribir(t->ruta() + "-journal", "diario");
        escribir(t->ruta() + "-wal", "wal");
        ASSERT_EQ(c.nombres().size(), 3u);
    }
    EXPECT_EQ(c.nombres(), std::set<std::string>{});
    auto falta = ArchivoTemporal::crear(c / "no-existe", 0600, false);
    ASSERT_FALSE(falta);
    EXPECT_EQ(falta.error(), ENOENT);
    // A destination in a folder that is gone keeps the temporary until it is dropped.
    auto t = ArchivoTemporal::crear(c.str(), 0600, true);
    ASSERT_TRUE(t);
    auto r = t->reemplazar(c / "no-existe/x.db");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ENOENT);
}

TEST(ArchivoTemporal, TomaLosPermisosDeLoQueReemplaza) {
    struct Caso {
        const char* que;
        int previo;  // -1: nothing stood there
        mode_t pedido;
        mode_t umask;
        mode_t esperado;
    };
    const Caso casos[] = {
        {"un archivo privado sigue privado", 0600, 0666, 022, 0600},
        {"uno abierto al grupo sigue igual", 0640, 0600, 077, 0640},
        {"uno de solo lectura sigue de solo lectura", 0444, 0666, 022, 0444},
        {"uno nuevo sigue la umask", -1, 0666, 022, 0644},
        {"uno nuevo con umask cerrada", -1, 0666, 077, 0600},
        {"uno nuevo con umask de grupo", -1, 0666, 027, 0640},
        {"uno nuevo privado aun sin umask", -1, 0600, 0, 0600},
    };
    for (const auto& caso : casos) {
        for (bool sin_nombre : {false, true}) {
            SCOPED_TRACE(std::string(caso.que) + (sin_nombre ? " (sin nombre)" : " (con nombre)"));
            Carpeta c;
            const std::string destino = c / "destino";
            if (caso.previo >= 0) {
                escribir(destino, "viejo");
                ASSERT_EQ(::chmod(destino.c_str(), static_cast<mode_t>(caso.previo)), 0);
            }
            Umask u(caso.umask);
            auto t = ArchivoTemporal::crear(c.str(), caso.pedido, sin_nombre);
            ASSERT_TRUE(t);
            escribir(t->fd(), "nuevo");
            ASSERT_TRUE(t->reemplazar(destino));
            EXPECT_EQ(modo(destino), caso.esperado);
            EXPECT_EQ(leer(destino), "nuevo");
        }
    }
}

TEST(ArchivoTemporal, LimpiezaQuitaSoloLoQueDejoUnProcesoMuerto) {
    Carpeta c;
    // Left by a killed writer: nobody holds them.
    const std::vector<std::string> muertos = {".corvan-Ab12Cd", ".corvan-Ab12Cd-journal", ".corvan-Ab12Cd-wal",
                                              ".corvan-ZZZZZZ", ".corvan-q9q9q9-shm" /* its database is gone */};
    for (const auto& n : muertos) escribir(c / n, "resto");
    // Not ours, or not a file: never touched.
    const std::vector<std::string> ajenos = {".corvan-abc",     ".corvan-ABCDEFG", "x.corvan-tmp-12", "corvan-ABCDEF",
                                             ".corvan-AB_DEF",  ".corvan-ABCDE-",  "libro.xlsx",      ".corvan-AB.DEF",
                                             ".corvan-ABCDEF-journal.bak"};
    for (const auto& n : ajenos) escribir(c / n, "ajeno");
    fs::create_directory(c / ".corvan-Carpet");
    fs::create_symlink(c / "libro.xlsx", c / ".corvan-Enlace");
    // Being written right now, one through this process's own temporary, one held by another
    // open file as a second process would.
    auto vivo = ArchivoTemporal::crear(c.str(), 0600, false);
    ASSERT_TRUE(vivo);
    escribir(vivo->ruta() + "-journal", "diario vivo");
    escribir(c / ".corvan-Otro00", "de otro");
    const int otro = ::open((c / ".corvan-Otro00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(otro, 0);
    ASSERT_EQ(::flock(otro, LOCK_EX), 0);

    limpiar_restos(c.str());

    std::set<std::string> quedan(ajenos.begin(), ajenos.end());
    quedan.insert({".corvan-Carpet", ".corvan-Enlace", vivo->nombre(), vivo->nombre() + "-journal", ".corvan-Otro00"});
    EXPECT_EQ(c.nombres(), quedan);
    // Once its writer is gone, the next clean-up takes it.
    ::close(otro);
    limpiar_restos(c.str());
    quedan.erase(".corvan-Otro00");
    EXPECT_EQ(c.nombres(), quedan);
}

TEST(ArchivoTemporal, TextosDeLosErroresDeEscritura) {
    const struct {
        int numero;
        const char* texto;
    } casos[] = {
        {ENOSPC, "No hay espacio en el disco para guardar el libro. Libera espacio o elige otra carpeta."},
        {EDQUOT, "No hay espacio en el disco para guardar el libro. Libera espacio o elige otra carpeta."},
        {EACCES, "No tienes permiso para guardar el libro en esa carpeta. Elige otra carpeta."},
        {EPERM, "No tienes permiso para guardar el libro en esa carpeta. Elige otra carpeta."},
        {EROFS, "La carpeta está en un disco de solo lectura y no se puede guardar el libro ahí. Elige otra carpeta."},
    };
    for (const auto& caso : casos) EXPECT_EQ(texto_error_escritura(caso.numero, "el libro"), caso.texto) << caso.numero;
    for (int otro : {EIO, ENOENT, ENAMETOOLONG, EFBIG}) EXPECT_EQ(texto_error_escritura(otro, "el libro"), std::nullopt);
}

TEST(ArchivoTemporal, ConservaElDuenoDeLoQueReemplaza) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    Carpeta c;
    const std::string destino = c / "de-otro.xlsx";
    escribir(destino, "viejo");
    ASSERT_EQ(::chown(destino.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(destino.c_str(), 0600), 0);
    auto t = ArchivoTemporal::crear(c.str(), 0666, true);
    ASSERT_TRUE(t);
    escribir(t->fd(), "nuevo");
    ASSERT_TRUE(t->reemplazar(destino));
    struct stat st {};
    ASSERT_EQ(::stat(destino.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(leer(destino), "nuevo");
}

TEST(ArchivoTemporal, LosParcialesDeUnaDescargaSeLimpianIgual) {
    Carpeta c;
    // What a killed download left: nobody holds them.
    const std::vector<std::string> muertos = {".corvan-0f1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5b.tmp",
                                              ".corvan-00000000-0000-4000-8000-000000000000.tmp"};
    for (const auto& n : muertos) {
        EXPECT_TRUE(es_nombre_temporal(n)) << n;
        escribir(c / n, "parcial");
    }
    // Near misses: another case, a missing or moved dash, another ending, another length.
    const std::vector<std::string> ajenos = {".corvan-0F1E2D3C-4B5A-4978-8A9B-0C1D2E3F4A5B.tmp",
                                             ".corvan-0f1e2d3c4b5a-4978-8a9b-0c1d2e3f4a5b.tmp",
                                             ".corvan-0f1e2d3c-4b5a-4978-8a9b0-c1d2e3f4a5b.tmp",
                                             ".corvan-0f1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5b.xml",
                                             ".corvan-0f1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5.tmp",
                                             ".corvan-0f1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5bb.tmp",
                                             ".corvan-0g1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5b.tmp",
                                             "corvan-0f1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5b.tmp"};
    for (const auto& n : ajenos) {
        EXPECT_FALSE(es_nombre_temporal(n)) << n;
        escribir(c / n, "ajeno");
    }
    // One a live download is writing, held as a second process would hold it.
    const std::string vivo = ".corvan-aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee.tmp";
    escribir(c / vivo, "de otro");
    const int otro = ::open((c / vivo).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(otro, 0);
    ASSERT_EQ(::flock(otro, LOCK_EX), 0);

    limpiar_restos(c.str());

    std::set<std::string> quedan(ajenos.begin(), ajenos.end());
    quedan.insert(vivo);
    EXPECT_EQ(c.nombres(), quedan);
    ::close(otro);
    limpiar_restos(c.str());
    quedan.erase(vivo);
    EXPECT_EQ(c.nombres(), quedan);
}

TEST(ArchivoTemporal, PonerComoReemplazaElNombreTalCual) {
    for (bool sin_nombre : {false, true}) {
        SCOPED_TRACE(sin_nombre ? "sin nombre" : "con nombre");
        Carpeta c;
        Carpeta fuera;
        // A link standing at the name is replaced, never written through; a file standing there
        // gives nothing of its own (a download's file is as the umask says).
        escribir(fuera / "victima", "intacto");
        ASSERT_EQ(::chmod((fuera / "victima").c_str(), 0600), 0);
        fs::create_symlink(fuera / "victima", c / "enlace.xml");
        escribir(c / "previo.xml", "viejo");
        ASSERT_EQ(::chmod((c / "previo.xml").c_str(), 0600), 0);
        Umask u(022);
        for (const char* nombre : {"enlace.xml", "previo.xml", "nuevo.xml"}) {
            auto t = ArchivoTemporal::crear(c.str(), 0644, sin_nombre);
            ASSERT_TRUE(t);
            escribir(t->fd(), std::string("cfdi ") + nombre);
            ASSERT_TRUE(t->poner_como(nombre));
        }
        for (const char* nombre : {"enlace.xml", "previo.xml", "nuevo.xml"}) {
            EXPECT_FALSE(fs::is_symlink(c / nombre)) << nombre;
            EXPECT_EQ(leer(c / nombre), std::string("cfdi ") + nombre);
            EXPECT_EQ(modo(c / nombre), 0644u) << nombre;
        }
        EXPECT_EQ(leer(fuera / "victima"), "intacto");
        EXPECT_EQ(c.nombres(), (std::set<std::string>{"enlace.xml", "nuevo.xml", "previo.xml"}));
    }
}

TEST(ArchivoTemporal, ReemplazarNoTomaNadaDeUnEnlace) {
    // The writers pass the file a link names; a link still found at the name (put there after the
    // check) is replaced as it is, and the file it names lends neither content nor mode.
    Carpeta c;
    escribir(c / "ajeno", "intacto");
    ASSERT_EQ(::chmod((c / "ajeno").c_str(), 0604), 0);
    fs::create_symlink(c / "ajeno", c / "destino");
    Umask u(077);
    auto t = ArchivoTemporal::crear(c.str(), 0666, true);
    ASSERT_TRUE(t);
    escribir(t->fd(), "nuevo");
    ASSERT_TRUE(t->reemplazar(c / "destino"));
    EXPECT_FALSE(fs::is_symlink(c / "destino"));
    EXPECT_EQ(modo(c / "destino"), 0600u);
    EXPECT_EQ(leer(c / "ajeno"), "intacto");
    EXPECT_EQ(modo(c / "ajeno"), 0604u);
}
