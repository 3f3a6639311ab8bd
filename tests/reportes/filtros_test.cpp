// The small rules of the report filters: the export filter, the end-of-day bound of the
// cancelled list and the state of a PPD invoice.
#include <gtest/gtest.h>

#include "commands/conciliacion.h"
#include "consultas/consultas_reportes.h"
#include "db.h"
#include "esquema.h"

using namespace corvan;

namespace {

TEST(FiltroExportacion, TextoYParametros) {
    struct Caso {
        std::string rfc, anio, texto;
        std::vector<std::string> parametros;
    };
    const std::string ambos = "((c.rfc_emisor = ?1 AND c.fecha >= ?2 AND c.fecha < ?3) OR"
                              " (c.rfc_receptor = ?1 AND c.fecha >= ?2 AND c.fecha < ?3)) AND +c.estatus = 'Vigente'";
    const Caso casos[] = {
        {"", "", "c.estatus = 'Vigente'", {}},
        {"", "2024", "c.fecha >= ?1 AND c.fecha < ?2 AND +c.estatus = 'Vigente'", {"2024-", "2024."}},
        {"AAA010101AAA", "", "(c.rfc_emisor = ?1 OR c.rfc_receptor = ?1) AND +c.estatus = 'Vigente'",
         {"AAA010101AAA"}},
        {"AAA010101AAA", "2024", ambos, {"AAA010101AAA", "2024-", "2024."}},
        // Blanks are a value like any other; a year that is not one matches nothing.
        {" ", "x", ambos, {" ", "", ""}},
    };
    for (const auto& c : casos) {
        const auto f = filtro_exportacion(c.rfc, c.anio);
        EXPECT_EQ(f.texto, c.texto) << c.rfc << "/" << c.anio;
        EXPECT_EQ(f.parametros, c.parametros) << c.rfc << "/" << c.anio;
    }
}

// The sides of the filter split its CFDIs without losing or repeating one: each CFDI the whole
// condition takes meets exactly one side, and no other CFDI meets any. The CFDIs include one
// issued to itself and ones with an RFC missing on either side.
TEST(FiltroExportacion, LadosSinPerderNiRepetir) {
    sqlite3* crudo = nullptr;
    sqlite3_open(":memory:", &crudo);
    Db db(crudo);
    ASSERT_TRUE(ejecutar_lote(db.get(), ESQUEMA_SQL));
    const std::string R = "AAA010101AAA", O = "BBB010101BBB";
    struct Cfdi {
        const char* emisor;
        const char* receptor;
        const char* fecha;
        const char* estatus;
    };
    const Cfdi cfdis[] = {
        {"AAA010101AAA", "BBB010101BBB", "2024-03-01T10:00:00", "Vigente"},
        {"BBB010101BBB", "AAA010101AAA", "2024-03-01T10:00:00", "Vigente"},
        {"AAA010101AAA", "AAA010101AAA", "2024-05-01T10:00:00", "Vigente"},
        {nullptr, "AAA010101AAA", "2024-06-01T10:00:00", "Vigente"},
        {"AAA010101AAA", nullptr, "2024-07-01T10:00:00", "Vigente"},
        {"AAA010101AAA", "BBB010101BBB", "2023-12-31T23:59:59", "Vigente"},
        {"BBB010101BBB", "AAA010101AAA", "2025-01-01T00:00:00", "Vigente"},
        {"AAA010101AAA", "BBB010101BBB", "2024-08-01T10:00:00", "Cancelado"},
        {"BBB010101BBB", "CCC010101CCC", "2024-08-01T10:00:00", "Vigente"},
    };
    int n = 0;
    for (const auto& c : cfdis) {
        auto st = Sentencia::preparar(db.get(), "INSERT INTO cfdi (uuid, tipo, rfc_emisor, rfc_receptor, fecha, estatus)"
                                                " VALUES (?1, 'Ingreso', ?2, ?3, ?4, ?5)");
        ASSERT_TRUE(st);
        sqlite3_bind_text(st->get(), 1, std::to_string(++n).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st->get(), 2, c.emisor, -1, SQLITE_STATIC);
        sqlite3_bind_text(st->get(), 3, c.receptor, -1, SQLITE_STATIC);
        sqlite3_bind_text(st->get(), 4, c.fecha, -1, SQLITE_STATIC);
        sqlite3_bind_text(st->get(), 5, c.estatus, -1, SQLITE_STATIC);
        ASSERT_TRUE(st->paso());
    }
    // For each CFDI in order: whether the whole condition takes it, and how many sides do.
    auto contar = [&](const FiltroExportacion& f, const std::string& condicion) {
        auto st = Sentencia::preparar(db.get(), "SELECT group_concat(x, ' ') FROM (SELECT " + condicion +
                                                    " AS x FROM cfdi c ORDER BY c.rowid)");
        EXPECT_TRUE(st) << condicion;
        if (!st) return std::string();
        for (std::size_t i = 0; i < f.parametros.size(); ++i) (void)st->vincular(static_cast<int>(i + 1), f.parametros[i]);
        EXPECT_TRUE(*st->paso());
        return *st->texto(0);
    };
    for (const auto& [rfc, anio, lados] : std::vector<std::tuple<std::string, std::string, std::size_t>>{
             {R, "2024", 2}, {R, "", 2}, {O, "", 2}, {"", "2024", 1}, {"", "", 1}}) {
        const auto f = filtro_exportacion(rfc, anio);
        ASSERT_EQ(f.lados.size(), lados) << rfc << "/" << anio;
        std::string suma;
        for (const auto& l : f.lados) suma += (suma.empty() ? "" : " + ") + ("COALESCE((" + l + "), 0)");
        const std::string todo = contar(f, "COALESCE((" + f.texto + "), 0)");
        EXPECT_EQ(contar(f, suma), todo) << rfc << "/" << anio;
        EXPECT_NE(todo.find('1'), std::string::npos) << rfc << "/" << anio;
    }
}

TEST(FinDeDia, UltimoSegundo) {
    const std::pair<const char*, const char*> casos[] = {
        {"2024-03-31", "2024-03-31T23:59:59"},
        {"2024-03-31T00:00:00", "2024-03-31T23:59:59"},
        {"2024-03-31T23:59:59", "2024-03-31T23:59:59"},
        {"2024-03-31T23:59:59T23:59:59", "2024-03-31T23:59:59"},
        {"2024-03-31T00:00:00T00:00:00", "2024-03-31T23:59:59"},
        // Midnight is taken off before the last second, so this order leaves one midnight.
        {"2024-03-31T23:59:59T00:00:00T23:59:59", "2024-03-31T23:59:59T00:00:00T23:59:59"},
        {"2024-03-31T12:00:00", "2024-03-31T12:00:00T23:59:59"},
        {"T00:00:00", "T23:59:59"},
    };
    for (const auto& [entrada, salida] : casos) EXPECT_EQ(fin_de_dia(entrada), salida) << entrada;
}

TEST(EstadoPpd, ToleranciaDeUnCentavo) {
    struct Caso {
        double saldo, pagado;
        std::string estado;
    };
    const Caso casos[] = {
        {0, 1000, "Pagado"},     {0.005, 0, "Pagado"},       {0.01, 0, "Pagado"},
        {-3, 0, "Pagado"},       {600, 400, "Parcial"},      {999.99, 0.01, "Pendiente"},
        {1000, 0, "Pendiente"},  {0.011, 0.011, "Parcial"},
    };
    for (const auto& c : casos) EXPECT_EQ(estado_ppd(c.saldo, c.pagado), c.estado) << c.saldo << "/" << c.pagado;
}

}  // namespace
