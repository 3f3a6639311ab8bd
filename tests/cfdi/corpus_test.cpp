// Real CFDIs written by others: each reads into what its XML holds, and reads back from the
// database as it went in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "cfdi/leer_cfdi_xml.h"
#include "commands/cfdi_db.h"
#include "setup.h"

using namespace corvan;
namespace fs = std::filesystem;

namespace {

// The environment variable of the same name wins over the path compiled in as a macro, but only
// when it is set and not empty. Both give the parent folder, and "cfdi" is appended to either.
fs::path carpeta_corpus() {
    const char* env = std::getenv("CORVAN_FIXTURES");
    return fs::path(env && *env ? env : CORVAN_FIXTURES) / "cfdi";
}

// Rows are filled by position, so the field order matters to the table below. A 0 in tasa or base
// stands for an attribute the XML leaves out as well as for a real zero.
struct Impuesto {
    const char* tipo;
    const char* traslado_retencion;
    double tasa, importe, base;
};
struct Pago {
    const char* uuid_doc;
    std::uint32_t parcialidad;
    double saldo_ant, pagado, insoluto;
};
// The payroll members come last and have defaults, so a row for another kind of document can stop
// after its payments. A null rfc_patron means the record must hold no payroll complement at all,
// which is stricter than an empty registration.
struct Esperado {
    const char* archivo;
    const char* uuid;
    const char* tipo;
    double subtotal, descuento, total;
    const char* moneda;
    std::size_t conceptos;
    std::vector<Impuesto> impuestos;
    std::vector<Pago> pagos;
    // Payroll: registration, perceptions, deductions, total of perceptions (empty when none).
    const char* rfc_patron = nullptr;
    std::size_t percepciones = 0, deducciones = 0;
    double total_percepciones = 0;
};

// Built once, on the first call, and shared by the tests. Its size also serves as the number of
// documents the folder must yield, so a file added to the folder needs a row here, or a place
// among the refused ones and a new count of omissions.
const std::vector<Esperado>& corpus() {
    static const std::vector<Esperado> e = {
        {"cfdiutils_cfdi33-real.xml", "CEE4BE01-ADFA-4DEB-8421-ADD60F0BEDAC", "Ingreso", 1709.12, 0, 2010.01, "MXN", 2,
         {{"IVA", "Traslado", 0.16, 273.46, 0}}, {}},
        {"cfdiutils_cfdi40-real.xml", "C2832671-DA6D-11EF-A83D-00155D012007", "Ingreso", 862.07, 0, 1000, "MXN", 2,
         {{"IVA", "Traslado", 0.16, 137.93, 862.07}}, {}},
        {"jmd_factura_global.xml", "2DA2A676-F424-4898-A190-79253FDF5F7A", "Ingreso", 200, 0, 180, "MXN", 1,
         {{"ISR", "Retencion", 0, 20, 0}}, {}},
        {"pycfdi_custom_bom.xml", "11X11X0X-XX1X-1010-11X1-111X1XXXXX11", "Ingreso", 48.37, 0, 56.1, "MXN", 4,
         {{"IVA", "Traslado", 0.16, 7.739211, 0}}, {}},
        {"pycfdi_nomina12_01.xml", "862F8B0E-6B0B-4696-916F-CEA6F0C91AF7", "Nomina", 1598.67, 98.61, 1500.06, "MXN", 1,
         {}, {}, "A0000000000", 1, 2, 1598.66},
        {"pycfdi_nomina12_40.xml", "1AC10691-E5C5-422F-9EC0-0AAFE486D493", "Nomina", 5000, 300, 4700, "MXN", 1, {}, {},
         "B5510768108", 1, 2, 5000},
        {"satcfdi_cfdv33-multiples-tasas.xml", "1FBA4626-947B-49AC-BCD4-A4AF266B3DBF", "Ingreso", 286.21, 0, 300, "MXN",
         3, {{"IVA", "Traslado", 0.16, 13.79, 0}}, {}},
        {"satcfdi_ingreso_iva16_stamped_ppd.xml", "6D7434A6-E3F2-47AD-9E4C-08849946AFA0", "Ingreso", 15390.3, 0,
         17852.75, "MXN", 1, {{"IVA", "Traslado", 0.16, 2462.45, 15390.3}}, {}},
        {"satcfdi_ingreso_iva16_stamped_pue.xml", "6E546729-960A-4505-8E81-2D2952145BD9", "Ingreso", 15390.3, 0,
         17852.75, "MXN", 1, {{"IVA", "Traslado", 0.16, 2462.45, 15390.3}}, {}},
        {"satcfdi_pago_ingreso_iva16.xml", "5B64ADA3-AA4C-40B4-A2F5-572CED52BE31", "Pago", 0, 0, 0, "XXX", 1, {},
         {{"6D7434A6-E3F2-47AD-9E4C-08849946AFA0", 1, 17852.75, 17852.75, 0}}},
    };
    return e;
}

class Corpus : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so a checkout with no fixtures
    // reports skipped tests and not failures.
    void SetUp() override {
        if (!fs::is_directory(carpeta_corpus())) GTEST_SKIP() << "sin " << carpeta_corpus();
    }
};

TEST_F(Corpus, CadaArchivoDaSuRegistro) {
    for (const auto& e : corpus()) {
        SCOPED_TRACE(e.archivo);
        auto r = parsear_xml((carpeta_corpus() / e.archivo).string());
        ASSERT_TRUE(r) << r.error();
        const Cfdi& c = *r;
        EXPECT_EQ(c.uuid, e.uuid);
        EXPECT_EQ(c.tipo, e.tipo);
        // The table has no column for this, because the reader sets the status itself and every
        // row expects the same word.
        EXPECT_EQ(c.estatus, "Vigente");
        // Amounts are compared exactly, with no tolerance: the literal in the table and the text
        // in the XML must round to the same double, so a reader that lost the last bit would fail
        // here.
        EXPECT_EQ(c.subtotal, e.subtotal);
        EXPECT_EQ(c.descuento, e.descuento);
        EXPECT_EQ(c.total, e.total);
        EXPECT_EQ(c.moneda, e.moneda);
        EXPECT_FALSE(c.fecha.empty());
        EXPECT_FALSE(c.fecha_timbrado.empty());
        EXPECT_EQ(c.conceptos.size(), e.conceptos);
        // The sizes are asserted first because the loop below indexes the record's list by the
        // table's positions; a shorter list would be read past its end.
        ASSERT_EQ(c.impuestos.size(), e.impuestos.size());
        for (std::size_t i = 0; i < e.impuestos.size(); ++i) {
            const auto& x = e.impuestos[i];
            // The outer parentheses are needed: the preprocessor does not group by braces, so the
            // commas of the initializer would otherwise split the macro's arguments.
            EXPECT_EQ(c.impuestos[i], (ImpuestoCfdi{x.tipo, x.traslado_retencion, x.tasa, x.importe, x.base}));
        }
        ASSERT_EQ(c.pagos.size(), e.pagos.size());
        for (std::size_t i = 0; i < e.pagos.size(); ++i) {
            EXPECT_EQ(c.pagos[i].uuid_doc, e.pagos[i].uuid_doc);
            EXPECT_EQ(c.pagos[i].num_parcialidad, e.pagos[i].parcialidad);
            EXPECT_EQ(c.pagos[i].imp_saldo_ant, e.pagos[i].saldo_ant);
            EXPECT_EQ(c.pagos[i].imp_pagado, e.pagos[i].pagado);
            EXPECT_EQ(c.pagos[i].imp_saldo_insoluto, e.pagos[i].insoluto);
        }
        // Checks both directions: a payroll row must give a complement, and any other row must
        // give none.
        ASSERT_EQ(c.nomina.has_value(), e.rfc_patron != nullptr);
        if (c.nomina) {
            EXPECT_EQ(c.nomina->rfc_patron, e.rfc_patron);
            EXPECT_EQ(c.nomina->percepciones.size(), e.percepciones);
            EXPECT_EQ(c.nomina->deducciones.size(), e.deducciones);
            EXPECT_EQ(c.nomina->total_percepciones, e.total_percepciones);
        }
    }
    // Unstamped documents are refused, and so is one whose total is a word.
    const std::pair<const char*, const char*> rechazados[] = {
        {"cfdiutils_pagos20_008.xml", "El XML no contiene un UUID válido (¿es un CFDI?)"},
        {"jmd_nota_credito_egreso.xml", "El XML no contiene un UUID válido (¿es un CFDI?)"},
        {"pycfdi_BAD_cfdi33_structure.xml", "El atributo Total de cfdi:Comprobante no es un número: \"abc\""},
    };
    // The whole message is compared, including the attribute, the element and the offending value,
    // so a change of wording in the reader has to be made here too.
    for (const auto& [a, error] : rechazados) {
        auto r = parsear_xml((carpeta_corpus() / a).string());
        ASSERT_FALSE(r) << a;
        EXPECT_EQ(r.error(), error) << a;
    }
}

TEST_F(Corpus, CortadosFallanComoXmlMalFormado) {
    // Cut inside a tag, every real document ends in the reader's own error.
    for (const auto& e : corpus()) {
        std::string texto;
        ASSERT_TRUE(leer_texto_utf8((carpeta_corpus() / e.archivo).string(), texto));
        const auto p = texto.find("Receptor ");
        ASSERT_NE(p, std::string::npos) << e.archivo;
        // "Receptor " takes 9 of the 20 characters kept, leaving 11 of the attributes. With Rfc
        // written first, that is Rfc=" and six characters of its value, so the text ends inside a
        // quoted value.
        auto r = leer_cfdi_xml(texto.substr(0, p + 20));
        ASSERT_FALSE(r) << e.archivo;
        EXPECT_EQ(r.error(), "Error parseando XML: syntax error: tag not closed: `>` not found before end of input");
    }
}

TEST_F(Corpus, GuardadoYLeidoDeVuelta) {
    // The process id keeps runs going on at the same time apart, and the removal clears what an
    // earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("corvan-corpus-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        // The inner block ends the life of the database and the application state before the
        // folder that holds their files is removed.
        auto db = abrir_base(dir);
        ASSERT_TRUE(db);
        EstadoApp estado(std::move(*db));
        std::vector<std::string> omitidos;
        auto lista = parsear_directorio(carpeta_corpus().string(), &omitidos);
        ASSERT_TRUE(lista) << lista.error();
        EXPECT_EQ(lista->size(), corpus().size());
        // The folder also holds the three documents refused in the first test. They are listed as
        // omitted and do not make the whole read fail.
        EXPECT_EQ(omitidos.size(), 3u);
        auto n = guardar_cfdis(estado, *lista);
        ASSERT_TRUE(n) << n.error();
        EXPECT_EQ(*n, corpus().size());
        // Each record is taken by copy because two of its fields, the seal and the certificate
        // number, are cleared to match the stored detail, which comes back with both empty.
        for (Cfdi c : *lista) {
            auto d = obtener_cfdi_detalle(estado, c.uuid);
            ASSERT_TRUE(d) << d.error();
            c.sello_cfd.clear();
            c.no_certificado_sat.clear();
            EXPECT_EQ(*d, c) << c.uuid;
        }
        auto r = reimportar_directorio(estado, carpeta_corpus().string());
        ASSERT_TRUE(r) << r.error();
        // The same folder again brings the same UUIDs, so nothing is new and all ten rows count as
        // updated. The refused files must be reported as they were on the first pass.
        EXPECT_EQ((std::pair{r->nuevos, r->actualizados}), (std::pair<std::uint64_t, std::uint64_t>{0, corpus().size()}));
        EXPECT_EQ(r->omitidos, omitidos);
    }
    fs::remove_all(dir);
}

}  // namespace
