// The report commands behind a poisoned database lock: each one refuses to run a statement,
// while the DIOT text, which needs no database, still answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include <unistd.h>

#include "llamada.h"
#include "setup.h"

using namespace corvan;
namespace fs = std::filesystem;

namespace {

// The callback writes into the local `r` by reference, so this only works for commands that answer
// before `invoke_handler` returns. If no answer came, the fallback has an empty body, which
// matches neither text expected below.
Respuesta llamar(Aplicacion& app, const std::string& comando, json args) {
    std::optional<Respuesta> r;
    auto resolutor = std::make_shared<Resolutor>(comando, [&r](Respuesta x) { r = std::move(x); });
    EXPECT_TRUE(invoke_handler(Llamada{Peticion{comando, std::move(args), &app}, resolutor})) << comando;
    EXPECT_TRUE(r.has_value()) << comando;  // synchronous commands answer before returning
    return r.value_or(Respuesta{false, ""});
}

TEST(Reportes, CerrojoEnvenenado) {
    // The process id keeps simultaneous runs apart, and the first `remove_all` clears what an
    // earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("corvan-reportes-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    Aplicacion app;
    ASSERT_TRUE(setup_hook(app));
    auto estado = app.estado();
    // The throw destroys `g` during unwinding, with the lock still held. The assertion after the
    // block confirms the state is poisoned before any command runs.
    try {
        auto g = estado->bloquear();
        throw std::runtime_error("falla con el cerrojo tomado");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(estado->envenenado());

    const json rfc_anio = {{"rfc", "AAA010101AAA"}, {"anio", "2024"}};
    const std::pair<const char*, json> comandos[] = {
        {"obtener_reporte_iva", rfc_anio},
        {"obtener_conceptos_detalle", rfc_anio},
        {"obtener_impuestos_detalle", rfc_anio},
        {"obtener_nomina_desglosada", rfc_anio},
        {"obtener_conciliacion_ppd", rfc_anio},
        {"obtener_canceladas", {{"rfc", ""}, {"fechaInicio", ""}, {"fechaFin", ""}}},
        {"obtener_diot", {{"rfc", "AAA010101AAA"}, {"periodo", "2024-03"}}},
    };
    for (const auto& [comando, args] : comandos) {
        const Respuesta r = llamar(app, comando, args);
        EXPECT_FALSE(r.exito) << comando;
        // The body is JSON, so the quotes around the message are part of the expected text.
        EXPECT_EQ(r.cuerpo, "\"poisoned lock: another task failed inside\"") << comando;
    }
    // An empty list of lines gives an empty JSON string, two quote characters.
    const Respuesta txt = llamar(app, "generar_txt_diot", {{"lineas", json::array()}});
    EXPECT_TRUE(txt.exito);
    EXPECT_EQ(txt.cuerpo, "\"\"");
    fs::remove_all(dir);
}

}  // namespace
