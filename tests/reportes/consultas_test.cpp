// The report statements: how SQLite plans each of them (through the RFC-and-date indexes, never
// reading a whole table), and that they give exactly the rows of the statements they replaced
// over a generated database of three taxpayers.
#include <gtest/gtest.h>

#include <regex>

#include "../../bench/generador_reportes.h"
#include "consultas/consultas_reportes.h"
#include "esquema.h"
#include "reportes/consultas_anteriores.h"

using namespace corvan;

namespace {

Db abrir_con_esquema() {
    sqlite3* crudo = nullptr;
    sqlite3_open(":memory:", &crudo);
    Db db(crudo);
    EXPECT_TRUE(ejecutar_lote(db.get(), ESQUEMA_SQL));
    return db;
}

std::vector<std::string> plan(sqlite3* db, const Consulta& q) {
    auto st = Sentencia::preparar(db, "EXPLAIN QUERY PLAN " + q.sql);
    EXPECT_TRUE(st) << (st ? "" : st.error()) << "\n" << q.sql;
    std::vector<std::string> lineas;
    if (!st) return lineas;
    while (*st->paso()) lineas.push_back(*st->texto(3));
    return lineas;
}

std::string unir(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += "  " + x + "\n";
    return s;
}

// The first 40 characters of a text (by the bytes that begin one), anything else as it came: a
// cut the workbooks' statements can be given, short enough to cut the generated names.
constexpr std::size_t PRIMEROS = 40;
void primeros(sqlite3_context* ctx, int, sqlite3_value** v) {
    if (sqlite3_value_type(v[0]) != SQLITE_TEXT) return sqlite3_result_value(ctx, v[0]);
    const std::string_view s(reinterpret_cast<const char*>(sqlite3_value_text(v[0])),
                             static_cast<std::size_t>(sqlite3_value_bytes(v[0])));
    std::size_t i = 0;
    for (std::size_t c = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && c++ == PRIMEROS) break;
    sqlite3_result_text(ctx, s.data(), static_cast<int>(i), SQLITE_TRANSIENT);
}
void registrar_primeros(sqlite3* db) {
    ASSERT_EQ(sqlite3_create_function_v2(db, "primeros", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, primeros,
                                         nullptr, nullptr, nullptr),
              SQLITE_OK);
}

struct CasoPlan {
    std::string nombre;
    Consulta consulta;
    std::vector<std::string> indices;  // each must appear in the plan, as SQLite writes it
};

const std::string RFC = "AAA010101AAA";
const std::string EMISOR_PERIODO = "idx_cfdi_emisor_fecha (rfc_emisor=? AND fecha>? AND fecha<?)";
const std::string RECEPTOR_PERIODO = "idx_cfdi_receptor_fecha (rfc_receptor=? AND fecha>? AND fecha<?)";
const std::string EMISOR = "idx_cfdi_emisor_fecha (rfc_emisor=?)";
const std::string RECEPTOR = "idx_cfdi_receptor_fecha (rfc_receptor=?)";
const std::string POR_FECHA = "idx_cfdi_fecha (fecha>? AND fecha<?)";
const std::string POR_ESTATUS = "idx_cfdi_estatus (estatus=?)";

std::vector<CasoPlan> casos_de_plan() {
    std::vector<CasoPlan> casos = {
        {"reporte_iva", consulta_reporte_iva(RFC, "2024"),
         {EMISOR_PERIODO, RECEPTOR_PERIODO, "c USING INTEGER PRIMARY KEY (rowid=?)"}},
        {"anios_disponibles", consulta_anios_disponibles(RFC), {EMISOR, RECEPTOR}},
        {"diot", consulta_diot(RFC, "2024-03"), {RECEPTOR_PERIODO, "idx_impuesto_cfdi_uuid"}},
        {"canceladas rfc", consulta_canceladas(RFC, "", ""), {EMISOR, RECEPTOR}},
        {"canceladas rfc mes", consulta_canceladas(RFC, "2024-03-01", "2024-03-31"),
         {EMISOR_PERIODO, RECEPTOR_PERIODO}},
        {"canceladas rfc desde", consulta_canceladas(RFC, "2024-03-01", ""),
         {"idx_cfdi_emisor_fecha (rfc_emisor=? AND fecha>?)", "idx_cfdi_receptor_fecha (rfc_receptor=? AND fecha>?)"}},
        {"canceladas rfc hasta", consulta_canceladas(RFC, "", "2024-03-31"),
         {"idx_cfdi_emisor_fecha (rfc_emisor=? AND fecha<?)", "idx_cfdi_receptor_fecha (rfc_receptor=? AND fecha<?)"}},
        {"canceladas todas", consulta_canceladas("", "", ""), {POR_ESTATUS}},
        {"canceladas mes", consulta_canceladas("", "2024-03-01", "2024-03-31"), {POR_ESTATUS}},
        {"nomina", consulta_nomina(RFC, "2024"), {EMISOR_PERIODO, RECEPTOR_PERIODO}},
    };
    using Constructor = Consulta (*)(const std::string&, const std::string&);
    const std::pair<const char*, Constructor> por_anio[] = {
        {"conciliacion_ppd", +[](const std::string& r, const std::string& a) { return consulta_conciliacion_ppd(r, a); }},
        {"conciliacion_ppd con tipo de cambio",
         +[](const std::string& r, const std::string& a) { return consulta_conciliacion_ppd(r, a, true); }},
        {"conceptos_detalle", consulta_conceptos_detalle},
        {"impuestos_detalle", consulta_impuestos_detalle},
        {"nomina_desglosada", consulta_nomina_desglosada},
        {"hay_ieps", consulta_hay_ieps},
        {"hay_nomina_desglosada", consulta_hay_nomina_desglosada},
    };
    for (const auto& [nombre, f] : por_anio) {
        const std::string n = nombre;
        casos.push_back({n + " rfc año", f(RFC, "2024"), {EMISOR_PERIODO, RECEPTOR_PERIODO}});
        casos.push_back({n + " rfc", f(RFC, ""), {EMISOR, RECEPTOR}});
        casos.push_back({n + " año", f("", "2024"), {POR_FECHA}});
        casos.push_back({n + " todo", f("", ""), {POR_ESTATUS}});
    }
    return casos;
}

// No statement reads a whole table: the CFDIs come through an index that holds only the rows
// asked for (the RFC and date indexes whenever there is an RFC, the date index for a year of
// every RFC) and every part table through its index on the CFDI's UUID. A later change of a
// statement or of the schema that makes SQLite fall back to a scan fails here.
TEST(ConsultasReportes, PlanesPorIndice) {
    Db db = abrir_con_esquema();
    const std::regex recorrido(R"(\bSCAN (c|cp|cp2|cfdi|i|con|p|d|n|pd|pd2|impuesto_cfdi|concepto_cfdi|nomina_\w+|pago_documento)\b)");
    for (const auto& caso : casos_de_plan()) {
        const auto lineas = plan(db.get(), caso.consulta);
        const std::string texto = unir(lineas);
        ASSERT_FALSE(lineas.empty()) << caso.nombre;
        for (const auto& l : lineas) {
            EXPECT_FALSE(std::regex_search(l, recorrido)) << caso.nombre << ": reads a whole table\n" << texto;
            EXPECT_EQ(l.find("AUTOMATIC"), std::string::npos) << caso.nombre << ": builds an index\n" << texto;
        }
        for (const auto& indice : caso.indices)
            EXPECT_NE(texto.find(indice), std::string::npos) << caso.nombre << ": lacks " << indice << "\n" << texto;
        // Part tables only ever through their UUID index.
        const std::pair<const char*, const char*> partes[] = {
            {"impuesto_cfdi i", "idx_impuesto_cfdi_uuid"},         {"concepto_cfdi con", "idx_concepto_cfdi_uuid"},
            {"nomina_percepcion p", "idx_nomina_percepcion_uuid"}, {"nomina_deduccion d", "idx_nomina_deduccion_uuid"},
            {"pago_documento pd", "idx_pago_doc"},
        };
        for (const auto& [tabla, indice] : partes) {
            if (caso.consulta.sql.find(tabla) != std::string::npos) {
                EXPECT_NE(texto.find(indice), std::string::npos) << caso.nombre << ": " << tabla << "\n" << texto;
            }
        }
    }
}

// A taxpayer's export details give their first row without sorting the others first: the issued
// and the received CFDIs each come in date order from their index and are merged, and only the
// CFDIs of one instant are sorted among themselves.
TEST(ConsultasReportes, DetallesDeUnContribuyenteSinOrdenarTodo) {
    Db db = abrir_con_esquema();
    using Constructor = Consulta (*)(const std::string&, const std::string&);
    const std::pair<const char*, Constructor> detalles[] = {
        {"conceptos_detalle", consulta_conceptos_detalle},
        {"impuestos_detalle", consulta_impuestos_detalle},
        {"nomina_desglosada", consulta_nomina_desglosada},
    };
    for (const auto& [nombre, f] : detalles)
        for (const std::string anio : {"", "2024"}) {
            const auto lineas = plan(db.get(), f(RFC, anio));
            const std::string texto = unir(lineas);
            EXPECT_NE(texto.find("MERGE (UNION ALL)"), std::string::npos) << nombre << " " << anio << "\n" << texto;
            for (const auto& l : lineas)
                EXPECT_EQ(l.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos)
                    << nombre << " " << anio << ": sorts every row\n" << texto;
        }
}

// The workbooks' statements cut their texts in each select: the plans stay those of the whole
// statements, so the date still leads the order straight from its index.
TEST(ConsultasReportes, DetallesCortadosConElMismoPlan) {
    Db db = abrir_con_esquema();
    registrar_primeros(db.get());
    using Constructor = Consulta (*)(const std::string&, const std::string&, std::string_view);
    const std::pair<const char*, Constructor> detalles[] = {
        {"conceptos_detalle", consulta_conceptos_detalle},
        {"impuestos_detalle", consulta_impuestos_detalle},
        {"nomina_desglosada", consulta_nomina_desglosada},
    };
    for (const auto& [nombre, f] : detalles)
        for (const std::string& rfc : {RFC, std::string()})
            for (const std::string anio : {"", "2024"}) {
                const auto cortada = f(rfc, anio, "primeros");
                EXPECT_NE(cortada.sql.find("primeros(c.uuid) AS uuid"), std::string::npos) << nombre;
                EXPECT_EQ(unir(plan(db.get(), cortada)), unir(plan(db.get(), f(rfc, anio, {}))))
                    << nombre << " " << rfc << " " << anio;
            }
}

TEST(ConsultasReportes, RangosDeFechas) {
    struct Caso {
        std::string periodo, desde, hasta;
    };
    const Caso anios[] = {
        {"2024", "2024-", "2024."}, {"0999", "0999-", "0999."}, {"9999", "9999-", "9999."},
        {"", "", ""}, {"24", "", ""}, {"2024-03", "", ""}, {"20x4", "", ""}, {" 2024", "", ""}, {"+202", "", ""},
    };
    for (const auto& c : anios) {
        const auto r = rango_de_anio(c.periodo);
        EXPECT_EQ(std::pair(r.desde, r.hasta), std::pair(c.desde, c.hasta)) << c.periodo;
    }
    const Caso meses[] = {
        {"2024-03", "2024-03-", "2024-03."}, {"2024-12", "2024-12-", "2024-12."}, {"2024-01", "2024-01-", "2024-01."},
        {"2024-00", "", ""}, {"2024-13", "", ""}, {"2024-3", "", ""}, {"2024", "", ""}, {"", "", ""},
        {"2024/03", "", ""}, {"2024-3x", "", ""}, {"2024-03-01", "", ""},
    };
    for (const auto& c : meses) {
        const auto r = rango_de_mes(c.periodo);
        EXPECT_EQ(std::pair(r.desde, r.hasta), std::pair(c.desde, c.hasta)) << c.periodo;
    }
    // The range holds exactly the ISO dates of the period, first and last instant included.
    Db db = abrir_con_esquema();
    const auto r = rango_de_mes("2024-03");
    for (const auto& [fecha, dentro] : std::vector<std::pair<std::string, bool>>{
             {"2024-03-01T00:00:00", true}, {"2024-03-31T23:59:59", true}, {"2024-03-15", true},
             {"2024-02-29T23:59:59", false}, {"2024-04-01T00:00:00", false}, {"2024-03", false}, {"", false}}) {
        auto st = Sentencia::preparar(db.get(), "SELECT ?1 >= ?2 AND ?1 < ?3");
        (void)st->vincular(1, fecha);
        (void)st->vincular(2, r.desde);
        (void)st->vincular(3, r.hasta);
        ASSERT_TRUE(*st->paso());
        EXPECT_EQ(*st->entero(0), dentro ? 1 : 0) << fecha;
    }
}

class ComparacionConAnteriores : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = new Db(abrir_con_esquema());
        ASSERT_TRUE(ejecutar_lote(db_->get(), "BEGIN"));
        bench::Generador gen{db_->get()};
        gen.contribuyentes = 3;
        gen.variado = true;
        gen.generar(12000);
        ASSERT_TRUE(ejecutar_lote(db_->get(), "COMMIT"));
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    static sqlite3* db() { return db_->get(); }
    static std::vector<std::string> rfcs() {
        return {bench::RFC, bench::rfc_de("TAX", 1), bench::rfc_de("TAX", 2), bench::rfc_de("PRV", 7),
                bench::rfc_de("EMP", 3), "NOEXISTE0101"};
    }
    static inline Db* db_ = nullptr;
};

// The data has what makes an order or a sum depend on the plan: CFDIs sharing an instant, issued
// and received, CFDIs with two IVA lines, payroll lines sharing a code.
TEST_F(ComparacionConAnteriores, LosDatosTienenEmpates) {
    auto st = Sentencia::preparar(db(),
                                  "SELECT COUNT(*) FROM (SELECT fecha FROM cfdi WHERE rfc_emisor = ?1 OR rfc_receptor = ?1"
                                  " GROUP BY fecha HAVING COUNT(*) > 1 AND MIN(rfc_emisor = ?1) = 0"
                                  " AND MAX(rfc_emisor = ?1) = 1)");
    (void)st->vincular(1, bench::RFC);
    ASSERT_TRUE(*st->paso());
    EXPECT_GT(*st->entero(0), 100);
}

TEST_F(ComparacionConAnteriores, MismasFilasQueAntes) {
    const std::string anios[] = {"2022", "2023", "2024", "2021", "24", ""};
    for (const auto& rfc : rfcs()) {
        EXPECT_EQ(anteriores::diferencia(db(), consulta_anios_disponibles(rfc), anteriores::anios_disponibles(rfc)),
                  "")
            << "anios " << rfc;
        for (const auto& anio : anios) {
            const std::string caso = rfc + " " + anio;
            EXPECT_EQ(anteriores::diferencia(db(), consulta_reporte_iva(rfc, anio), anteriores::reporte_iva(rfc, anio)),
                      "")
                << "reporte_iva " << caso;
            EXPECT_EQ(anteriores::diferencia(db(), consulta_nomina(rfc, anio), anteriores::nomina(rfc, anio)), "")
                << "nomina " << caso;
            for (const auto& r : {rfc, std::string()}) {
                const std::string c2 = r + " " + anio;
                EXPECT_EQ(anteriores::diferencia(db(), consulta_conciliacion_ppd(r, anio),
                                                 anteriores::conciliacion_ppd(r, anio)),
                          "")
                    << "conciliacion_ppd " << c2;
                EXPECT_EQ(anteriores::diferencia(db(), consulta_conceptos_detalle(r, anio),
                                                 anteriores::conceptos_detalle(r, anio)),
                          "")
                    << "conceptos_detalle " << c2;
                EXPECT_EQ(anteriores::diferencia(db(), consulta_impuestos_detalle(r, anio),
                                                 anteriores::impuestos_detalle(r, anio)),
                          "")
                    << "impuestos_detalle " << c2;
                EXPECT_EQ(anteriores::diferencia(db(), consulta_nomina_desglosada(r, anio),
                                                 anteriores::nomina_desglosada(r, anio)),
                          "")
                    << "nomina_desglosada " << c2;
            }
        }
        const std::pair<std::string, std::string> fechas[] = {
            {"", ""}, {"2024-03-01", "2024-03-31"}, {"2023-06-01T09:00:00", ""}, {"", "2022-12-31T00:00:00"},
            {"2022-02-03T08:00:00", "2022-02-03T09:00:00"}, {"2024-03-31", "2024-03-01"},
        };
        for (const auto& r : {rfc, std::string()})
            for (const auto& [inicio, fin] : fechas) {
                EXPECT_EQ(anteriores::diferencia(db(), consulta_canceladas(r, inicio, fin),
                                                 anteriores::canceladas(r, inicio, fin)),
                          "")
                    << "canceladas " << r << " " << inicio << " " << fin;
            }
    }
}

// The workbooks' statements give the same rows in the same order, each text but the date cut to
// its first characters under the name of the whole column; numbers and NULLs as they were.
TEST_F(ComparacionConAnteriores, DetallesCortadosSonLosMismosRecortados) {
    constexpr std::size_t N = PRIMEROS;  // past a UUID
    registrar_primeros(db());
    using Constructor = Consulta (*)(const std::string&, const std::string&, std::string_view);
    const std::pair<const char*, Constructor> detalles[] = {
        {"conceptos_detalle", consulta_conceptos_detalle},
        {"impuestos_detalle", consulta_impuestos_detalle},
        {"nomina_desglosada", consulta_nomina_desglosada},
    };
    auto primeros = [](std::string_view s, std::size_t n) {
        std::size_t i = 0;
        for (std::size_t c = 0; i < s.size(); ++i)
            if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && c++ == n) break;
        return std::string(s.substr(0, i));
    };
    // Some texts made longer for the while, in characters of two bytes; the other tests see the
    // data as generated again, whatever happens here.
    struct Deshacer {
        ~Deshacer() { (void)ejecutar_lote(db(), "ROLLBACK TO largos; RELEASE largos;"); }
    };
    ASSERT_TRUE(ejecutar_lote(db(), "SAVEPOINT largos;"));
    Deshacer deshacer;
    ASSERT_TRUE(ejecutar_lote(db(), "UPDATE concepto_cfdi SET descripcion = descripcion || replace(hex(zeroblob(30)), '0', 'ñ')"
                                    " WHERE id % 3 = 0;"
                                    " UPDATE cfdi SET nombre_emisor = nombre_emisor || replace(hex(zeroblob(30)), '0', 'ñ')"
                                    " WHERE rowid % 5 = 0;"
                                    " UPDATE nomina_percepcion SET concepto = concepto || replace(hex(zeroblob(30)), '0', 'ñ');"
                                    " UPDATE nomina_deduccion SET concepto = concepto || replace(hex(zeroblob(30)), '0', 'ñ');"));
    std::size_t cortados = 0;
    for (const auto& [nombre, f] : detalles)
        for (const std::string& rfc : {std::string(bench::RFC), std::string()}) {
            const Consulta entera = f(rfc, "2024", {}), cortada = f(rfc, "2024", "primeros");
            auto a = Sentencia::preparar(db(), entera.sql);
            auto b = Sentencia::preparar(db(), cortada.sql);
            ASSERT_TRUE(a && b) << nombre;
            for (std::size_t i = 0; i < entera.parametros.size(); ++i) {
                (void)a->vincular(static_cast<int>(i + 1), entera.parametros[i]);
                (void)b->vincular(static_cast<int>(i + 1), cortada.parametros[i]);
            }
            const int columnas = sqlite3_column_count(a->get());
            ASSERT_EQ(sqlite3_column_count(b->get()), columnas);
            for (int c = 0; c < columnas; ++c)
                EXPECT_STREQ(sqlite3_column_name(b->get(), c), sqlite3_column_name(a->get(), c)) << nombre;
            std::size_t filas = 0;
            for (;;) {
                const bool hay = *a->paso();
                ASSERT_EQ(*b->paso(), hay) << nombre << " fila " << filas;
                if (!hay) break;
                ++filas;
                for (int c = 0; c < columnas; ++c) {
                    const int tipo = sqlite3_column_type(a->get(), c);
                    ASSERT_EQ(sqlite3_column_type(b->get(), c), tipo) << nombre << " columna " << c;
                    if (tipo != SQLITE_TEXT) {
                        if (tipo != SQLITE_NULL) {
                            EXPECT_EQ(sqlite3_column_double(b->get(), c), sqlite3_column_double(a->get(), c));
                        }
                        continue;
                    }
                    const std::string whole = *a->texto(c);
                    const std::string cut = *b->texto(c);
                    const bool fecha = std::string_view(sqlite3_column_name(a->get(), c)) == "fecha";
                    EXPECT_EQ(cut, fecha ? whole : primeros(whole, N)) << nombre << " columna " << c;
                    cortados += cut != whole;
                }
            }
            EXPECT_GT(filas, 0u) << nombre;
        }
    EXPECT_GT(cortados, 0u);
}

// The DIOT takes credit notes out of the values into the returns; everything else is as before:
// the same suppliers in the same order with the same counts and net IVA, and for a supplier
// without credit notes in the month the same values too. With them, the invoices' value less
// the returns is the old netted value, give or take the rounding of each part.
TEST_F(ComparacionConAnteriores, DiotComoAntesSalvoNotasDeCredito) {
    int lineas = 0, con_notas = 0;
    for (const auto& rfc : rfcs())
        for (int anio = 2022; anio <= 2024; ++anio)
            for (int mes = 1; mes <= 12; ++mes) {
                char periodo[8];
                std::snprintf(periodo, sizeof periodo, "%04d-%02d", anio, mes);
                const auto r = anteriores::comparar_diot(db(), rfc, periodo);
                EXPECT_EQ(r.error, "");
                lineas += r.lineas;
                con_notas += r.con_notas;
            }
    EXPECT_GT(lineas, 1000);
    EXPECT_GT(con_notas, 20);
}

}  // namespace
