/*
 * Checks the front-end files built into the program: how a requested path finds its file, which
 * content type it gets, and that each compressed stream opens to its exact bytes. Small sets made
 * in the test cover path fallbacks and damage, while the real embedded set is compared file by
 * file with the front end's build folder. The last tests pin the fixed window and updater settings
 * and require an entry page when the context is built.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "aplicacion.h"
#include "shell/configuracion.h"
#include "shell/recursos.h"

using namespace corvan::shell;
namespace fs = std::filesystem;

namespace {

// A set built in the test: the stored streams are made by the same compressor as the build's.
struct ConjuntoPrueba {
    // These strings own the bytes that the entries of "recursos" point to. They must not change
    // once the entries exist, and a copy of this struct would still point into the original.
    std::vector<std::string> claves, comprimidos;
    std::vector<Recurso> recursos;
    ConjuntoPrueba(std::initializer_list<std::pair<const char*, std::string>> archivos) {
        for (const auto& [k, v] : archivos) {
            claves.emplace_back(k);
            comprimidos.push_back(comprimir(v));
        }
        // A second loop is needed because a growing vector moves its strings, and a short string
        // keeps its characters inside itself. Pointers taken during the first loop could be left
        // dangling.
        for (std::size_t i = 0; i < claves.size(); ++i) {
            const auto& c = comprimidos[i];
            recursos.push_back(Recurso{claves[i], reinterpret_cast<const unsigned char*>(c.data()), c.size(),
                                       std::data(archivos)[i].second.size()});
        }
    }
    // The entries point into this object, so it must outlive the set and whatever is looked up in
    // it.
    ConjuntoRecursos conjunto() const { return {recursos, {}}; }
};

// Turns a missing asset into readable text, so that a failed comparison prints a name and null is
// never dereferenced.
std::string clave_de(const Recurso* r) { return r ? std::string(r->clave) : "(ninguno)"; }

TEST(Recursos, RutaYSusAlternativas) {
    const ConjuntoPrueba p{{"/index.html", "<p>inicio</p>"},
                           {"/assets/index-abc.js", "console.log(1)"},
                           {"/ayuda.html", "ayuda"},
                           {"/guia/index.html", "guía"},
                           {"/corvan.svg", "<svg/>"}};
    // "/guia" has no key of its own and no "/guia.html", so it ends at "/guia/index.html". A path
    // that matches in none of these ways gets the entry page, even one that looks like a file,
    // such as "/assets/index-viejo.js". A slash at the end is not dropped to find a file:
    // "/assets/index-abc.js/" gets the entry page as well.
    const auto c = p.conjunto();
    const std::pair<const char*, const char*> casos[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/assets/index-abc.js", "/assets/index-abc.js"},
        {"/corvan.svg", "/corvan.svg"},
        {"/ayuda", "/ayuda.html"},            // the path with ".html"
        {"/guia", "/guia/index.html"},        // the path with "/index.html"
        {"/guia/", "/guia/index.html"},
        {"/descarga", "/index.html"},         // a route of the page: the entry page
        {"/facturas/detalle/123", "/index.html"},
        {"/assets/index-viejo.js", "/index.html"},
        {"/assets/index-abc.js/", "/index.html"},
        {"/ASSETS/INDEX-ABC.JS", "/index.html"},  // keys are exact
        {"/../index.html", "/index.html"},
    };
    for (const auto& [ruta, esperada] : casos) EXPECT_EQ(clave_de(resolver_ruta(c, ruta)), esperada) << ruta;
}

TEST(Recursos, SinPaginaDeEntradaNoHayAlternativa) {
    const ConjuntoPrueba p{{"/otro.html", "x"}};
    EXPECT_EQ(resolver_ruta(p.conjunto(), "/"), nullptr);
    EXPECT_EQ(resolver_ruta(p.conjunto(), "/nada"), nullptr);
    // The ".html" alternative does not depend on an entry page. Without one, just the last resort
    // is gone, and callers must expect null.
    EXPECT_EQ(clave_de(resolver_ruta(p.conjunto(), "/otro")), "/otro.html");
}

TEST(Recursos, TiposDeContenido) {
    // The type comes from the extension, whatever its case, so "/logo.PNG" is a PNG image. A dot
    // in a folder name does not count: "/carpeta.d/archivo" has no extension and gets the general
    // binary type.
    const std::pair<const char*, const char*> casos[] = {
        {"/index.html", "text/html"},          {"/assets/index-C6rEsRmr.js", "text/javascript"},
        {"/assets/index-C7FFYnCa.css", "text/css"}, {"/corvan.svg", "image/svg+xml"},
        {"/logo.PNG", "image/png"},            {"/favicon.ico", "image/x-icon"},
        {"/fuente.woff2", "font/woff2"},       {"/datos.json", "application/json"},
        {"/sin-extension", "application/octet-stream"}, {"/carpeta.d/archivo", "application/octet-stream"},
    };
    for (const auto& [clave, tipo] : casos) EXPECT_EQ(tipo_contenido(clave), tipo) << clave;
}

TEST(Recursos, DescompresionExactaYFlujoDanado) {
    std::string grande;
    // The numbers repeat after 1000 lines (0, 919, 838 and so on), so the text is large but
    // compresses well, which the size check below relies on.
    for (int i = 0; i < 50000; ++i) grande += "línea " + std::to_string(i * 7919 % 1000) + "\n";
    const ConjuntoPrueba p{{"/index.html", grande}, {"/vacio.txt", ""}};
    const auto c = p.conjunto();
    ASSERT_EQ(descomprimir(c.recursos[0]).value(), grande);
    EXPECT_LT(c.recursos[0].tam_brotli, grande.size() / 4);
    // An empty file must give an empty success, not an error.
    EXPECT_EQ(descomprimir(c.recursos[1]).value(), "");

    std::string roto = p.comprimidos[0];
    // Half a stream must be reported as damage under the asset's key, not returned as a shorter
    // file.
    roto.resize(roto.size() / 2);
    const Recurso cortado{"/index.html", reinterpret_cast<const unsigned char*>(roto.data()), roto.size(), grande.size()};
    EXPECT_EQ(descomprimir(cortado).error(), "embedded asset /index.html is damaged");
    // The stream is whole here but the recorded size is one byte too large, so the size is checked
    // as well as the stream.
    const Recurso mal_tamano{"/index.html", c.recursos[0].brotli, c.recursos[0].tam_brotli, grande.size() + 1};
    EXPECT_FALSE(descomprimir(mal_tamano));
}

std::string leer(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Builds a script hash in the form used by a Content-Security-Policy, single quotes included. The
// 32 bytes of SHA-256 become 44 Base64 characters, and with the 8 of "'sha256-" and the closing
// quote that makes 53, the length checked below.
std::string hash_de(const std::string& datos) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(datos.data()), datos.size(), d);
    unsigned char b64[64] = {};
    const int n = EVP_EncodeBlock(b64, d, sizeof d);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

// The executable holds exactly the front end's build output: every file under its key, each
// stream decompressing to the file's bytes, and the hash of every script.
TEST(Recursos, ElConjuntoIncrustadoEsLaSalidaDelFrontEnd) {
    const fs::path dist = CORVAN_DIST_FRONTEND;
    std::map<std::string, std::string> archivos;
    for (const auto& e : fs::recursive_directory_iterator(dist))
        if (e.is_regular_file()) archivos["/" + e.path().lexically_relative(dist).generic_string()] = leer(e.path());
    const auto c = recursos_incrustados();
    // The loop below goes from the embedded set to the folder, so this count is what catches a
    // file that was never embedded.
    ASSERT_EQ(c.recursos.size(), archivos.size());
    std::vector<std::string> hashes;
    for (const auto& r : c.recursos) {
        auto it = archivos.find(std::string(r.clave));
        ASSERT_NE(it, archivos.end()) << r.clave;
        auto datos = descomprimir(r);
        ASSERT_TRUE(datos) << r.clave;
        EXPECT_EQ(*datos, it->second) << r.clave;
        EXPECT_EQ(r.tam_original, it->second.size());
        // Hashes are gathered in the order of the embedded assets and compared by position, so the
        // set must list its script hashes in that same order.
        if (r.clave.ends_with(".js")) hashes.push_back(hash_de(it->second));
    }
    ASSERT_EQ(c.hashes_script.size(), hashes.size());
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        EXPECT_EQ(c.hashes_script[i], hashes[i]);
        EXPECT_EQ(c.hashes_script[i].size(), 53u);
    }
    // Every root path the entry page names (its bundle, style sheet, icon) is an asset of its own,
    // not the fall-back page.
    const std::string entrada = archivos.at("/index.html");
    // Captures "src" and "href" values that start with "/", so a full address to another site is
    // passed over. The iterator below refers to both this expression and the page text, so both
    // must be named variables.
    const std::regex referencia(R"re((?:src|href)="(/[^"]+)")re");
    int referencias = 0;
    for (auto it = std::sregex_iterator(entrada.begin(), entrada.end(), referencia); it != std::sregex_iterator(); ++it) {
        ++referencias;
        // An exact key search is used because resolver_ruta would answer a missing file with the
        // entry page and hide the fault.
        EXPECT_NE(buscar_clave(c, (*it)[1].str()), nullptr) << (*it)[1].str();
    }
    // Guards against an expression that matches nothing, with which the loop would pass without
    // checking a single path.
    EXPECT_GE(referencias, 2);
}

TEST(Contexto, ConfiguracionFija) {
    const ContextoApp c = construir_contexto();
    ASSERT_EQ(c.ventanas.size(), 1u);
    const auto& v = c.ventanas[0];
    EXPECT_EQ(v.etiqueta, "main");
    EXPECT_EQ(v.titulo, "Corvan");
    EXPECT_EQ(v.url, "index.html");
    EXPECT_EQ(v.ancho, 1280);
    EXPECT_EQ(v.alto, 800);
    EXPECT_EQ(v.ancho_min, 900);
    EXPECT_EQ(v.alto_min, 600);
    EXPECT_FALSE(v.atajos_zoom);
    EXPECT_FALSE(v.incognito);
    EXPECT_EQ(VERSION_APP, "1.3.1");
    EXPECT_EQ(IDENTIFICADOR, "com.corvan.app");
    // The identifier is defined in two places, and the two must stay equal.
    EXPECT_EQ(IDENTIFICADOR, corvan::IDENTIFICADOR_APP);
    ASSERT_EQ(c.actualizador.endpoints.size(), 1u);
    EXPECT_TRUE(c.actualizador.endpoints[0].starts_with("https://"));
    EXPECT_TRUE(c.actualizador.endpoints[0].ends_with("/updates/latest.json"));
    EXPECT_EQ(c.actualizador.pubkey.size(), 152u);
    EXPECT_EQ(c.actualizador.modo_instalacion, "passive");
    // The icon is 32 by 32 pixels of 4 bytes, which makes 4096. The index below, (16 * 32 + 16) *
    // 4 + 3 = 2115, is the opacity byte of the pixel at row 16, column 16.
    EXPECT_EQ(c.icono.size(), 4096u);
    // The icon is drawn: opaque inside, with both the background and the accent present.
    EXPECT_EQ(c.icono[(16 * 32 + 16) * 4 + 3], 255);
    bool acento = false;
    // Steps one pixel at a time and looks for an opaque one whose second byte, the green one, is
    // above 0xa0.
    for (std::size_t i = 0; i < c.icono.size(); i += 4) acento = acento || (c.icono[i + 1] > 0xa0 && c.icono[i + 3] == 255);
    EXPECT_TRUE(acento);
}

TEST(Contexto, SinPaginaDeEntradaFalla) {
    const ConjuntoPrueba p{{"/otro.html", "x"}};
    // A set without "/index.html" is refused when the context is built, so the lack shows at
    // start-up and not as an empty window.
    EXPECT_THROW(construir_contexto(p.conjunto()), std::runtime_error);
}

}  // namespace
