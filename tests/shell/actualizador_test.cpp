/*
 * Tests the path of an update from its announcement to the replaced executable: version parsing
 * and ordering, the manifest that offers a version, the minisign-style signature over the
 * artifact, the updater's settings, and the final swap of the file on disk. Each stage is called
 * directly with text or bytes built here, so nothing is downloaded. Results carry their error as
 * text, and the manifest and signature tests compare many of those messages exactly. The
 * installation tests share a temporary folder that is made afresh and removed around each of them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

#include "red/interruptores_prueba.h"
#include "shell/actualizador.h"
#include "shell/configuracion.h"
#include "shell/minisign.h"
#include "shell/version.h"
#include "shell_prueba.h"

using namespace corvan::shell;
namespace fs = std::filesystem;

namespace {

// Reads a version that the test takes to be valid. The check is EXPECT rather than ASSERT because
// ASSERT returns without a value and so cannot be used in a function that returns one; after a bad
// text the test is marked failed and goes on with a default Version.
Version v(const char* t) {
    auto r = leer_version(t);
    EXPECT_TRUE(r) << t;
    return r.value_or(Version{});
}

TEST(Version, LecturaYOrden) {
    for (const char* malo : {"", "1", "1.3", "1.3.1.0", "01.3.1", "1.03.1", "1.3.1-", "1.3.1-rc..1", "1.3.1-01",
                             "1.3.1+", "a.b.c", "1.3.1 ", " 1.3.1", "-1.3.1", "1.3.1-ré", "v1.3.1", "V1.3.1",
                             "9.9.9+a/b", "9.9.9+../../x", "9.9.9+a..b", "9.9.9+a.", "9.9.9+ré", "9.9.9+a b",
                             "9.9.9-a_b", "9.9.9-\u202egnp", "9.9.9+\u202e", "9.9.9+a+b", "9.9.9\n",
                             "99999999999999999999.0.0"})
        EXPECT_FALSE(leer_version(malo)) << malo;
    // A NUL would cut the package's file name short.
    EXPECT_FALSE(leer_version(std::string_view("9.9.9+a\0b", 9)));
    // The length is passed explicitly: a string_view made from the bare literal would stop at the
    // NUL and see the valid text 9.9.9. Five characters plus the NUL make 6.
    EXPECT_FALSE(leer_version(std::string_view("9.9.9\0", 6)));
    // 18446744073709551615 is the largest unsigned 64-bit number and must still be read, while the
    // twenty nines in the list above overflow and are refused.
    for (const char* bueno : {"0.0.0", "1.0.0-0A.is.legal", "1.0.0-x-y-z.--", "1.0.0+001", "1.0.0+21AF26D3----117B344092BD",
                              "1.0.0-alpha+build.1-a.0", "18446744073709551615.0.0"})
        EXPECT_TRUE(leer_version(bueno)) << bueno;
    // Ascending precedence, as the semantic-versioning rules order them.
    const char* orden[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.3.0", "1.3.1-rc.1", "1.3.1",
                           "1.3.2", "1.4.0", "1.10.0", "2.0.0", "10.0.0"};
    // Every pair is compared in both directions, and each version with itself, by expecting the
    // same ordering as that of the indices. For example 1.3.0 (index 8) against 1.10.0 (index 13)
    // must be less, which a comparison as text would get wrong.
    for (std::size_t i = 0; i < std::size(orden); ++i)
        for (std::size_t j = 0; j < std::size(orden); ++j)
            EXPECT_EQ(comparar(v(orden[i]), v(orden[j])), i <=> j) << orden[i] << " vs " << orden[j];
    // Build metadata after the plus sign takes no part in precedence, so a rebuild of the same
    // version counts as equal.
    EXPECT_EQ(comparar(v("1.3.1+build.7"), v("1.3.1")), std::strong_ordering::equal);
}

// Both arguments are pasted into the JSON as they are: the version must already be escaped for a
// JSON string, and plataformas must be a complete JSON value. The \n in the raw string stays a
// JSON escape and becomes a line break when the manifest is parsed.
std::string manifiesto(const std::string& version, const std::string& plataformas) {
    return R"({"version":")" + version + R"(","notes":"Novedades\nSegunda línea","pub_date":"2025-05-01T12:00:00Z","platforms":)" +
           plataformas + "}";
}

// The second platform shows that the entry is chosen by key: the tests ask for linux-x86_64 and
// must get that entry's URL and signature.
const std::string PLATAFORMA =
    R"({"linux-x86_64":{"signature":"c2ln","url":"https://actualizaciones.corvan.app/corvan-1.4.0"},"windows-x86_64":{"signature":"x","url":"https://x/y.msi"}})";

TEST(Manifiesto, SoloSeOfreceUnaVersionMasNueva) {
    const Version actual = v("1.3.1");
    // The result has two levels: the outer one says whether the manifest could be read, the inner
    // one whether it offers an update. Both are checked before the fields are used.
    auto r = leer_manifiesto(manifiesto("1.4.0", PLATAFORMA), actual, "linux-x86_64");
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(*r);
    EXPECT_EQ((*r)->version, "1.4.0");
    EXPECT_EQ((*r)->notas, "Novedades\nSegunda línea");
    EXPECT_EQ((*r)->fecha, "2025-05-01T12:00:00Z");
    EXPECT_EQ((*r)->url, "https://actualizaciones.corvan.app/corvan-1.4.0");
    EXPECT_EQ((*r)->firma, "c2ln");

    // The same version, two older ones, a pre-release of the installed one and one that differs in
    // build metadata alone: each is a readable manifest with nothing to offer, not an error.
    for (const char* no_nueva : {"1.3.1", "1.3.0", "0.9.9", "1.3.1-rc.2", "1.3.1+otra.compilacion"}) {
        auto n = leer_manifiesto(manifiesto(no_nueva, PLATAFORMA), actual, "linux-x86_64");
        ASSERT_TRUE(n) << no_nueva;
        EXPECT_FALSE(*n) << no_nueva;
    }
    // A version that is not newer needs no artifact for this platform.
    EXPECT_FALSE(*leer_manifiesto(manifiesto("1.3.1", "{}"), actual, "linux-x86_64"));
    // A pre-release is offered when it ranks above the installed version: 1.3.2-beta.1 comes
    // before 1.3.2 but after 1.3.1.
    EXPECT_TRUE(*leer_manifiesto(manifiesto("1.3.2-beta.1", PLATAFORMA), actual, "linux-x86_64"));

    // The notes and the date are optional; without them the offer still stands and the fields are
    // empty.
    auto sin_notas = leer_manifiesto(R"({"version":"2.0.0","platforms":)" + PLATAFORMA + "}", actual, "linux-x86_64");
    ASSERT_TRUE(sin_notas);
    EXPECT_FALSE((*sin_notas)->notas);
    EXPECT_FALSE((*sin_notas)->fecha);
}

TEST(Manifiesto, Errores) {
    const Version actual = v("1.3.1");
    // The expected messages are std::string rather than C strings because one of them contains a
    // NUL, which has to survive into the error text.
    const std::pair<std::string, std::string> casos[] = {
        {"<html>", "invalid update manifest: not JSON"},
        {R"({"platforms":{}})", "invalid update manifest: missing field `version`"},
        {R"({"version":140})", "invalid update manifest: invalid type: integer `140`, expected a string"},
        {manifiesto("1.4", PLATAFORMA), "invalid update manifest: `1.4` is not a semantic version"},
        {manifiesto("v9.9.9", PLATAFORMA), "invalid update manifest: `v9.9.9` is not a semantic version"},
        {manifiesto("9.9.9+a/b", PLATAFORMA), "invalid update manifest: `9.9.9+a/b` is not a semantic version"},
        {manifiesto("9.9.9+a\\u0000b", PLATAFORMA),
         "invalid update manifest: `9.9.9+a" + std::string(1, '\0') + "b` is not a semantic version"},
        {R"({"version":"1.4.0"})", "invalid update manifest: missing field `platforms`"},
        {manifiesto("1.4.0", R"({"windows-x86_64":{"signature":"x","url":"https://x"}})"),
         "the update manifest offers no artifact for linux-x86_64"},
        {manifiesto("1.4.0", R"({"linux-x86_64":{"url":"https://x"}})"),
         "invalid update manifest: missing field `signature`"},
        {manifiesto("1.4.0", R"({"linux-x86_64":{"signature":"x","url":"http://x/corvan"}})"),
         "invalid update manifest: the artifact URL is not HTTPS"},
    };
    for (const auto& [texto, error] : casos) {
        auto r = leer_manifiesto(texto, actual, "linux-x86_64");
        ASSERT_FALSE(r) << texto;
        EXPECT_EQ(r.error(), error);
    }
}

TEST(Manifiesto, DescripcionParaLaPagina) {
    // A missing date is written as null instead of being left out, so the page finds the same keys
    // in each description.
    DescripcionActualizacion d{7, "1.4.0", "1.3.1", "Notas", std::nullopt};
    corvan::EscritorJson w;
    d.serialize(w);
    EXPECT_EQ(w.str(), R"({"id":7,"version":"1.4.0","currentVersion":"1.3.1","body":"Notas","date":null})");
}

TEST(Firma, FirmarYVerificar) {
    const auto par = generar_par_claves();
    const auto clave = leer_clave_publica(a_base64(par.publica));
    ASSERT_TRUE(clave) << clave.error();
    // 152 Base64 characters hold 112 to 114 bytes, so what is encoded is the whole text of a
    // public-key file; a bare 32-byte key would take 44.
    EXPECT_EQ(a_base64(par.publica).size(), 152u);
    const std::string datos = "\x7f" "ELF el ejecutable nuevo\0con bytes nulos";
    auto firma = firmar(par.secreta, datos, "timestamp:1\tfile:corvan\tversion:1.4.0");
    ASSERT_TRUE(firma) << firma.error();
    // What a good signature answers is its trusted comment, which says what the data is for.
    EXPECT_EQ(verificar_firma(*clave, datos, a_base64(*firma)).value(), "timestamp:1\tfile:corvan\tversion:1.4.0");

    // One changed byte of the artifact, of the trusted comment or of either signature is refused.
    EXPECT_EQ(verificar_firma(*clave, datos + " ", a_base64(*firma)).error(),
              "the update's signature does not verify with the configured public key");
    // The replacement is as long as the original, 11 characters, so the file keeps its layout and
    // the signature over the data still holds. The refusal has to come from the second signature,
    // the one that covers the trusted comment.
    std::string comentario = *firma;
    comentario.replace(comentario.find("file:corvan"), 11, "file:otro!!");
    EXPECT_EQ(verificar_firma(*clave, datos, a_base64(comentario)).error(),
              "the trusted comment of the update's signature does not verify with the configured public key");
    // Cuts the signature file into its four lines: untrusted comment, signature, trusted comment
    // and the signature over that comment. Text after the last line break would be dropped, so the
    // loop relies on each line ending in one.
    const auto lineas = [&] {
        std::vector<std::string> ls;
        std::string s = *firma;
        for (std::size_t p; (p = s.find('\n')) != std::string::npos; s.erase(0, p + 1)) ls.push_back(s.substr(0, p));
        return ls;
    }();
    // The decoded line starts with a 2-byte algorithm and an 8-byte key id, followed by the 64
    // signature bytes. Byte 40 therefore falls in the signature itself, and the key id still
    // matches.
    auto linea_firma = de_base64(lineas[1]).value();
    linea_firma[40] ^= 1;
    const std::string alterada = lineas[0] + "\n" + a_base64(linea_firma) + "\n" + lineas[2] + "\n" + lineas[3] + "\n";
    EXPECT_FALSE(verificar_firma(*clave, datos, a_base64(alterada)));

    // Another key, even for the same data, is refused before any signature is checked.
    const auto otra = leer_clave_publica(a_base64(generar_par_claves().publica)).value();
    EXPECT_EQ(verificar_firma(otra, datos, a_base64(*firma)).error(),
              "the update was signed with another key than the configured public key");
    // Giving the other key the expected id gets it past the comparison of ids, so this refusal has
    // to come from the signature check itself.
    ClavePublica misma_id = otra;
    misma_id.id = clave->id;
    EXPECT_FALSE(verificar_firma(misma_id, datos, a_base64(*firma)));

    for (const char* basura : {"", "no es base64", "aG9sYQ=="})
        EXPECT_FALSE(verificar_firma(*clave, datos, basura)) << basura;
}

// Signatures and keys made by the reference minisign tool, in both of its signature forms.
TEST(Firma, FormatoDeMinisign) {
    // The path starts from the source folder set at build time, so the samples are found whatever
    // the working directory is.
    const fs::path dir = fs::path(CORVAN_SOURCE_DIR) / "tests/shell/minisign";
    const auto clave = leer_clave_publica(a_base64(leer(dir / "clave.pub")));
    ASSERT_TRUE(clave) << clave.error();
    const std::string artefacto = leer(dir / "artefacto");
    for (const char* sig : {"artefacto.minisig", "artefacto.legado.minisig"}) {
        const std::string firma = a_base64(leer(dir / sig));
        EXPECT_TRUE(verificar_firma(*clave, artefacto, firma)) << sig;
        EXPECT_FALSE(verificar_firma(*clave, artefacto.substr(1), firma)) << sig;
    }
}

TEST(Firma, ClavePublicaDelProyecto) {
    // The key in the settings and the committed file must change together; updating one alone
    // fails this test.
    const ContextoApp c = construir_contexto();
    const auto clave = leer_clave_publica(c.actualizador.pubkey);
    ASSERT_TRUE(clave) << clave.error();
    // The configured text is the committed public-key file, Base64-encoded.
    EXPECT_EQ(c.actualizador.pubkey, a_base64(leer(fs::path(CORVAN_SOURCE_DIR) / "src/shell/clave_actualizaciones.pub")));
    for (const char* mala : {"", "abc", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKeHh4Cg=="})
        EXPECT_FALSE(leer_clave_publica(mala)) << mala;
}

TEST(Actualizador, AjustesInutilizablesFallan) {
    const ContextoApp c = construir_contexto();
    // Cleared before the first check so that a value inherited from the environment cannot decide
    // the result, and cleared again at the end for later tests.
    constexpr const char* CLAVE_PRUEBA = "CORVAN_PRUEBA_CLAVE_ACTUALIZACION";
    ::unsetenv(CLAVE_PRUEBA);
    EXPECT_TRUE(Actualizador::crear(c.actualizador, VERSION_APP, "/tmp/corvan"));
    auto http = c.actualizador;
    http.endpoints = {"http://actualizaciones.corvan.app/updates/latest.json"};
    EXPECT_EQ(Actualizador::crear(http, VERSION_APP, "/tmp/corvan").error(),
              "the updater's endpoint http://actualizaciones.corvan.app/updates/latest.json is not HTTPS");
    auto sin_clave = c.actualizador;
    sin_clave.pubkey = "x";
    EXPECT_FALSE(Actualizador::crear(sin_clave, VERSION_APP, "/tmp/corvan"));
    // The test-only override replaces the configured key in the build the tests use; a build
    // without the test switches (the package's) keeps its own key whatever the environment says.
    const bool compilados = corvan::red::interruptores_prueba_compilados();
    ::setenv(CLAVE_PRUEBA, "x", 1);
    // An unusable override over a good configured key: creation fails where the switch is compiled
    // in and succeeds where the variable is ignored.
    EXPECT_EQ(bool(Actualizador::crear(c.actualizador, VERSION_APP, "/tmp/corvan")), !compilados);
    ::setenv(CLAVE_PRUEBA, a_base64(generar_par_claves().publica).c_str(), 1);
    // The reverse: the configured key is unusable and the override is good, so creation succeeds
    // only where the override is honoured.
    EXPECT_EQ(bool(Actualizador::crear(sin_clave, VERSION_APP, "/tmp/corvan")), compilados);
    ::unsetenv(CLAVE_PRUEBA);
    auto a = Actualizador::crear(c.actualizador, VERSION_APP, "/tmp/corvan").value();
    // An id is valid only after a check has produced an offer, so on a new updater id 3 is
    // unknown.
    EXPECT_EQ(a->descargar_e_instalar(3, [](std::string) {}).error(), "no update with id 3: check for updates first");
}

class Instalacion : public ::testing::Test {
protected:
    // The folder is removed first because a run that was cut short may have left one with the same
    // process id.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("corvan-instalar-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // One of the tests takes away the folder's write permission; without giving it back, its
        // contents could not be deleted.
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(Instalacion, ReemplazaConservandoPermisos) {
    // The block around the stream closes it, so the old text is on disk before the mode and inode
    // are recorded.
    const fs::path exe = dir_ / "corvan";
    { std::ofstream(exe) << "viejo"; }
    ::chmod(exe.c_str(), 0750);
    struct stat antes{};
    ::stat(exe.c_str(), &antes);
    ASSERT_TRUE(instalar_ejecutable(exe, "nuevo y más largo"));
    EXPECT_EQ(leer(exe), "nuevo y más largo");
    struct stat despues{};
    ::stat(exe.c_str(), &despues);
    EXPECT_EQ(despues.st_mode & 07777, 0750u);
    EXPECT_NE(despues.st_ino, antes.st_ino);  // a new file renamed into place, not rewritten
    // Nothing is left behind beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(Instalacion, CarpetaSinPermisoDeEscritura) {
    // Permission bits do not stop root, so the write would succeed and the expected failure would
    // not occur.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    const fs::path exe = dir_ / "corvan";
    { std::ofstream(exe) << "viejo"; }
    // Replacing a file by rename needs write permission on its folder, not on the file. Read and
    // execute stay so that the old executable can still be read afterwards.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    auto r = instalar_ejecutable(exe, "nuevo");
    ASSERT_FALSE(r);
    // rfind with position 0 tests for a prefix. The system's own reason follows it and is left out
    // of the comparison.
    EXPECT_EQ(r.error().rfind("cannot replace the executable " + exe.string() + ": ", 0), 0u) << r.error();
    EXPECT_EQ(leer(exe), "viejo");
}

TEST_F(Instalacion, DestinoQueNoSePuedeReemplazar) {
    const fs::path carpeta = dir_ / "es-carpeta";
    // A regular file cannot be renamed onto a directory, so the replacement fails although the
    // surrounding folder is writable.
    fs::create_directories(carpeta / "dentro");
    auto r = instalar_ejecutable(carpeta, "nuevo");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("cannot replace the executable " + carpeta.string() + ": ", 0), 0u) << r.error();
    EXPECT_TRUE(fs::is_directory(carpeta / "dentro"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // the temporary file is gone
}

}  // namespace
