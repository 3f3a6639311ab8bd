// Where a file the user named is written: through links to the file they name, never through a
// dangling one, and never onto the program's database or the files SQLite keeps beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "archivo_temporal.h"
#include "destino_escritura.h"
#include "support/entorno.h"

namespace fs = std::filesystem;
using namespace corvan;
using Motivo = RechazoDestino::Motivo;

namespace {

void escribir(const fs::path& ruta, const std::string& datos) { std::ofstream(ruta, std::ios::binary) << datos; }

std::string leer(const fs::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Whether the folder held open is the one at `ruta`.
bool es_la_carpeta(const Descriptor& carpeta, const fs::path& ruta) {
    struct stat a {}, b {};
    return ::fstat(carpeta.get(), &a) == 0 && ::stat(ruta.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// A data folder with its database, the -wal and -shm a running program keeps (no -journal: a WAL
// database has none), and the places around it the cases point at.
class Destinos : public ::testing::Test {
protected:
    void SetUp() override {
        char plantilla[] = "/tmp/corvan-destinos-XXXXXX";
        raiz_ = ::mkdtemp(plantilla);
        datos_ = raiz_ / "datos";
        fs::create_directories(datos_);
        fs::create_directories(raiz_ / "otra");
        base_ = datos_ / "corvan.db";
        escribir(base_, "SQLite format 3");
        escribir(datos_ / "corvan.db-wal", "wal");
        escribir(datos_ / "corvan.db-shm", "shm");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(raiz_, ec);
    }
    std::string en(const std::string& relativa) const { return (raiz_ / relativa).string(); }

    fs::path raiz_, datos_, base_;
};

TEST_F(Destinos, LaBaseYSusArchivosNuncaSonDestino) {
    fs::create_symlink(base_, raiz_ / "enlace-a-la-base");
    fs::create_symlink("../datos/corvan.db", raiz_ / "otra" / "relativo");
    fs::create_symlink(raiz_ / "enlace-a-la-base", raiz_ / "cadena-a-la-base");
    fs::create_hard_link(base_, raiz_ / "duro-a-la-base");
    fs::create_hard_link(datos_ / "corvan.db-wal", raiz_ / "duro-al-wal");
    fs::create_directory_symlink(datos_, raiz_ / "atajo");
    // Names that are not there yet: the journal, and the -wal once a checkpoint removed it.
    fs::create_symlink(datos_ / "corvan.db-journal", raiz_ / "enlace-al-journal");
    const char* casos[] = {
        "datos/corvan.db",          "datos/corvan.db-wal",   "datos/corvan.db-shm",      "datos/corvan.db-journal",
        "datos/./corvan.db",        "otra/../datos/corvan.db", "atajo/corvan.db",         "atajo/corvan.db-journal",
        "enlace-a-la-base",         "otra/relativo",         "cadena-a-la-base",         "duro-a-la-base",
        "duro-al-wal",              "enlace-al-journal",
    };
    for (const char* caso : casos) {
        auto r = resolver_destino(en(caso), base_);
        ASSERT_FALSE(r) << caso << " -> " << r->ruta;
        EXPECT_EQ(r.error().motivo, Motivo::base_de_datos) << caso;
    }
    fs::remove(datos_ / "corvan.db-wal");
    for (const char* caso : {"datos/corvan.db-wal", "atajo/corvan.db-wal"}) {
        auto r = resolver_destino(en(caso), base_);
        ASSERT_FALSE(r) << caso;
        EXPECT_EQ(r.error().motivo, Motivo::base_de_datos) << caso;
    }
    // With no database given, the same names are files like any other.
    EXPECT_TRUE(resolver_destino(en("datos/corvan.db"), fs::path()));
}

TEST_F(Destinos, LoQueSoloSeLeParecePuedeEscribirse) {
    escribir(raiz_ / "otra" / "corvan.db", "otro");  // the same name in another folder
    escribir(datos_ / "libro.xlsx", "viejo");        // a file of its own beside the database
    const struct {
        const char* ruta;
        const char* carpeta;
    } casos[] = {
        {"otra/corvan.db", "otra"},       {"otra/corvan.db-wal", "otra"}, {"datos/corvan.dbx", "datos"},
        {"datos/corvan.db-wal2", "datos"}, {"datos/libro.xlsx", "datos"},  {"datos/nuevo.xlsx", "datos"},
    };
    for (const auto& caso : casos) {
        auto r = resolver_destino(en(caso.ruta), base_);
        ASSERT_TRUE(r) << caso.ruta << " " << static_cast<int>(r.error().motivo);
        EXPECT_EQ(r->ruta, en(caso.ruta));
        EXPECT_TRUE(es_la_carpeta(r->carpeta, en(caso.carpeta))) << caso.ruta;
        EXPECT_EQ(r->nombre, fs::path(caso.ruta).filename().string());
    }
}

TEST_F(Destinos, UnEnlaceLlevaAlArchivoQueNombra) {
    escribir(raiz_ / "otra" / "real.xlsx", "viejo");
    fs::create_symlink(raiz_ / "otra" / "real.xlsx", raiz_ / "absoluto");
    fs::create_symlink("real.xlsx", raiz_ / "otra" / "relativo");
    fs::create_symlink("otra/relativo", raiz_ / "cadena");
    fs::create_symlink(raiz_ / "cadena", raiz_ / "cadena-larga");
    fs::create_symlink("nuevo.xlsx", raiz_ / "otra" / "a-uno-nuevo");
    for (const char* caso : {"absoluto", "otra/relativo", "cadena", "cadena-larga"}) {
        auto r = resolver_destino(en(caso), base_);
        ASSERT_TRUE(r) << caso;
        EXPECT_TRUE(fs::equivalent(r->ruta, raiz_ / "otra" / "real.xlsx")) << caso << " -> " << r->ruta;
        EXPECT_TRUE(es_la_carpeta(r->carpeta, raiz_ / "otra")) << caso;
        EXPECT_EQ(r->nombre, "real.xlsx") << caso;
    }
    // A link whose file is gone is refused, not followed into making it again.
    auto roto = resolver_destino(en("otra/a-uno-nuevo"), base_);
    ASSERT_FALSE(roto);
    EXPECT_EQ(roto.error().motivo, Motivo::enlace_roto);
}

TEST_F(Destinos, LoQueNoEsUnArchivoSeRechaza) {
    fs::create_symlink("nada", raiz_ / "roto");
    fs::create_symlink("roto", raiz_ / "cadena-rota");
    fs::create_symlink(raiz_ / "sin-carpeta" / "x.xlsx", raiz_ / "sin-carpeta-enlace");
    fs::create_symlink("bucle-b", raiz_ / "bucle-a");
    fs::create_symlink("bucle-a", raiz_ / "bucle-b");
    fs::create_directory_symlink(raiz_ / "otra", raiz_ / "a-carpeta");
    escribir(raiz_ / "archivo", "no es carpeta");
    ASSERT_EQ(::mkfifo((raiz_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink(raiz_ / "fifo", raiz_ / "a-fifo");
    const struct {
        const char* ruta;
        Motivo motivo;
        int numero;
    } casos[] = {
        {"roto", Motivo::enlace_roto, 0},
        {"cadena-rota", Motivo::enlace_roto, 0},
        {"sin-carpeta-enlace", Motivo::enlace_roto, 0},
        {"bucle-a", Motivo::sistema, ELOOP},
        {"otra", Motivo::carpeta, 0},
        {"a-carpeta", Motivo::carpeta, 0},
        {"otra/", Motivo::carpeta, 0},
        {"otra/..", Motivo::carpeta, 0},
        {"fifo", Motivo::no_es_archivo, 0},
        // A folder that is missing, or is a file, cannot be held open: the system's words.
        {"sin-carpeta/x.xlsx", Motivo::sistema, ENOENT},
        {"archivo/x.xlsx", Motivo::sistema, ENOTDIR},
        {"a-fifo", Motivo::no_es_archivo, 0},
    };
    for (const auto& caso : casos) {
        auto r = resolver_destino(en(caso.ruta), base_);
        ASSERT_FALSE(r) << caso.ruta;
        EXPECT_EQ(r.error().motivo, caso.motivo) << caso.ruta;
        if (caso.motivo == Motivo::sistema) {
            EXPECT_EQ(r.error().numero, caso.numero) << caso.ruta;
        }
    }
}

// The folder is held from the check to the rename: a folder link swapped meanwhile, to the data
// folder, moves nothing, and a name put in the folder meanwhile is checked again.
TEST_F(Destinos, LaCarpetaComprobadaEsDondeLlega) {
    fs::create_directory_symlink(raiz_ / "otra", raiz_ / "dl");
    auto r = resolver_destino(en("dl/corvan.db"), base_);
    ASSERT_TRUE(r);
    fs::remove(raiz_ / "dl");
    fs::create_directory_symlink(datos_, raiz_ / "dl");
    EXPECT_TRUE(recomprobar_destino(*r, base_));
    auto t = ArchivoTemporal::crear(r->carpeta.get(), 0666, true);
    ASSERT_TRUE(t);
    escribir(t->ruta(), "libro");
    ASSERT_TRUE(t->reemplazar(r->nombre));
    EXPECT_EQ(leer(raiz_ / "otra" / "corvan.db"), "libro");
    EXPECT_EQ(leer(base_), "SQLite format 3");

    // What was put under the name after the first check.
    auto otro = resolver_destino(en("otra/nuevo.xlsx"), base_);
    ASSERT_TRUE(otro);
    EXPECT_TRUE(recomprobar_destino(*otro, base_));
    fs::create_hard_link(base_, raiz_ / "otra" / "nuevo.xlsx");
    ASSERT_FALSE(recomprobar_destino(*otro, base_));
    EXPECT_EQ(recomprobar_destino(*otro, base_).error().motivo, Motivo::base_de_datos);
    fs::remove(raiz_ / "otra" / "nuevo.xlsx");
    fs::create_directory(raiz_ / "otra" / "nuevo.xlsx");
    EXPECT_EQ(recomprobar_destino(*otro, base_).error().motivo, Motivo::carpeta);
    fs::remove(raiz_ / "otra" / "nuevo.xlsx");
    // A link put there is replaced by the rename, never followed: it may stay.
    fs::create_symlink(base_, raiz_ / "otra" / "nuevo.xlsx");
    EXPECT_EQ(recomprobar_destino(*otro, base_).error().motivo, Motivo::base_de_datos);
    fs::remove(raiz_ / "otra" / "nuevo.xlsx");
    fs::create_symlink(raiz_ / "otra" / "corvan.db", raiz_ / "otra" / "nuevo.xlsx");
    EXPECT_TRUE(recomprobar_destino(*otro, base_));
}

TEST_F(Destinos, LaBaseDelDirectorioDeDatos) {
    // The check without a database given takes the one the program opens.
    const Entorno datos("XDG_DATA_HOME", raiz_.string());
    fs::create_directories(raiz_ / "com.corvan.app");
    escribir(raiz_ / "com.corvan.app" / "corvan.db", "SQLite format 3");
    auto r = resolver_destino(en("com.corvan.app/corvan.db-shm"));
    auto otro = resolver_destino(en("otra/x.xlsx"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().motivo, Motivo::base_de_datos);
    EXPECT_TRUE(otro);
}

TEST(TextosDestino, DicenQueArchivoEligio) {
    EXPECT_EQ(texto_rechazo_destino({Motivo::base_de_datos, 0}, "el libro"),
              "No se puede guardar el libro en ese archivo: es la base de datos de Corvan; elige otro archivo.");
    EXPECT_EQ(texto_rechazo_destino({Motivo::enlace_roto, 0}, "el respaldo"),
              "No se puede guardar el respaldo en ese archivo: es un enlace a un archivo que no existe; elige otro "
              "archivo.");
    for (Motivo m : {Motivo::sistema, Motivo::carpeta, Motivo::no_es_archivo})
        EXPECT_EQ(texto_rechazo_destino({m, EACCES}, "el libro"), std::nullopt);
    EXPECT_EQ(texto_ruta_no_archivo({Motivo::carpeta, 0}), "la ruta es una carpeta");
    EXPECT_EQ(texto_ruta_no_archivo({Motivo::no_es_archivo, 0}),
              "la ruta no es un archivo normal (es una tubería, un dispositivo o un socket)");
    for (Motivo m : {Motivo::sistema, Motivo::base_de_datos, Motivo::enlace_roto})
        EXPECT_EQ(texto_ruta_no_archivo({m, EACCES}), std::nullopt);
}

}  // namespace
