// The hand-off between the thread that reads an export's rows and the one that writes them: every
// cell arrives in order, a text only as long as its cell needs, and what waits in between is
// bounded in bytes however many texts a batch of cells holds.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "libro/destino.h"
#include "libro/texto_libro.h"
#include "libro/tuberia.h"

using namespace corvan;
using namespace corvan::libro;

namespace {

// A text as the tests write it down: its length and a digest of its bytes.
std::string resumen(std::string_view v) {
    return std::to_string(v.size()) + "#" + std::to_string(std::hash<std::string_view>{}(v));
}

// Writes down every cell it is given, or only counts them when `guardar` is false.
class Apuntador final : public Destino {
public:
    explicit Apuntador(bool guardar = true) : guardar_(guardar) {}
    Res<void> texto(std::size_t hoja, std::uint32_t col, std::string_view v) override {
        ++textos;
        bytes += v.size();
        if (guardar_) celdas.push_back("t" + std::to_string(hoja) + ":" + std::to_string(col) + ":" + resumen(v));
        return {};
    }
    Res<void> numero(std::size_t hoja, std::uint32_t col, double v) override {
        if (guardar_) celdas.push_back("n" + std::to_string(hoja) + ":" + std::to_string(col) + ":" + std::to_string(v));
        return {};
    }
    Res<void> fin_fila(std::size_t hoja) override {
        if (guardar_) celdas.push_back("f" + std::to_string(hoja));
        return {};
    }
    std::vector<std::string> celdas;
    std::size_t textos = 0, bytes = 0;

private:
    bool guardar_;
};

long pico_kb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

TEST(Tuberia, PasaCadaCeldaEnOrdenYLosTextosSoloComoLosNecesitaSuCelda) {
    const std::string largo(CARACTERES_SUFICIENTES + 5000, 'x');
    const std::string acentos = [] {
        std::string s;
        for (std::size_t i = 0; i < CARACTERES_SUFICIENTES + 1; ++i) s += "ñ";
        return s;
    }();
    Apuntador salida;
    std::vector<std::string> esperado;
    {
        Tuberia t(salida);
        // Short rows first, more cells than a batch holds; then rows with a text of 30 KB, which
        // fill batches by their size.
        for (std::uint32_t fila = 0; fila < 5000; ++fila) {
            const std::string corto = "fila " + std::to_string(fila);
            const std::string& texto = fila % 100 == 7 ? largo : fila % 100 == 8 ? acentos : corto;
            const std::string_view llega = fila % 100 == 7 ? std::string_view(largo).substr(0, CARACTERES_SUFICIENTES)
                                           : fila % 100 == 8 ? std::string_view(acentos).substr(0, 2 * CARACTERES_SUFICIENTES)
                                                             : std::string_view(corto);
            const std::string otro(fila < 2500 ? 3 : 30000, static_cast<char>('a' + fila % 26));
            const std::string h = std::to_string(fila % 3);
            ASSERT_TRUE(t.texto(fila % 3, 0, texto));
            ASSERT_TRUE(t.numero(fila % 3, 1, fila * 0.5));
            ASSERT_TRUE(t.texto(fila % 3, 2, otro));
            ASSERT_TRUE(t.fin_fila(fila % 3));
            esperado.push_back("t" + h + ":0:" + resumen(llega));
            esperado.push_back("n" + h + ":1:" + std::to_string(fila * 0.5));
            esperado.push_back("t" + h + ":2:" + resumen(otro));
            esperado.push_back("f" + h);
        }
        ASSERT_TRUE(t.terminar());
    }
    ASSERT_EQ(salida.celdas.size(), esperado.size());
    for (std::size_t i = 0; i < esperado.size(); ++i)
        ASSERT_EQ(salida.celdas[i], esperado[i]) << "celda " << i;
}

// 4,096 texts of 16 KB are fewer cells than one batch holds: counted in cells, all 64 MB would
// wait in the batch; counted in bytes, a few megabytes do.
TEST(Tuberia, LoQueEsperaSeCuentaEnBytes) {
    constexpr std::size_t TEXTOS = 4096, LARGO = 16 * 1024;
    const std::string texto(LARGO, 'z');
    Apuntador salida(false);
    const long antes = pico_kb();
    {
        Tuberia t(salida);
        for (std::size_t i = 0; i < TEXTOS; ++i) ASSERT_TRUE(t.texto(0, 0, texto));
        ASSERT_TRUE(t.terminar());
    }
    const long crecio = pico_kb() - antes;
    EXPECT_EQ(salida.textos, TEXTOS);
    EXPECT_EQ(salida.bytes, TEXTOS * LARGO);
    EXPECT_LT(crecio, 24 * 1024) << "the peak grew by " << crecio / 1024 << " MB for 64 MB of texts";
}
