/*
 * Drives hay_nodo_de_render over a temporary folder that stands in for /dev/dri, expecting true
 * when it holds an entry such as renderD128 and false for display-only, look-alike, empty or
 * absent contents.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "shell/aceleracion.h"

using namespace corvan::shell;
namespace fs = std::filesystem;

namespace {

TEST(Aceleracion, SoloUnNodoDeRenderCuentaComoGpu) {
    struct Caso {
        const char* equipo;
        std::vector<const char*> nodos;
        bool gpu;
    };
    const Caso casos[] = {
        {"sin dispositivos", {}, false},
        {"solo pantalla (KMS sin render)", {"card0"}, false},
        {"GPU", {"card0", "renderD128"}, true},
        {"dos GPU", {"card0", "card1", "renderD128", "renderD129"}, true},
        {"render sin card", {"renderD128"}, true},
        {"nombres parecidos", {"by-path", "render", "card0-renderD"}, false},
    };
    // The process id keeps two test runs on the same machine from deleting each other's folder.
    const fs::path base = fs::temp_directory_path() / ("corvan-dri-" + std::to_string(::getpid()));
    for (const auto& c : casos) {
        // Emptied for every case, or nodes left by the previous one would still count.
        fs::remove_all(base);
        fs::create_directories(base);
        for (const char* n : c.nodos) std::ofstream(base / n).put('\0');
        EXPECT_EQ(hay_nodo_de_render(base), c.gpu) << c.equipo;
    }
    fs::remove_all(base);
    EXPECT_FALSE(hay_nodo_de_render(base)) << "sin carpeta /dev/dri";
}

}  // namespace
