/*
 * Checks which window commands, URLs and file paths the shell lets through, and that writing a
 * file obeys those limits. The first tests ask the permission table, the glob matcher and the URL
 * scope directly. The rest share a fixture that lays out a home folder and a sibling folder
 * outside it, builds a path scope over that home, and passes real files, links and a changing
 * folder link through it. Writes go through that same scope and are also refused when they would
 * reach the program's own database, even where the scope allows the path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stop_token>
#include <thread>

#include <unistd.h>

#include "shell/configuracion.h"
#include "shell/enchufes.h"
#include "shell/permisos.h"
#include "support/entorno.h"

using namespace corvan::shell;
namespace fs = std::filesystem;

namespace {

// Names must match exactly: "open " with a trailing blank and "Dialog" with a capital are refused,
// and so is an empty plug-in or command name. A command absent from the table is refused, so a
// newly permitted command needs a row here.
TEST(Permisos, TablaDeLaVentana) {
    const ContextoApp c = construir_contexto();
    const std::tuple<const char*, const char*, bool> casos[] = {
        {"dialog", "open", true},         {"dialog", "save", true},      {"fs", "write_file", true},
        {"process", "restart", true},     {"updater", "check", true},    {"updater", "download_and_install", true},
        {"opener", "open_url", true},     {"app", "version", true},      {"window", "title", true},
        {"fs", "remove", false},          {"fs", "rename", false},       {"opener", "open_path", false},
        {"process", "spawn", false},      {"shell", "execute", false},   {"updater", "", false},
        {"", "open", false},              {"dialog", "open ", false},    {"Dialog", "open", false},
    };
    for (const auto& [enchufe, comando, permitido] : casos)
        EXPECT_EQ(c.permisos.permitido(enchufe, comando), permitido) << enchufe << "." << comando;
    EXPECT_EQ(c.ventanas_con_permiso, std::vector<std::string_view>{"main"});
}

TEST(Permisos, Glob) {
    const std::tuple<const char*, const char*, bool, bool> casos[] = {
        {"/home/ana/**", "/home/ana/a.xlsx", true, true},
        {"/home/ana/**", "/home/ana/docs/2024/a.xlsx", true, true},
        {"/home/ana/**", "/home/anabel/a.xlsx", true, false},
        {"/home/ana/**", "/home/ana", true, false},
        {"/home/ana", "/home/ana", true, true},
        {"/home/ana", "/home/ana/x", true, false},
        {"/home/*/x", "/home/ana/x", true, true},
        {"/home/*/x", "/home/ana/b/x", true, false},
        {"/home/?na", "/home/ana", true, true},
        {"/home?ana", "/home/ana", true, false},
        {"https://*", "https://sat.gob.mx/a/b?c=d", false, true},
        {"https://*", "http://sat.gob.mx", false, false},
        {"mailto:*", "mailto:ana@ejemplo.mx", false, true},
        {"tel:*", "tel:+52 55 1234 5678", false, true},
        {"tel:*", "file:///etc/passwd", false, false},
        {"**", "", true, true},
    };
    for (const auto& [patron, texto, sep, esperado] : casos)
        EXPECT_EQ(coincide_glob(patron, texto, sep), esperado) << patron << " ~ " << texto;
}

TEST(Permisos, AlcanceDelOpener) {
    const ContextoApp c = construir_contexto();
    const AlcanceUrls a(c.alcance_opener);
    // Plain http passes along with https, mailto and tel.
    for (const char* u : {"https://www.sat.gob.mx/", "http://omawww.sat.gob.mx/x", "mailto:contacto@corvan.app",
                          "tel:5512345678"})
        EXPECT_TRUE(a.permitido(u)) << u;
    for (const char* u : {"file:///home/ana/.bashrc", "app://localhost/", "javascript:alert(1)", "ftp://x", "/etc/passwd",
                          "HTTPS://x", ""})
        EXPECT_FALSE(a.permitido(u)) << u;
}

// Gives each test a fresh folder with two siblings, "casa" as the home and "fuera" as a place
// outside it. The process id and the test name in the path keep tests that run at the same time
// apart.
class AlcanceFs : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("corvan-alcance-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before its clean-up may have left a folder of the same name, and its
        // links or files would change the results.
        fs::remove_all(base_);
        casa_ = base_ / "casa";
        fuera_ = base_ / "fuera";
        fs::create_directories(casa_ / "Documentos");
        fs::create_directories(fuera_);
    }
    void TearDown() override { fs::remove_all(base_); }

    // Builds the program's real file scope, but with its variables pointing into the test folder,
    // so the user's own home plays no part.
    AlcanceRutas alcance() {
        const ContextoApp c = construir_contexto();
        return AlcanceRutas(c.alcance_fs, {{"HOME", casa_.string()}, {"DOCUMENT", (casa_ / "Documentos").string()}});
    }

    fs::path base_, casa_, fuera_;
};

TEST_F(AlcanceFs, DentroDeCasaSiFueraNo) {
    auto a = alcance();
    // The home folder itself is in scope, not just what lies below it.
    EXPECT_TRUE(a.permitido(casa_));
    EXPECT_TRUE(a.permitido(casa_ / "reporte.xlsx"));
    // Neither the file nor its folders need exist: a path can be judged before anything is created
    // there.
    EXPECT_TRUE(a.permitido(casa_ / "no" / "existe" / "aun.txt"));
    EXPECT_TRUE(a.permitido(casa_ / "Documentos" / "diot.txt"));
    EXPECT_FALSE(a.permitido(fuera_ / "reporte.xlsx"));
    EXPECT_FALSE(a.permitido("/etc/passwd"));
    // The text begins with the home folder but the path ends in "fuera", so ".." has to be
    // resolved before comparing.
    EXPECT_FALSE(a.permitido(casa_ / ".." / "fuera" / "x.txt"));
    EXPECT_FALSE(a.permitido(casa_.string() + "x/y.txt"));  // a sibling whose name starts alike
    EXPECT_FALSE(a.permitido("reporte.xlsx"));               // relative paths name nothing certain
    EXPECT_FALSE(a.permitido(""));
}

TEST_F(AlcanceFs, UnEnlaceNoSacaDeCasa) {
    fs::create_directory_symlink(fuera_, casa_ / "atajo");
    auto a = alcance();
    EXPECT_FALSE(a.permitido(casa_ / "atajo" / "x.txt"));
    // This link is made after the scope was built, and its target does not exist. It must still be
    // refused, so links are looked up on disk at each check and a dangling one is not taken for a
    // plain new file.
    fs::create_symlink(fuera_ / "destino.txt", casa_ / "archivo.txt");
    EXPECT_FALSE(a.permitido(casa_ / "archivo.txt"));
}

TEST_F(AlcanceFs, LaRutaElegidaAlGuardarSeAgrega) {
    auto a = alcance();
    const fs::path elegida = fuera_ / "respaldo.db";
    EXPECT_FALSE(a.permitido(elegida));
    // Adding a path widens this one scope object while it is in use. The "." in the second check
    // below shows that the added file is recognised by its normalised path, not by its exact text.
    a.agregar(elegida);
    EXPECT_TRUE(a.permitido(elegida));
    EXPECT_TRUE(a.permitido(fuera_ / "." / "respaldo.db"));
    EXPECT_FALSE(a.permitido(fuera_ / "otro.db"));  // only that file, not its folder
    EXPECT_FALSE(a.permitido(fuera_));
}

TEST_F(AlcanceFs, VariablesSinCarpetaSeOmiten) {
    const ContextoApp c = construir_contexto();
    AlcanceRutas a(c.alcance_fs, {{"HOME", casa_.string()}});  // no documents, downloads or desktop
    EXPECT_TRUE(a.permitido(casa_ / "a.txt"));
    EXPECT_FALSE(a.permitido(fuera_ / "a.txt"));
    // With no variables at all, nothing is in scope, not even "/". A missing variable has to drop
    // its patterns: were it replaced by empty text, what remains of a pattern would start at the
    // root and let in the whole disk.
    AlcanceRutas vacio(c.alcance_fs, {});
    EXPECT_FALSE(vacio.permitido(casa_ / "a.txt"));
    EXPECT_FALSE(vacio.permitido("/"));
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so
// comparing with non-empty text also proves that the file exists.
std::string leer(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST_F(AlcanceFs, EscribirArchivo) {
    auto a = alcance();
    const fs::path destino = casa_ / "reporte.xlsx";
    // The length is given because the data holds a zero byte: without it the string would end
    // after its first four bytes and the test would miss a write that stops there.
    std::string bytes("PK\x03\x04\0\xff datos", 13);
    ASSERT_TRUE(escribir_archivo(a, destino.string(), bytes));
    EXPECT_EQ(leer(destino), bytes);
    // The new text is shorter than the old, so a write that did not cut the file would leave old
    // bytes at its end.
    ASSERT_TRUE(escribir_archivo(a, destino.string(), "corto"));  // an existing file is replaced
    EXPECT_EQ(leer(destino), "corto");

    const auto r = escribir_archivo(a, (fuera_ / "x.txt").string(), "x");
    EXPECT_EQ(r.error(), "forbidden path: " + (fuera_ / "x.txt").string());
    EXPECT_FALSE(fs::exists(fuera_ / "x.txt"));

    // The path is in scope but its folder is missing: the system's error is reported and the
    // folder is not created.
    const auto sin_carpeta = escribir_archivo(a, (casa_ / "no-existe" / "x.txt").string(), "x");
    ASSERT_FALSE(sin_carpeta);
    EXPECT_NE(sin_carpeta.error().find("No such file or directory (os error 2)"), std::string::npos) << sin_carpeta.error();
}

TEST_F(AlcanceFs, EscribirArchivoComoLosLibros) {
    auto a = alcance();
    // The data folder of the program under the home folder, as it is by default: its database
    // and SQLite's files beside it are in the scope, and still never written.
    const Entorno datos_en_casa("XDG_DATA_HOME", (casa_ / ".local" / "share").string());
    const fs::path datos = casa_ / ".local" / "share" / "com.corvan.app";
    fs::create_directories(datos);
    std::ofstream(datos / "corvan.db") << "SQLite format 3";
    fs::create_symlink(datos / "corvan.db", casa_ / "Documentos" / "diot.txt");
    // A hard link has a path of its own that leads to no other name, so resolving links cannot
    // reveal the database behind it. It has to be recognised by the identity of the file.
    fs::create_hard_link(datos / "corvan.db", casa_ / "duro.txt");
    // "corvan.db-wal" does not exist at this point, so it has to be refused by its name. The check
    // after the loop confirms that the attempt did not create it.
    for (const fs::path& p : {datos / "corvan.db", datos / "corvan.db-wal", casa_ / "Documentos" / "diot.txt",
                              casa_ / "duro.txt"}) {
        const auto r = escribir_archivo(a, p.string(), "texto de la DIOT");
        ASSERT_FALSE(r) << p;
        EXPECT_EQ(r.error(), "No se puede guardar el texto en ese archivo: es la base de datos de Corvan; elige otro "
                             "archivo.");
    }
    EXPECT_EQ(leer(datos / "corvan.db"), "SQLite format 3");
    EXPECT_FALSE(fs::exists(datos / "corvan.db-wal"));

    // A link to a file: that file gets the text and keeps its mode, the link stays.
    const fs::path real = casa_ / "Documentos" / "real.txt";
    std::ofstream(real) << "viejo";
    // Mode 0640 differs from the usual 0644 of a new file, so a write that swapped in a fresh file
    // without copying the mode would show.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The target is relative and is resolved from the folder that holds the link, not from the
    // working directory.
    fs::create_symlink("Documentos/real.txt", casa_ / "enlace.txt");
    ASSERT_TRUE(escribir_archivo(a, (casa_ / "enlace.txt").string(), "nuevo"));
    EXPECT_TRUE(fs::is_symlink(casa_ / "enlace.txt"));
    EXPECT_EQ(leer(real), "nuevo");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A link whose file is gone is refused, and nothing is made where it points.
    fs::create_symlink(casa_ / "Documentos" / "borrado.txt", casa_ / "roto.txt");
    // The missing target lies inside the home folder, so this refusal comes from the write and not
    // from the scope.
    const auto roto = escribir_archivo(a, (casa_ / "roto.txt").string(), "x");
    ASSERT_FALSE(roto);
    EXPECT_EQ(roto.error(), "No se puede guardar el texto en ese archivo: es un enlace a un archivo que no existe; "
                            "elige otro archivo.");
    EXPECT_FALSE(fs::exists(casa_ / "Documentos" / "borrado.txt"));
}

// A folder link that another thread keeps swapping between a folder of the user's and the data
// folder: every write lands in the folder it checked or is refused, never on the database.
TEST_F(AlcanceFs, UnEnlaceDeCarpetaCambiadoNoLlevaALaBase) {
    auto a = alcance();
    const Entorno datos_en_casa("XDG_DATA_HOME", (casa_ / ".local" / "share").string());
    const fs::path datos = casa_ / ".local" / "share" / "com.corvan.app";
    fs::create_directories(datos);
    std::ofstream(datos / "corvan.db") << "SQLite format 3";
    const fs::path enlace = casa_ / "dl", nuevo = casa_ / "dl.nuevo";
    fs::create_directory_symlink(casa_ / "Documentos", enlace);
    // Each new link is made under a second name and renamed over the old one, which replaces it in
    // a single step. "dl" therefore exists at every moment and points to one of the two folders,
    // so a write cannot fail merely because the link is missing. The rename also frees the second
    // name for the next round.
    std::jthread cambiador([&](std::stop_token basta) {
        while (!basta.stop_requested())
            for (const fs::path& carpeta : {datos, casa_ / "Documentos"}) {
                fs::create_directory_symlink(carpeta, nuevo);
                fs::rename(nuevo, enlace);
            }
    });
    int escritas = 0, rechazadas = 0;
    // Both outcomes must occur in the 200 tries. If either count stayed at zero, the swap would
    // never have met the writes and the checks after it would prove little.
    for (int i = 0; i < 200; ++i) {
        const auto r = escribir_archivo(a, (enlace / "corvan.db").string(), "texto de la DIOT");
        if (r) {
            ++escritas;
        } else {
            ++rechazadas;
            EXPECT_EQ(r.error(), "No se puede guardar el texto en ese archivo: es la base de datos de Corvan; elige "
                                 "otro archivo.");
        }
    }
    cambiador.request_stop();
    // The thread must have ended before the folders are read and, later, removed by the fixture,
    // or it would go on creating links in them.
    cambiador.join();
    EXPECT_GT(escritas, 0);
    EXPECT_GT(rechazadas, 0);
    EXPECT_EQ(leer(datos / "corvan.db"), "SQLite format 3");
    EXPECT_EQ(leer(casa_ / "Documentos" / "corvan.db"), "texto de la DIOT");
    // Neither a finished nor a refused write may leave behind a working file whose name starts
    // with ".corvan-".
    for (const fs::path& carpeta : {datos, casa_ / "Documentos"})
        for (const auto& e : fs::directory_iterator(carpeta))
            EXPECT_FALSE(e.path().filename().string().starts_with(".corvan-")) << e.path();
}

}  // namespace
