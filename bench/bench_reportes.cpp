// The report commands over a database of stored CFDIs: three years of issued and received
// invoices (some in dollars, some PPD with their payments), credit notes, payment complements and
// payroll receipts, of one taxpayer or shared out among several, as in a bookkeeper's database.
//
//   bench_reportes [CFDIS] [DIRECTORY] [TAXPAYERS]        (100000 CFDIs of 1 taxpayer by default)
//
// Printed, for the first taxpayer: each command through the dispatcher, JSON reply included,
// with its best and median time and the peak memory of the step; then each report statement
// alone against the statement it replaced (run with the RFC-and-date indexes dropped for the
// while, as the old schema planned it), with both times and whether their rows are the same to
// the last bit. A difference ends the run with status 1.
//
// A given directory keeps its corvan.db for later runs (generating a million CFDIs takes minutes).
// CORVAN_BENCH_PRAGMA runs a statement on the connection first (to compare settings such as the
// page cache).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "../tests/reportes/consultas_anteriores.h"
#include "generador_reportes.h"
#include "llamada.h"
#include "setup.h"

using namespace corvan;
namespace fs = std::filesystem;
using reloj = std::chrono::steady_clock;
using bench::RFC;

namespace {

// The peak resident memory of the process since the last reset, in MiB; the kernel lets a
// process reset its own peak, so each step reports its own.
void reiniciar_pico() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double pico_mib() {
    std::ifstream f("/proc/self/status");
    std::string linea;
    while (std::getline(f, linea))
        if (linea.rfind("VmHWM:", 0) == 0) return std::strtod(linea.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

double ms_desde(reloj::time_point t0) { return std::chrono::duration<double, std::milli>(reloj::now() - t0).count(); }

struct Medida {
    double mejor_ms = 0, mediana_ms = 0, pico_mib = 0;
    std::size_t bytes = 0, filas = 0;
};

Respuesta llamar(Aplicacion& app, const std::string& comando, const json& args) {
    std::optional<Respuesta> r;
    auto resolutor = std::make_shared<Resolutor>(comando, [&r](Respuesta x) { r = std::move(x); });
    invoke_handler(Llamada{Peticion{comando, args, &app}, resolutor});
    if (!r || !r->exito) {
        std::fprintf(stderr, "%s falló: %s\n", comando.c_str(), r ? r->cuerpo.c_str() : "sin respuesta");
        std::exit(1);
    }
    return std::move(*r);
}

Medida medir(Aplicacion& app, const std::string& comando, const json& args, int veces) {
    Medida m;
    reiniciar_pico();
    std::vector<double> tiempos;
    for (int i = 0; i < veces; ++i) {
        const auto t0 = reloj::now();
        Respuesta r = llamar(app, comando, args);
        tiempos.push_back(ms_desde(t0));
        m.bytes = r.cuerpo.size();
        if (i == 0) {
            auto v = json::parse(r.cuerpo);
            m.filas = v.is_array() ? v.size() : 1;
        }
    }
    m.pico_mib = pico_mib();
    std::sort(tiempos.begin(), tiempos.end());
    m.mejor_ms = tiempos.front();
    m.mediana_ms = tiempos[tiempos.size() / 2];
    return m;
}

std::string describir(const json& args) {
    std::string a;
    for (const auto& [k, v] : args.items())
        if (v.is_string()) a += k + "=" + v.get<std::string>() + " ";
    return a;
}

// Steps through every row of a statement, reading nothing: the statement's own time.
double ms_de_sentencia(sqlite3* db, const Consulta& q) {
    const auto t0 = reloj::now();
    auto st = Sentencia::preparar(db, q.sql);
    if (!st) {
        std::fprintf(stderr, "%s\n%s\n", st.error().c_str(), q.sql.c_str());
        std::exit(1);
    }
    for (std::size_t i = 0; i < q.parametros.size(); ++i) (void)st->vincular(static_cast<int>(i + 1), q.parametros[i]);
    while (*st->paso()) {
    }
    return ms_desde(t0);
}

struct Par {
    std::string nombre;
    Consulta nueva, anterior;
};

std::vector<Par> pares(const std::string& rfc) {
    return {
        {"reporte_iva 2024", consulta_reporte_iva(rfc, "2024"), anteriores::reporte_iva(rfc, "2024")},
        {"canceladas 2024-06", consulta_canceladas(rfc, "2024-06-01", "2024-06-30"),
         anteriores::canceladas(rfc, "2024-06-01", "2024-06-30")},
        {"canceladas all", consulta_canceladas(rfc, "", ""), anteriores::canceladas(rfc, "", "")},
        {"conciliacion_ppd 2024", consulta_conciliacion_ppd(rfc, "2024"), anteriores::conciliacion_ppd(rfc, "2024")},
        {"conceptos_detalle 2024", consulta_conceptos_detalle(rfc, "2024"), anteriores::conceptos_detalle(rfc, "2024")},
        {"impuestos_detalle 2024", consulta_impuestos_detalle(rfc, "2024"), anteriores::impuestos_detalle(rfc, "2024")},
        {"nomina_desglosada 2024", consulta_nomina_desglosada(rfc, "2024"), anteriores::nomina_desglosada(rfc, "2024")},
        {"nomina 2024", consulta_nomina(rfc, "2024"), anteriores::nomina(rfc, "2024")},
        {"anios_disponibles", consulta_anios_disponibles(rfc), anteriores::anios_disponibles(rfc)},
    };
}

// Each statement against its predecessor, for one taxpayer; false when any differs.
bool comparar(sqlite3* db, const std::string& rfc) {
    std::printf("\nstatements of %s alone, against the ones they replaced (median of 3, ms)\n", rfc.c_str());
    std::printf("%-26s %10s %12s  %s\n", "statement", "now", "replaced", "rows");
    bool iguales = true;
    for (const auto& p : pares(rfc)) {
        std::vector<double> nueva, anterior;
        for (int i = 0; i < 3; ++i) nueva.push_back(ms_de_sentencia(db, p.nueva));
        (void)ejecutar_lote(db, "SAVEPOINT anteriores; DROP INDEX idx_cfdi_emisor_fecha;"
                                " DROP INDEX idx_cfdi_receptor_fecha;");
        for (int i = 0; i < 3; ++i) anterior.push_back(ms_de_sentencia(db, p.anterior));
        (void)ejecutar_lote(db, "ROLLBACK TO anteriores; RELEASE anteriores;");
        std::sort(nueva.begin(), nueva.end());
        std::sort(anterior.begin(), anterior.end());
        const std::string d = anteriores::diferencia(db, p.nueva, p.anterior);
        iguales = iguales && d.empty();
        std::printf("%-26s %10.1f %12.1f  %s\n", p.nombre.c_str(), nueva[1], anterior[1],
                    d.empty() ? "identical" : ("DIFFERENT: " + d).c_str());
    }
    // The DIOT differs on purpose where a supplier has credit notes in the month: checked by its
    // own rule over every month.
    int lineas = 0, con_notas = 0;
    std::string error;
    for (int anio = 2022; anio <= 2024 && error.empty(); ++anio)
        for (int mes = 1; mes <= 12 && error.empty(); ++mes) {
            char periodo[8];
            std::snprintf(periodo, sizeof periodo, "%04d-%02d", anio, mes);
            const auto r = anteriores::comparar_diot(db, rfc, periodo);
            lineas += r.lineas;
            con_notas += r.con_notas;
            error = r.error;
        }
    const double dn = ms_de_sentencia(db, consulta_diot(rfc, "2024-06"));
    (void)ejecutar_lote(db, "SAVEPOINT anteriores; DROP INDEX idx_cfdi_emisor_fecha;"
                            " DROP INDEX idx_cfdi_receptor_fecha;");
    const double da = ms_de_sentencia(db, anteriores::diot(rfc, "2024-06"));
    (void)ejecutar_lote(db, "ROLLBACK TO anteriores; RELEASE anteriores;");
    std::printf("%-26s %10.1f %12.1f  %s\n", "diot 2024-06", dn, da,
                error.empty() ? ("as before but credit notes, 36 months, " + std::to_string(lineas) + " lines, " +
                                 std::to_string(con_notas) + " with credit notes")
                                    .c_str()
                              : ("DIFFERENT: " + error).c_str());
    return iguales && error.empty();
}

}  // namespace

int main(int argc, char** argv) {
    const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int contribuyentes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    const bool conservar = argc > 2;
    const fs::path dir = conservar ? fs::path(argv[2]) : fs::temp_directory_path() /
                                                             ("corvan-bench-reportes-" + std::to_string(::getpid()));
    if (!conservar) fs::remove_all(dir);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);

    reiniciar_pico();
    auto t0 = reloj::now();
    Aplicacion app;
    if (auto r = setup_hook(app); !r) {
        std::fprintf(stderr, "%s\n", r.error().mensaje.c_str());
        return 1;
    }
    std::printf("%-40s %10.1f ms %8.1f MiB peak\n", "start-up (schema and indexes)", ms_desde(t0), pico_mib());
    {
        auto g = app.estado()->bloquear();
        std::int64_t ya = 0;
        if (auto st = Sentencia::preparar(g->db(), "SELECT COUNT(*) FROM cfdi"); st && *st->paso())
            ya = st->entero(0).value_or(0);
        if (ya == 0) {
            reiniciar_pico();
            t0 = reloj::now();
            (void)ejecutar_lote(g->db(), "BEGIN");
            bench::Generador gen{g->db()};
            gen.contribuyentes = contribuyentes;
            gen.generar(total);
            (void)ejecutar_lote(g->db(), "COMMIT");
            std::printf("%-40s %10.1f ms %8.1f MiB peak\n",
                        ("generating " + std::to_string(total) + " CFDIs of " + std::to_string(contribuyentes) +
                         " taxpayer(s)")
                            .c_str(),
                        ms_desde(t0), pico_mib());
        }
        if (const char* pragma = std::getenv("CORVAN_BENCH_PRAGMA")) (void)ejecutar_lote(g->db(), pragma);
        const char* tablas[] = {"cfdi", "impuesto_cfdi", "concepto_cfdi", "pago_documento", "nomina_percepcion",
                                "nomina_deduccion"};
        for (const char* t : tablas) {
            auto st = Sentencia::preparar(g->db(), std::string("SELECT COUNT(*) FROM ") + t);
            if (st && *st->paso()) std::printf("  %-18s %8lld rows\n", t, static_cast<long long>(*st->entero(0)));
        }
        std::error_code ec;
        std::printf("  corvan.db %.0f MiB\n",
                    static_cast<double>(fs::file_size(dir / "com.corvan.app" / "corvan.db", ec)) / (1 << 20));
    }

    const json diot_args = {{"rfc", RFC}, {"periodo", "2024-06"}};
    const json lineas = {{"lineas", json::parse(llamar(app, "obtener_diot", diot_args).cuerpo)}};
    const json anio = {{"rfc", RFC}, {"anio", "2024"}};
    std::vector<std::pair<std::string, json>> casos = {
        // The figures of the first table, in its order.
        {"obtener_reporte_iva", anio},
        {"obtener_diot", diot_args},
        {"obtener_conciliacion_ppd", anio},
        {"obtener_canceladas", {{"rfc", RFC}, {"fechaInicio", "2024-06-01"}, {"fechaFin", "2024-06-30"}}},
        {"obtener_conceptos_detalle", anio},
        {"obtener_impuestos_detalle", anio},
        {"obtener_nomina_desglosada", anio},
        // Further reports of the same taxpayer.
        {"obtener_anios_disponibles", {{"rfc", RFC}}},
        {"obtener_nomina", anio},
        {"obtener_canceladas", {{"rfc", RFC}, {"fechaInicio", ""}, {"fechaFin", ""}}},
        {"generar_txt_diot", lineas},
    };
    // Every RFC and year: the size of the whole database, worth timing only while it is small.
    if (total <= 100000)
        for (const char* c : {"obtener_conceptos_detalle", "obtener_impuestos_detalle", "obtener_conciliacion_ppd"})
            casos.push_back({c, {{"rfc", ""}, {"anio", ""}}});

    std::printf("\n%-26s %-52s %7s %9s %9s %11s %9s\n", "command", "arguments", "rows", "best ms", "median ms",
                "reply MB", "peak MiB");
    for (const auto& [comando, args] : casos) {
        std::string a = comando == "generar_txt_diot" ? std::to_string(args["lineas"].size()) + " lines"
                                                      : describir(args);
        const Medida m = medir(app, comando, args, 7);
        std::printf("%-26s %-52s %7zu %9.1f %9.1f %11.2f %9.1f\n", comando.c_str(), a.c_str(), m.filas, m.mejor_ms,
                    m.mediana_ms, static_cast<double>(m.bytes) / 1e6, m.pico_mib);
    }

    bool iguales = true;
    {
        auto g = app.estado()->bloquear();
        reiniciar_pico();
        t0 = reloj::now();
        iguales = comparar(g->db(), RFC);
        if (contribuyentes > 1) iguales = comparar(g->db(), bench::rfc_de("TAX", contribuyentes - 1)) && iguales;
        std::printf("%-40s %10.1f ms %8.1f MiB peak\n", "comparison with the replaced statements", ms_desde(t0),
                    pico_mib());
    }
    if (!conservar) fs::remove_all(dir);
    return iguales ? 0 : 1;
}
