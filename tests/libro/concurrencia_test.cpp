// A long export runs beside the other commands: while it writes, a screen's command reads and
// another writes the database, and both are answered before the export is.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>

#include "llamada.h"
#include "setup.h"

using namespace corvan;
namespace fs = std::filesystem;

namespace {

struct Respuestas {
    std::mutex m;
    std::promise<Respuesta> promesa;
};

// Hands a command to invoke_handler and returns a future for its answer. The callback holds the
// shared pointer, so the promise outlives this function however late the answer comes. A promise
// can be set only once, so a second answer would throw. app is passed by address and must outlive
// the command.
std::future<Respuesta> lanzar(Aplicacion& app, std::string comando, json args) {
    auto c = std::make_shared<Respuestas>();
    auto futuro = c->promesa.get_future();
    auto r = std::make_shared<Resolutor>(comando, [c](Respuesta resp) { c->promesa.set_value(std::move(resp)); });
    EXPECT_TRUE(invoke_handler(Llamada{Peticion{comando, std::move(args), &app}, r}));
    return futuro;
}

class ExportacionAparte : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps simultaneous runs apart, and anything an earlier run with the same
        // id left behind is removed first.
        dir_ = fs::temp_directory_path() / ("corvan-libro-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        // Runs only after XDG_DATA_HOME points at dir_, so that a data path taken from that
        // variable falls inside the temporary directory.
        ASSERT_TRUE(setup_hook(app_));
        auto g = app_.estado()->bloquear();
        ASSERT_TRUE(g);
        // 150,000 line items of 75,000 CFDIs of one taxpayer: seconds of writing.
        ASSERT_TRUE(ejecutar_lote(g->db(),
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 75000)"
            " INSERT INTO cfdi (uuid, tipo, estatus, fecha, rfc_emisor, nombre_emisor, rfc_receptor,"
            " nombre_receptor, subtotal, total, moneda, tipo_cambio, serie, folio)"
            " SELECT printf('%08d-0000-4000-8000-000000000000', i), 'Ingreso', 'Vigente',"
            " printf('2024-%02d-%02dT10:00:00', i % 12 + 1, i % 28 + 1), 'AAA010101AAA', 'Emisor',"
            " 'XAXX010101000', 'Receptor', 100, 116, 'MXN', 1, 'A', i FROM n;"
            " INSERT INTO concepto_cfdi (uuid_cfdi, clave_prod_serv, descripcion, cantidad, clave_unidad, unidad,"
            " valor_unitario, importe, descuento) SELECT uuid, '01010101', 'Producto ' || folio, 1, 'H87', 'Pieza',"
            " 50, 50, 0 FROM cfdi UNION ALL SELECT uuid, '02020202', 'Otro', 2, 'H87', 'Pieza', 25, 50, 0 FROM cfdi;"));
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    Aplicacion app_;
};

TEST_F(ExportacionAparte, OtrosComandosNoEsperan) {
    const std::string ruta = (dir_ / "conceptos.xlsx").string();
    // Launched first so that the other commands meet it under way. The test depends on its size:
    // if the export ended before the two short commands, the zero-second wait further down would
    // find it ready and fail, so fewer rows in SetUp could break the test.
    auto exportacion = lanzar(app_, "exportar_libro",
                              json{{"tipo", "conceptos_filas"}, {"rfc", "AAA010101AAA"}, {"anio", ""}, {"ruta", ruta}});
    // The commands of a screen, run as the window runs them, one after the other.
    auto anios = lanzar(app_, "obtener_anios_disponibles", json{{"rfc", "AAA010101AAA"}});
    // The wait is bounded so that a command held up by the export fails here after five seconds
    // instead of blocking in get.
    ASSERT_EQ(anios.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const Respuesta a = anios.get();
    EXPECT_TRUE(a.exito) << a.cuerpo;
    // The generated dates vary only month and day, as i % 12 + 1 and i % 28 + 1: row 75,000 is
    // 2024-01-17, and no other year appears.
    EXPECT_EQ(a.cuerpo, R"(["2024"])");
    auto escritura = lanzar(app_, "set_config", json{{"key", "xml_dir"}, {"value", "/tmp"}});
    ASSERT_EQ(escritura.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(escritura.get().exito);
    // Both were answered while the export was still writing.
    EXPECT_EQ(exportacion.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    ASSERT_EQ(exportacion.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const Respuesta e = exportacion.get();
    ASSERT_TRUE(e.exito) << e.cuerpo;
    // Two line items for each of 75,000 CFDIs make 150,000 rows; the empty anio leaves none of
    // them out.
    EXPECT_EQ(e.cuerpo, R"({"hojas":[{"nombre":"Conceptos","filas":150000}]})");
    EXPECT_TRUE(fs::is_regular_file(ruta));
}

}  // namespace
