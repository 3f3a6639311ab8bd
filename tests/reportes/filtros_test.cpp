// The small rules of the report filters: the export filter, the end-of-day bound of the
// cancelled list and the state of a PPD invoice.
#include <gtest/gtest.h>

#include "commands/conciliacion.h"
#include "commands/consultas_reportes.h"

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
