// The list commands through the dispatcher: what each does before and after taking the lock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>

#include <unistd.h>

#include "llamada.h"
#include "setup.h"

using namespace corvan;
namespace fs = std::filesystem;

namespace {

// Gives each test its own data directory, named after the process and the test so that parallel
// runs don't share one. Commands go through llamar, and envenenar leaves app_ with a poisoned lock
// for the rest of the test.
class ComandosListas : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("corvan-cmd-listas-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        // Has to come after XDG_DATA_HOME is set. The fixture only removes dir_ and never creates
        // it, so the test that writes l.csv there relies on the directory existing once this
        // returns.
        ASSERT_TRUE(setup_hook(app_));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Sends one command through invoke_handler and blocks until its Resolutor is answered. The
    // callback holds the promise by shared pointer, so the answer may come from another thread; a
    // promise takes a single value, so a second answer would throw.
    Respuesta llamar(const std::string& comando, json args) {
        auto promesa = std::make_shared<std::promise<Respuesta>>();
        auto futuro = promesa->get_future();
        auto r = std::make_shared<Resolutor>(comando, [promesa](Respuesta resp) { promesa->set_value(std::move(resp)); });
        EXPECT_TRUE(invoke_handler(Llamada{Peticion{comando, std::move(args), &app_}, r}));
        EXPECT_EQ(futuro.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return futuro.get();
    }

    void envenenar() {
        try {
            // The guard has to live inside the try block: the exception destroys it during
            // unwinding, and a lock released that way is marked as poisoned.
            auto g = app_.estado()->bloquear();
            ASSERT_TRUE(g);
            throw std::runtime_error("fallo con el lock tomado");
        } catch (const std::runtime_error&) {
        }
        ASSERT_TRUE(app_.estado()->envenenado());
    }

    fs::path dir_;
    Aplicacion app_;
};

TEST_F(ComandosListas, LockEnvenenado) {
    const fs::path csv = dir_ / "l.csv";
    std::ofstream(csv) << "RFC,Situacion\nAAA010101AAA,Presunto\n";
    auto r = llamar("importar_lista_negra", {{"tipo", "69-B"}, {"csvPath", csv.string()}});
    ASSERT_TRUE(r.exito) << r.cuerpo;
    EXPECT_EQ(r.cuerpo, "1");
    // Comes after an import that succeeded with the same arguments, so the failures below can only
    // be due to the lock.
    envenenar();

    const std::string envenenado = texto_json("poisoned lock: another task failed inside");
    const std::pair<const char*, json> bloqueados[] = {
        {"importar_lista_negra", {{"tipo", "69-B"}, {"csvPath", csv.string()}}},
        {"obtener_stats_listas", json::object()},
        {"obtener_alertas_cfdis", {{"rfc", "AAA010101AAA"}}},
        {"verificar_rfcs", {{"rfcs", {"AAA010101AAA"}}}},
    };
    for (const auto& [comando, args] : bloqueados) {
        auto resp = llamar(comando, args);
        EXPECT_FALSE(resp.exito) << comando;
        EXPECT_EQ(resp.cuerpo, envenenado) << comando;
    }
    // What is decided before the lock is still answered.
    auto vacia = llamar("verificar_rfcs", {{"rfcs", json::array()}});
    EXPECT_TRUE(vacia.exito);
    EXPECT_EQ(vacia.cuerpo, "[]");
    auto sin_archivo = llamar("importar_lista_negra", {{"tipo", "69-B"}, {"csvPath", (dir_ / "no.csv").string()}});
    EXPECT_EQ(sin_archivo.cuerpo, texto_json("No se pudo leer el archivo: No such file or directory (os error 2)"));
    // List names are compared exactly: the lower-case "69-b" is not "69-B", and is refused by name
    // even with the lock poisoned.
    auto desconocida = llamar("descargar_lista_sat", {{"tipo", "69-b"}});
    EXPECT_EQ(desconocida.cuerpo, texto_json("Tipo de lista no reconocido: 69-b"));
}

}  // namespace
