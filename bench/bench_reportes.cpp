// The report commands over a database of 100,000 stored CFDIs of one taxpayer: three years of
// issued and received invoices (some in dollars, some PPD with their payments), credit notes,
// payment complements and payroll receipts. Each command runs through the dispatcher, JSON
// reply included, and its time is printed.
//
//   bench_reportes [CFDIS] [DIRECTORY] [TAXPAYERS]
//
// A given directory keeps its corvan.db for inspection and later runs. With TAXPAYERS above 1 the
// CFDIs are shared out among that many RFCs, as in a bookkeeper's database; the figures are for
// the first. CORVAN_BENCH_PRAGMA runs a statement on the connection first (to compare settings
// such as the page cache).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "llamada.h"
#include "setup.h"

using namespace corvan;
namespace fs = std::filesystem;
using reloj = std::chrono::steady_clock;

namespace {

constexpr const char* RFC = "TAX010101AB1";

std::string rfc_de(const char* prefijo, int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%06dA%02d", prefijo, n, n % 100);
    return std::string(buf).substr(0, 12);
}

std::string uuid_de(int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-1234-4ABC-8DEF-%012X", n, n * 7919);
    return buf;
}

struct Generador {
    sqlite3* db;
    int contribuyentes = 1;  // the taxpayers whose CFDIs share the database; RFC is the first
    std::mt19937_64 azar{20240601};
    std::optional<Sentencia> cfdi, impuesto, concepto, pago, nomina, percepcion, deduccion;
    std::vector<std::pair<std::string, double>> ppd_pendientes;  // uuid, total

    int entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar); }
    double monto(double a, double b) {
        return std::round(std::uniform_real_distribution<double>(a, b)(azar) * 100) / 100;
    }

    void preparar() {
        cfdi = *Sentencia::preparar(db,
                                    "INSERT INTO cfdi (uuid, tipo, estatus, version, fecha, fecha_timbrado, rfc_emisor,"
                                    " nombre_emisor, rfc_receptor, nombre_receptor, uso_cfdi, subtotal, descuento,"
                                    " total, moneda, tipo_cambio, metodo_pago, forma_pago, lugar_expedicion, serie,"
                                    " folio) VALUES (?1, ?2, ?3, '4.0', ?4, ?4, ?5, ?6, ?7, ?8, 'G03', ?9, 0, ?10,"
                                    " ?11, ?12, ?13, '03', '64000', ?14, ?15)");
        impuesto = *Sentencia::preparar(db,
                                        "INSERT INTO impuesto_cfdi (uuid_cfdi, tipo, traslado_retencion, tasa, importe,"
                                        " base_impuesto) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        concepto = *Sentencia::preparar(db,
                                        "INSERT INTO concepto_cfdi (uuid_cfdi, clave_prod_serv, descripcion, cantidad,"
                                        " clave_unidad, unidad, valor_unitario, importe, descuento)"
                                        " VALUES (?1, '84111506', ?2, ?3, 'E48', 'Servicio', ?4, ?5, 0)");
        pago = *Sentencia::preparar(db,
                                    "INSERT INTO pago_documento (uuid_cfdi_pago, uuid_doc, num_parcialidad,"
                                    " imp_saldo_ant, imp_pagado, imp_saldo_insoluto, moneda_dr, fecha_pago)"
                                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'MXN', ?7)");
        nomina = *Sentencia::preparar(db,
                                      "INSERT INTO nomina_cfdi (uuid_cfdi, version_nomina, tipo_nomina, fecha_pago,"
                                      " curp_trabajador, total_percepciones, total_deducciones)"
                                      " VALUES (?1, '1.2', 'O', ?2, ?3, ?4, ?5)");
        percepcion = *Sentencia::preparar(db,
                                          "INSERT INTO nomina_percepcion (uuid_cfdi, tipo_percepcion, concepto,"
                                          " importe_gravado, importe_exento) VALUES (?1, ?2, ?3, ?4, ?5)");
        deduccion = *Sentencia::preparar(db,
                                         "INSERT INTO nomina_deduccion (uuid_cfdi, tipo_deduccion, concepto, importe)"
                                         " VALUES (?1, ?2, ?3, ?4)");
    }

    static void correr(Sentencia& st) {
        if (auto r = st.ejecutar(); !r) {
            std::fprintf(stderr, "inserción: %s\n", r.error().c_str());
            std::exit(1);
        }
        (void)st.reiniciar();
    }

    void insertar_cfdi(const std::string& uuid, const char* tipo, const char* estatus, const std::string& fecha,
                       const std::string& emisor, const std::string& receptor, double subtotal, double total,
                       const char* moneda, double tc, const char* metodo, int folio) {
        auto& st = *cfdi;
        (void)st.vincular(1, uuid);
        (void)st.vincular(2, tipo);
        (void)st.vincular(3, estatus);
        (void)st.vincular(4, fecha);
        (void)st.vincular(5, emisor);
        (void)st.vincular(6, "NOMBRE DE " + emisor);
        (void)st.vincular(7, receptor);
        (void)st.vincular(8, "NOMBRE DE " + receptor);
        (void)st.vincular(9, subtotal);
        (void)st.vincular(10, total);
        (void)st.vincular(11, moneda);
        (void)st.vincular(12, tc);
        if (metodo) (void)st.vincular(13, metodo); else (void)st.vincular_nulo(13);
        (void)st.vincular(14, "A");
        (void)st.vincular(15, std::to_string(folio));
        correr(st);
    }

    void insertar_impuesto(const std::string& uuid, const char* tipo, const char* tr, double tasa, double base,
                           double importe) {
        auto& st = *impuesto;
        (void)st.vincular(1, uuid);
        (void)st.vincular(2, tipo);
        (void)st.vincular(3, tr);
        (void)st.vincular(4, tasa);
        (void)st.vincular(5, importe);
        (void)st.vincular(6, base);
        correr(st);
    }

    std::string fecha(int dia_del_periodo) {
        // Three calendar years, 2022 to 2024, days spread evenly.
        const int anio = 2022 + dia_del_periodo / 360;
        const int mes = 1 + (dia_del_periodo % 360) / 30;
        const int dia = 1 + dia_del_periodo % 28;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", anio, mes, dia, entre(8, 19), entre(0, 59),
                      entre(0, 59));
        return buf;
    }

    void generar(int total) {
        preparar();
        for (int n = 0; n < total; ++n) {
            const std::string uuid = uuid_de(n);
            const int k = n % contribuyentes;
            const std::string propio = k == 0 ? std::string(RFC) : rfc_de("TAX", k);
            const std::string f = fecha(static_cast<int>(static_cast<long long>(n) * 1080 / total));
            const char* estatus = entre(1, 100) <= 2 ? "Cancelado" : "Vigente";
            const int clase = entre(1, 100);
            if (clase <= 10) {  // payroll receipt issued to one of 150 employees
                const double sueldo = monto(6000, 30000), isr = std::round(sueldo * 12) / 100;
                insertar_cfdi(uuid, "Nomina", estatus, f, propio, rfc_de("EMP", entre(1, 150)), sueldo, sueldo - isr,
                              "MXN", 1.0, "PUE", n);
                auto& st = *nomina;
                (void)st.vincular(1, uuid);
                (void)st.vincular(2, f.substr(0, 10));
                (void)st.vincular(3, "CURP" + std::to_string(n % 150));
                (void)st.vincular(4, sueldo);
                (void)st.vincular(5, isr);
                correr(st);
                const std::pair<const char*, double> percepciones[] = {
                    {"001", sueldo * 0.8}, {"019", sueldo * 0.1}, {"029", sueldo * 0.1}};
                for (const auto& [clave, imp] : percepciones) {
                    auto& p = *percepcion;
                    (void)p.vincular(1, uuid);
                    (void)p.vincular(2, clave);
                    (void)p.vincular(3, "Percepción");
                    (void)p.vincular(4, imp);
                    (void)p.vincular(5, 0.0);
                    correr(p);
                }
                const std::pair<const char*, double> deducciones[] = {{"002", isr}, {"001", sueldo * 0.03}};
                for (const auto& [clave, imp] : deducciones) {
                    auto& d = *deduccion;
                    (void)d.vincular(1, uuid);
                    (void)d.vincular(2, clave);
                    (void)d.vincular(3, "Deducción");
                    (void)d.vincular(4, imp);
                    correr(d);
                }
                insertar_concepto(uuid, 1, sueldo);
                continue;
            }
            if (clase <= 17 && !ppd_pendientes.empty()) {  // payment complement of an earlier PPD invoice
                const auto [doc, tot] = ppd_pendientes.back();
                ppd_pendientes.pop_back();
                insertar_cfdi(uuid, "Pago", estatus, f, propio, rfc_de("CLI", entre(1, 2000)), 0, 0, "XXX", 1.0,
                              nullptr, n);
                const int partes = entre(1, 2);
                double saldo = tot;
                for (int k = 1; k <= partes; ++k) {
                    const double pagado = k == partes ? saldo : std::round(saldo * 50) / 100;
                    auto& st = *pago;
                    (void)st.vincular(1, uuid);
                    (void)st.vincular(2, doc);
                    (void)st.vincular(3, std::int64_t{k});
                    (void)st.vincular(4, saldo);
                    (void)st.vincular(5, pagado);
                    (void)st.vincular(6, saldo - pagado);
                    (void)st.vincular(7, f);
                    correr(st);
                    saldo -= pagado;
                }
                insertar_concepto(uuid, 1, 0);
                continue;
            }
            // Invoice or credit note, issued (55 %) or received from one of 300 suppliers.
            const bool emitida = entre(1, 100) <= 55;
            const char* tipo = entre(1, 100) <= 4 ? "Egreso" : "Ingreso";
            const bool usd = entre(1, 100) <= 5;
            const double tc = usd ? monto(16.5, 20.5) : 1.0;
            const bool ppd = !emitida ? entre(1, 100) <= 10 : entre(1, 100) <= 25;
            const double subtotal = monto(100, 50000);
            struct Linea {
                const char* tipo;
                const char* tr;
                double tasa, base, importe;
            };
            std::vector<Linea> lineas;
            double traslados = 0, retenciones = 0;
            const int tasa = entre(1, 100);
            const double t = tasa <= 80 ? 0.16 : tasa <= 88 ? 0.08 : 0.0;
            const bool exento = tasa > 95;
            const double iva = exento ? 0.0 : std::round(subtotal * t * 100) / 100;
            lineas.push_back({"IVA", "Traslado", exento ? 0.0 : t, subtotal, iva});
            traslados += iva;
            if (entre(1, 100) <= 15) {  // professional services: IVA and ISR withheld
                const double iva_ret = std::round(subtotal * 0.106667 * 100) / 100;
                const double isr_ret = std::round(subtotal * 0.10 * 100) / 100;
                lineas.push_back({"IVA", "Retencion", 0, 0, iva_ret});
                lineas.push_back({"ISR", "Retencion", 0, 0, isr_ret});
                retenciones += iva_ret + isr_ret;
            }
            if (entre(1, 100) <= 3) {
                const double ieps = std::round(subtotal * 0.08 * 100) / 100;
                lineas.push_back({"IEPS", "Traslado", 0.08, subtotal, ieps});
                traslados += ieps;
            }
            const double total = std::round((subtotal + traslados - retenciones) * 100) / 100;
            const std::string otro = emitida ? rfc_de("CLI", entre(1, 2000)) : rfc_de("PRV", entre(1, 300));
            insertar_cfdi(uuid, tipo, estatus, f, emitida ? propio : otro, emitida ? otro : propio, subtotal, total,
                          usd ? "USD" : "MXN", tc, ppd ? "PPD" : "PUE", n);
            for (const auto& l : lineas) insertar_impuesto(uuid, l.tipo, l.tr, l.tasa, l.base, l.importe);
            const int items = entre(1, 4);
            for (int k = 0; k < items; ++k) insertar_concepto(uuid, k + 1, subtotal / items);
            if (ppd && std::string(tipo) == "Ingreso") ppd_pendientes.emplace_back(uuid, total);
        }
    }

    void insertar_concepto(const std::string& uuid, int k, double importe) {
        auto& st = *concepto;
        (void)st.vincular(1, uuid);
        (void)st.vincular(2, "Concepto " + std::to_string(k));
        (void)st.vincular(3, 1.0);
        (void)st.vincular(4, importe);
        (void)st.vincular(5, importe);
        correr(st);
    }
};

struct Medida {
    double mejor_ms, mediana_ms;
    std::size_t bytes;
};

Medida medir(Aplicacion& app, const std::string& comando, const json& args, int veces) {
    std::vector<double> tiempos;
    std::size_t bytes = 0;
    for (int i = 0; i < veces; ++i) {
        std::optional<Respuesta> r;
        auto resolutor = std::make_shared<Resolutor>(comando, [&r](Respuesta x) { r = std::move(x); });
        const auto t0 = reloj::now();
        invoke_handler(Llamada{Peticion{comando, args, &app}, resolutor});
        const auto t1 = reloj::now();
        if (!r || !r->exito) {
            std::fprintf(stderr, "%s falló: %s\n", comando.c_str(), r ? r->cuerpo.c_str() : "sin respuesta");
            std::exit(1);
        }
        bytes = r->cuerpo.size();
        tiempos.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(tiempos.begin(), tiempos.end());
    return {tiempos.front(), tiempos[tiempos.size() / 2], bytes};
}

std::size_t filas(Aplicacion& app, const std::string& comando, const json& args) {
    std::optional<Respuesta> r;
    auto resolutor = std::make_shared<Resolutor>(comando, [&r](Respuesta x) { r = std::move(x); });
    invoke_handler(Llamada{Peticion{comando, args, &app}, resolutor});
    auto v = json::parse(r->cuerpo);
    return v.is_array() ? v.size() : 1;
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

    Aplicacion app;
    if (auto r = setup_hook(app); !r) {
        std::fprintf(stderr, "%s\n", r.error().mensaje.c_str());
        return 1;
    }
    {
        auto g = app.estado()->bloquear();
        std::int64_t ya = 0;
        if (auto st = Sentencia::preparar(g->db(), "SELECT COUNT(*) FROM cfdi"); st && *st->paso())
            ya = st->entero(0).value_or(0);
        if (ya == 0) {
            const auto t0 = reloj::now();
            (void)ejecutar_lote(g->db(), "BEGIN");
            Generador gen{g->db()};
            gen.contribuyentes = contribuyentes;
            gen.generar(total);
            (void)ejecutar_lote(g->db(), "COMMIT");
            std::printf("generated %d CFDIs of %d taxpayer(s) in %.1f s\n", total, contribuyentes,
                        std::chrono::duration<double>(reloj::now() - t0).count());
        }
        if (const char* pragma = std::getenv("CORVAN_BENCH_PRAGMA")) (void)ejecutar_lote(g->db(), pragma);
        const char* tablas[] = {"cfdi", "impuesto_cfdi", "concepto_cfdi", "pago_documento", "nomina_percepcion",
                                "nomina_deduccion"};
        for (const char* t : tablas) {
            auto st = Sentencia::preparar(g->db(), std::string("SELECT COUNT(*) FROM ") + t);
            if (st && *st->paso()) std::printf("  %-18s %8lld rows\n", t, static_cast<long long>(*st->entero(0)));
        }
    }

    const json diot_args = {{"rfc", RFC}, {"periodo", "2024-06"}};
    std::optional<Respuesta> diot;
    {
        auto resolutor = std::make_shared<Resolutor>("obtener_diot", [&diot](Respuesta x) { diot = std::move(x); });
        invoke_handler(Llamada{Peticion{"obtener_diot", diot_args, &app}, resolutor});
    }
    const json lineas = {{"lineas", json::parse(diot->cuerpo)}};

    const std::pair<std::string, json> casos[] = {
        {"obtener_reporte_iva", {{"rfc", RFC}, {"anio", "2024"}}},
        {"obtener_conceptos_detalle", {{"rfc", RFC}, {"anio", "2024"}}},
        {"obtener_conceptos_detalle", {{"rfc", ""}, {"anio", ""}}},
        {"obtener_impuestos_detalle", {{"rfc", RFC}, {"anio", "2024"}}},
        {"obtener_impuestos_detalle", {{"rfc", ""}, {"anio", ""}}},
        {"obtener_nomina_desglosada", {{"rfc", RFC}, {"anio", "2024"}}},
        {"obtener_canceladas", {{"rfc", RFC}, {"fechaInicio", ""}, {"fechaFin", ""}}},
        {"obtener_canceladas", {{"rfc", RFC}, {"fechaInicio", "2024-06-01"}, {"fechaFin", "2024-06-30"}}},
        {"obtener_conciliacion_ppd", {{"rfc", RFC}, {"anio", "2024"}}},
        {"obtener_conciliacion_ppd", {{"rfc", ""}, {"anio", ""}}},
        {"obtener_diot", diot_args},
        {"generar_txt_diot", lineas},
    };
    std::printf("\n%-26s %-40s %8s %10s %10s %12s\n", "command", "arguments", "rows", "best ms", "median ms",
                "reply bytes");
    for (const auto& [comando, args] : casos) {
        std::string a;
        for (const auto& [k, v] : args.items())
            if (k != "lineas") a += k + "=" + v.get<std::string>() + " ";
        if (comando == "generar_txt_diot") a = std::to_string(args["lineas"].size()) + " lines";
        const Medida m = medir(app, comando, args, 7);
        std::printf("%-26s %-40s %8zu %10.1f %10.1f %12zu\n", comando.c_str(), a.c_str(),
                    comando == "generar_txt_diot" ? args["lineas"].size() : filas(app, comando, args), m.mejor_ms,
                    m.mediana_ms, m.bytes);
    }
    if (!conservar) fs::remove_all(dir);
    return 0;
}
