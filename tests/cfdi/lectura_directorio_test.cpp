// Reading a folder on several threads: outcomes handed on in listing order, a bounded number of
// documents and bytes read ahead of the one awaited, and a stop that reads nothing more.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "commands/lectura_directorio.h"

using namespace corvan;
namespace fs = std::filesystem;

namespace {

class LecturaDirectorio : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("corvan-lectura-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // `n` files of `tam` bytes each; sparse, so they cost no disk.
    std::vector<std::string> archivos(std::size_t n, std::uintmax_t tam) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < n; ++i) {
            const fs::path p = dir_ / ("f" + std::to_string(i) + ".xml");
            std::ofstream(p).close();
            fs::resize_file(p, tam);
            out.push_back(p.string());
        }
        return out;
    }

    fs::path dir_;
};

struct Caso {
    const char* nombre;
    std::uintmax_t tam;
    std::size_t adelante_max;  // documents started beyond the last one taken
};

TEST_F(LecturaDirectorio, EnOrdenYConAdelantoAcotado) {
    const Caso casos[] = {
        {"pequenos: el numero de documentos acota", 100, DOCUMENTOS_ADELANTE},
        // 6 MB each: the bytes bound before the count does (the awaited one may pass it).
        {"medianos: los bytes acotan", 6u << 20, BYTES_ADELANTE / (6u << 20) + 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const auto rutas = archivos(400, c.tam);
        std::atomic<std::size_t> iniciados{0};
        auto leer = [&](const std::string& ruta) -> CfdiLeido {
            ++iniciados;
            Cfdi d;
            d.uuid = ruta;
            return d;
        };
        std::size_t siguiente = 0;
        std::size_t mayor_adelanto = 0;
        leer_en_orden(
            rutas,
            [&](std::size_t i, CfdiLeido&& d) {
                EXPECT_EQ(i, siguiente++);
                EXPECT_TRUE(d && d->uuid == rutas[i]);
                // The first one waits, so the threads run as far ahead as they may.
                if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
                mayor_adelanto = std::max(mayor_adelanto, iniciados.load() - (i + 1));
                return true;
            },
            leer);
        EXPECT_EQ(siguiente, rutas.size());
        EXPECT_EQ(iniciados.load(), rutas.size());
        EXPECT_LE(mayor_adelanto, c.adelante_max);
        // The bound is reached, not merely respected by reading one at a time.
        if (std::thread::hardware_concurrency() > 1) {
            EXPECT_GE(mayor_adelanto, c.adelante_max / 2);
        }
        for (const auto& r : rutas) fs::remove(r);
    }
}

TEST_F(LecturaDirectorio, ParaCuandoSeLePide) {
    const auto rutas = archivos(400, 100);
    std::atomic<std::size_t> iniciados{0};
    std::size_t tomados = 0;
    leer_en_orden(
        rutas,
        [&](std::size_t i, CfdiLeido&&) {
            ++tomados;
            return i < 9;
        },
        [&](const std::string&) -> CfdiLeido {
            ++iniciados;
            return Cfdi{};
        });
    EXPECT_EQ(tomados, 10u);
    EXPECT_LE(iniciados.load(), 10 + DOCUMENTOS_ADELANTE);
}

}  // namespace
