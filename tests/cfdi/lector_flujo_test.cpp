// The tokenizer fed a few bytes at a time: the same outcome as over the whole text, with memory
// that follows the open elements and the largest tag, never the length of the document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cfdi/fuente_memoria.h"
#include "cfdi/leer_cfdi_archivo.h"
#include "cfdi/leer_cfdi_xml.h"
#include "texto/utf8.h"

using namespace corvan;
namespace fs = std::filesystem;

namespace {

constexpr const char* TIMBRE = R"(<tfd:TimbreFiscalDigital UUID="ab-cd" FechaTimbrado="2024-01-02T00:00:00"/>)";

std::string resultado(const Res<Cfdi>& r) { return r ? "ok " + serializar_cfdi(*r) : "error " + r.error(); }

}  // namespace

// Every cut: a token, a quoted value, a comment or a byte order mark split between two reads.
TEST(LectorFlujo, MismoResultadoQueEnMemoria) {
    const std::string t = TIMBRE;
    const std::string casos[] = {
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><cfdi:Comprobante Total=\"1.5\" Moneda='U&amp;SD'>" + t +
            "<cfdi:Emisor Rfc=\"A>B\" Nombre=\"x\"/></cfdi:Comprobante>",
        "<!DOCTYPE c [<!ENTITY a \"b\"><!ELEMENT c ANY>]><!-- <x> --><![CDATA[</y>]]><c>" + t + "</c>",
        "<a><b>" + t,  // open to the end
        "<a></b>" + t,
        "<a>" + t + "</a></a>",
        t + "<!-- sin fin",
        t + "<![CDATA[ sin fin",
        t + "<?pi sin fin",
        t + "<!DOCTYPE sin fin",
        t + "<!DOCTYPE>",
        t + "<!-",
        t + "<!",
        t + "<",
        t + "<cfdi:Emisor Nombre=\"sin comilla final/>",
        t + "</a",
        "",
        "\xEF\xBB",
        "texto sin marcas",
    };
    for (const auto& doc : casos) {
        const std::string esperado = resultado(leer_cfdi_xml(doc));
        for (std::size_t trozo : {1u, 2u, 3u, 5u, 17u, 1000u}) {
            xml::FuenteMemoria f(doc, trozo);
            EXPECT_EQ(resultado(leer_cfdi_xml(f, 16)), esperado) << "trozo " << trozo << ": " << doc;
        }
    }
}

TEST(LectorFlujo, MemoriaSegunProfundidadYEtiqueta) {
    // Many closed elements and much character data: the buffer never grows past its block.
    std::string plano = TIMBRE;
    for (int i = 0; i < 20000; ++i) plano += "<cfdi:Concepto Importe=\"1\">texto de relleno</cfdi:Concepto>";
    {
        xml::FuenteMemoria f(plano, 4096);
        xml::LectorXml l(f, 4096);
        std::size_t maximo = 0;
        for (auto ev = l.siguiente(); ev && *ev != xml::Evento::FinEntrada; ev = l.siguiente())
            maximo = std::max(maximo, l.memoria());
        EXPECT_LE(maximo, 4096u + 256u) << "of " << plano.size() << " bytes";
    }
    // 100,000 elements left open: two bytes each for a one-letter name, not the document again.
    std::string profundo;
    for (int i = 0; i < 100000; ++i) profundo += "<a>";
    {
        xml::FuenteMemoria f(profundo, 4096);
        xml::LectorXml l(f, 4096);
        auto ev = l.siguiente();
        while (ev && *ev != xml::Evento::FinEntrada) ev = l.siguiente();
        ASSERT_TRUE(ev);
        EXPECT_EQ(l.profundidad(), 100000u);
        EXPECT_LE(l.memoria(), 2u * 100000u * 2u + 4096u);
        EXPECT_LT(l.memoria(), profundo.size());
    }
    // One attribute of 1 MB: the buffer grows to hold that tag, and no further.
    const std::string grande(1 << 20, 'x');
    const std::string doc = "<cfdi:Emisor Nombre=\"" + grande + "\"/>" + plano;
    xml::FuenteMemoria f(doc, 65536);
    xml::LectorXml l(f, 4096);
    std::size_t maximo = 0;
    for (auto ev = l.siguiente(); ev && *ev != xml::Evento::FinEntrada; ev = l.siguiente())
        maximo = std::max(maximo, l.memoria());
    EXPECT_GE(maximo, grande.size());
    EXPECT_LE(maximo, 2 * grande.size() + 8192);
}

TEST(LectorFlujo, Utf8PartidoEntreLecturas) {
    const std::string casos[] = {
        "a\xC3\xB1" "b", "\xE2\x82\xAC", "\xF0\x9F\x98\x80" "z", "\xC3", "\xE2\x82", "\xC3\x28", "\xED\xA0\x80",
        "\xF4\x90\x80\x80", "\xC0\xAF", "\xF8\x88\x80\x80\x80", "x\x80", "\xF0\x9F\x98",
    };
    for (const auto& s : casos)
        for (std::size_t corte = 0; corte <= s.size(); ++corte)
            for (std::size_t corte2 = corte; corte2 <= s.size(); ++corte2) {
                ValidadorUtf8 v;
                const bool ok = v.agregar(s.substr(0, corte)) && v.agregar(s.substr(corte, corte2 - corte)) &&
                                v.agregar(s.substr(corte2)) && v.terminar();
                EXPECT_EQ(ok, es_utf8_valido(s)) << corte << "," << corte2 << " in " << s;
            }
}

// A fault in the bytes of the file wins over a fault of the document met earlier, as when the
// file was read whole before being parsed.
TEST(LectorFlujo, ArchivoFallaDeLecturaAntesQueDeDocumento) {
    char plantilla[] = "/tmp/corvan-flujo-XXXXXX";
    const fs::path dir = ::mkdtemp(plantilla);
    const std::string roto = "<a></b>" + std::string(200000, ' ') + "\xE9";
    std::ofstream(dir / "roto.xml", std::ios::binary) << roto;
    std::ofstream(dir / "bien.xml", std::ios::binary) << std::string(TIMBRE) + std::string(300000, ' ') + "<!-- ñ -->";
    auto r = leer_cfdi_archivo(dir / "roto.xml");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().al_leer);
    EXPECT_EQ(r.error().texto, "stream did not contain valid UTF-8");
    auto b = leer_cfdi_archivo(dir / "bien.xml");
    ASSERT_TRUE(b) << b.error().texto;
    EXPECT_EQ(b->uuid, "AB-CD");
    std::ofstream(dir / "solo_roto.xml", std::ios::binary) << "<a></b>";
    r = leer_cfdi_archivo(dir / "solo_roto.xml");
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().al_leer);
    EXPECT_EQ(r.error().texto, "Error parseando XML: ill-formed document: expected `</a>`, but `</b>` was found");
    fs::remove_all(dir);
}
