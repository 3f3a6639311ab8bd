// Saving, re-importing and reading CFDIs back, on a real corvan.db in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "commands/cfdi_db.h"
#include "setup.h"

using namespace corvan;
namespace fs = std::filesystem;

namespace {

// A complete income CFDI with taxes, items and a payment, so that a round trip touches each of
// those tables. Tests change only the fields they are about.
Cfdi cfdi(std::string uuid, std::string fecha = "2024-01-10T10:00:00") {
    Cfdi c;
    c.uuid = std::move(uuid);
    c.version = "4.0";
    c.tipo = "Ingreso";
    c.estatus = "Vigente";
    c.fecha = std::move(fecha);
    // Taken from c.fecha because the parameter has already been moved from.
    c.fecha_timbrado = c.fecha;
    c.rfc_emisor = "EKU9003173C9";
    c.nombre_emisor = "ESCUELA";
    c.lugar_expedicion = "01000";
    c.rfc_receptor = "XAXX010101000";
    c.nombre_receptor = "PUBLICO";
    c.uso_cfdi = "G03";
    c.subtotal = 100;
    c.total = 116;
    c.moneda = "MXN";
    c.tipo_cambio = 1;
    c.impuestos = {{"IVA", "Traslado", 0.16, 16, 100}, {"ISR", "Retencion", 0.1, 10, 100}};
    // One item without a unit and one with "Pieza", so both the null and the text are stored and
    // read back.
    c.conceptos = {{"01", "uno", 1, "H87", std::nullopt, 50, 50, 0}, {"02", "dos", 1, "H87", "Pieza", 50, 50, 0}};
    c.pagos = {{"DOC-1", 2, 100, 50, 50, "MXN", "2024-01-11"}};
    return c;
}

// A complement with exactly one perception and one deduction; the row counts in the tests below
// depend on that.
NominaCfdi nomina() {
    NominaCfdi n;
    n.version_nomina = "1.2";
    n.tipo_nomina = "O";
    n.fecha_pago = "2024-01-15";
    n.rfc_patron = "B5510768108";
    n.total_percepciones = 5000;
    n.percepciones = {{"001", "Sueldo", 4000, 1000}};
    n.deducciones = {{"002", "ISR", 700}};
    return n;
}

// The list reply read back into records.
Res<std::vector<Cfdi>> como_registros(Res<TextoJson> r) {
    // A failed command keeps its own error text, so a test can print it as it is.
    if (!r) return fallo(r.error());
    std::vector<Cfdi> lista;
    if (auto e = leer_valor(json::parse(r->texto), lista)) return fallo(*e);
    return lista;
}

// Gives each test its own folder and database, and the helpers to spoil, count and read rows
// behind the commands' backs. The commands run on estado_ just as the helpers do, so both see the
// same connection and the same lock.
class Almacen : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folder.
        dir_ = fs::temp_directory_path() / ("corvan-almacen-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder under the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "xml");
        auto db = abrir_base(dir_);
        // A fatal failure in SetUp keeps the test body from running, so no test meets a null
        // estado_.
        ASSERT_TRUE(db);
        estado_ = std::make_unique<EstadoApp>(std::move(*db));
    }
    void TearDown() override {
        // The state owns the database, so it goes before the folder that holds the file.
        estado_.reset();
        fs::remove_all(dir_);
    }

    // ASSERT inside a helper returns only from the helper: the test is marked as failed but
    // carries on.
    void sql(const std::string& s) {
        auto g = estado_->bloquear();
        ASSERT_TRUE(g);
        auto r = ejecutar_lote(g->db(), s.c_str());
        ASSERT_TRUE(r) << r.error();
    }
    // First column of the first row. EXPECT is used because ASSERT can't stand in a function that
    // returns a value.
    std::int64_t contar(const std::string& s) {
        auto g = estado_->bloquear();
        auto st = Sentencia::preparar(g->db(), s);
        EXPECT_TRUE(st) << st.error();
        auto fila = st->paso();
        EXPECT_TRUE(fila && *fila);
        return *st->entero(0);
    }
    // On failure the empty Cfdi lets the caller's comparison fail too, instead of reading a result
    // that isn't there.
    Cfdi detalle(const std::string& uuid) {
        auto d = obtener_cfdi_detalle(*estado_, uuid);
        EXPECT_TRUE(d) << d.error();
        return d ? *d : Cfdi{};
    }
    // What a stored CFDI reads back as: everything but the two fields that have no column.
    static Cfdi almacenado(Cfdi c) {
        c.sello_cfd.clear();
        c.no_certificado_sat.clear();
        return c;
    }
    void escribir_xml(const std::string& nombre, const std::string& texto) {
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // the next command reads it.
        std::ofstream(dir_ / "xml" / nombre) << texto;
    }
    std::string carpeta() const { return (dir_ / "xml").string(); }

    fs::path dir_;
    std::unique_ptr<EstadoApp> estado_;
};

// Round trip of three CFDIs: A without a payroll complement, B with a full one and C with an empty
// one. The detail must give back all the parts, the list only the headers.
TEST_F(Almacen, GuardarYLeer) {
    Cfdi a = cfdi("A", "2024-01-10T10:00:00");
    a.sello_cfd = "sello";
    a.no_certificado_sat = "300";
    // An empty text must stay different from a missing value; the count on serie and folio further
    // down checks both in the table itself.
    a.serie = "";
    Cfdi b = cfdi("B", "2024-02-10T10:00:00");
    b.tipo = "Nomina";
    b.nomina = nomina();
    b.impuestos.clear();
    Cfdi c = cfdi("C", "2023-12-31T23:59:59");
    c.nomina = NominaCfdi{};  // a complement without perceptions or deductions
    c.nomina->version_nomina = "1.2";

    // Nothing to save is a success with a count of zero.
    EXPECT_EQ(guardar_cfdis(*estado_, {}).value(), 0u);
    EXPECT_EQ(guardar_cfdis(*estado_, {a, b, c}).value(), 3u);
    EXPECT_EQ(detalle("A"), almacenado(a));
    EXPECT_EQ(detalle("B"), almacenado(b));
    EXPECT_EQ(detalle("C"), almacenado(c));
    EXPECT_EQ(contar("SELECT COUNT(*) FROM nomina_percepcion WHERE uuid_cfdi = 'C'"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cfdi WHERE uuid = 'A' AND serie = '' AND folio IS NULL"), 1);

    auto lista = como_registros(obtener_cfdis(*estado_));
    ASSERT_TRUE(lista) << lista.error();
    ASSERT_EQ(lista->size(), 3u);
    // Newest fecha first, which is not the order in which they were saved.
    EXPECT_EQ((*lista)[0].uuid, "B");
    EXPECT_EQ((*lista)[1].uuid, "A");
    EXPECT_EQ((*lista)[2].uuid, "C");
    // Headers only: the parts and the two unstored fields stay empty.
    Cfdi solo_cabecera = almacenado(a);
    solo_cabecera.impuestos.clear();
    solo_cabecera.conceptos.clear();
    solo_cabecera.pagos.clear();
    EXPECT_EQ((*lista)[1], solo_cabecera);
    // B does have a complement, but the list leaves it out.
    EXPECT_FALSE((*lista)[0].nomina);

    // UUIDs are matched with their case: "a" does not find "A".
    auto no = obtener_cfdi_detalle(*estado_, "a");
    ASSERT_FALSE(no);
    EXPECT_EQ(no.error(), "CFDI no encontrado: Query returned no rows");
}

// Saving a UUID that is already there changes nothing, whether the first copy came from an earlier
// save or from the same list.
TEST_F(Almacen, GuardarNoTocaLoGuardado) {
    Cfdi a = cfdi("A");
    ASSERT_EQ(guardar_cfdis(*estado_, {a}).value(), 1u);
    sql("UPDATE cfdi SET estatus = 'Cancelado' WHERE uuid = 'A'");
    Cfdi otra = cfdi("A");
    otra.total = 999;
    otra.conceptos.pop_back();
    Cfdi dup1 = cfdi("D");
    Cfdi dup2 = cfdi("D");
    dup2.impuestos.clear();
    dup2.total = 1;
    // Of the three only dup1 counts: A was stored before and dup2 repeats D.
    EXPECT_EQ(guardar_cfdis(*estado_, {otra, dup1, dup2}).value(), 1u);
    // The status set by hand survives, and so do the old total and both items.
    Cfdi esperado = almacenado(a);
    esperado.estatus = "Cancelado";
    EXPECT_EQ(detalle("A"), esperado);
    EXPECT_EQ(detalle("D"), almacenado(dup1));
}

TEST_F(Almacen, UnFalloDejaCadaCfdiEnteroOAusente) {
    // A failure in the middle of a CFDI's rows: that CFDI leaves no row at all, the ones before
    // it stay, and a later save stores it whole.
    sql("CREATE TRIGGER falla BEFORE INSERT ON concepto_cfdi WHEN NEW.descripcion = 'FALLA' "
        "BEGIN SELECT RAISE(ABORT, 'falla provocada'); END;");
    Cfdi a = cfdi("A");
    Cfdi b = cfdi("B");
    // The second item is the one that fails, so B's header and first item have already been
    // written when the trigger fires; finding no row of B proves the rollback.
    b.conceptos[1].descripcion = "FALLA";
    Cfdi c = cfdi("C");
    auto r = guardar_cfdis(*estado_, {a, b, c});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "falla provocada");
    EXPECT_EQ(detalle("A"), almacenado(a));
    // C is looked for as well: saving stops at the first failure and never reaches it.
    for (const char* t : {"SELECT COUNT(*) FROM cfdi WHERE uuid IN ('B','C')",
                          "SELECT COUNT(*) FROM impuesto_cfdi WHERE uuid_cfdi = 'B'",
                          "SELECT COUNT(*) FROM concepto_cfdi WHERE uuid_cfdi = 'B'"})
        EXPECT_EQ(contar(t), 0) << t;

    sql("DROP TRIGGER falla");
    // A is already stored, so only B and C count.
    EXPECT_EQ(guardar_cfdis(*estado_, {a, b, c}).value(), 2u);
    EXPECT_EQ(detalle("B"), almacenado(b));
    // The connection is left outside any transaction: a plain write still commits by itself.
    sql("INSERT INTO configuracion (clave, valor) VALUES ('k', 'v')");
    EXPECT_EQ(contar("SELECT COUNT(*) FROM configuracion"), 1);
    // This value and the cache size below are SQLite's defaults: saving must not leave the
    // connection with other settings.
    EXPECT_EQ(contar("PRAGMA temp_store"), 0);
    EXPECT_EQ(contar("PRAGMA cache_size"), -2000);
}

// Re-importing replaces the stored parts, so a failure halfway must bring the old ones back.
TEST_F(Almacen, ReimportarUnFalloNoBorraLasPartes) {
    // The item "nuevo" is accepted and "FALLA" trips the trigger, which puts the failure in the
    // middle of the replacement.
    const std::string xml_b =
        R"(<cfdi:Comprobante Total="200"><cfdi:Concepto Descripcion="nuevo"/><cfdi:Concepto Descripcion="FALLA"/>)"
        R"(<tfd:TimbreFiscalDigital UUID="B"/></cfdi:Comprobante>)";
    Cfdi b = cfdi("B");
    ASSERT_EQ(guardar_cfdis(*estado_, {b}).value(), 1u);
    escribir_xml("b.xml", xml_b);
    sql("CREATE TRIGGER falla BEFORE INSERT ON concepto_cfdi WHEN NEW.descripcion = 'FALLA' "
        "BEGIN SELECT RAISE(ABORT, 'falla provocada'); END;");
    auto r = reimportar_directorio(*estado_, carpeta());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "falla provocada");
    EXPECT_EQ(detalle("B"), almacenado(b));  // header, taxes and items as they were
}

// Re-imports a folder holding an update, a new CFDI in two copies and a broken file. What the XML
// says replaces the stored CFDI, what it can't say is kept, and CFDIs without a file stay as they
// are.
TEST_F(Almacen, Reimportar) {
    // Stored in upper case while a.xml writes it in lower case; the two must meet in the same row.
    Cfdi viejo = cfdi("6D7434A6-E3F2-47AD-9E4C-08849946AFA0");
    viejo.tipo = "Nomina";
    viejo.nomina = nomina();
    Cfdi ajeno = cfdi("AJENO");
    ASSERT_EQ(guardar_cfdis(*estado_, {viejo, ajeno}).value(), 2u);
    // Neither value comes from the XML, so both must outlive the re-import.
    sql("UPDATE cfdi SET estatus = 'Cancelado', xml_path = 'p' WHERE uuid = '6D7434A6-E3F2-47AD-9E4C-08849946AFA0'");

    escribir_xml("a.xml",
                 R"(<cfdi:Comprobante Version="4.0" TipoDeComprobante="P" Total="0" Fecha="2024-05-01T00:00:00">)"
                 R"(<pago20:Pago FechaPago="2024-05-01"><pago20:DoctoRelacionado IdDocumento="x" NumParcialidad="3"/>)"
                 R"(</pago20:Pago><tfd:TimbreFiscalDigital UUID="6d7434a6-e3f2-47ad-9e4c-08849946afa0"/>)"
                 R"(</cfdi:Comprobante>)");
    escribir_xml("c.xml", R"(<tfd:TimbreFiscalDigital UUID="NUEVO"/>)");
    // Same UUID as c.xml but with one item, so the number of items tells which copy was stored.
    escribir_xml("c2.xml", R"(<tfd:TimbreFiscalDigital UUID="NUEVO"/><Concepto Descripcion="segunda copia"/>)");
    escribir_xml("roto.xml", "<a><b></a>");

    std::vector<std::string> omitidos;
    // Parsing alone stores nothing; it gives the order in which the folder is listed, needed
    // further down.
    auto lista = parsear_directorio(carpeta(), &omitidos);
    ASSERT_TRUE(lista);
    ASSERT_EQ(omitidos.size(), 1u);
    EXPECT_EQ(omitidos[0], (dir_ / "xml" / "roto.xml").string() +
                               ": Error parseando XML: ill-formed document: expected `</b>`, but `</a>` was found");

    auto r = reimportar_directorio(*estado_, carpeta());
    ASSERT_TRUE(r) << r.error();
    // NUEVO inserted once; its second copy is left out and named, not counted as an update.
    ASSERT_EQ(r->omitidos.size(), 2u);
    EXPECT_EQ(r->omitidos[0], omitidos[0]);
    // The order of a directory listing is not fixed, so the test works out which copy came first
    // and expects the other to be named.
    const bool c_primero = r->omitidos[1].starts_with((dir_ / "xml" / "c2.xml").string());
    const std::string primera = (dir_ / "xml" / (c_primero ? "c.xml" : "c2.xml")).string();
    const std::string segunda = (dir_ / "xml" / (c_primero ? "c2.xml" : "c.xml")).string();
    EXPECT_EQ(r->omitidos[1], segunda + ": UUID repetido, ya leído de " + primera);
    // Four files: a.xml updates, one NUEVO is inserted, and its second copy and roto.xml are left
    // out.
    EXPECT_EQ((std::pair{r->nuevos, r->actualizados}), (std::pair<std::uint64_t, std::uint64_t>{1, 1}));

    const Cfdi p = detalle("6D7434A6-E3F2-47AD-9E4C-08849946AFA0");
    EXPECT_EQ(p.estatus, "Cancelado");
    EXPECT_EQ(p.tipo, "Pago");
    // The XML has no issuer, and the old RFC is not kept in its place.
    EXPECT_EQ(p.rfc_emisor, "");
    EXPECT_FALSE(p.nomina);
    EXPECT_TRUE(p.impuestos.empty());
    ASSERT_EQ(p.pagos.size(), 1u);
    EXPECT_EQ(p.pagos[0].num_parcialidad, 3u);
    // The CFDI is now a payment, so its payroll rows must be gone; no other CFDI here has any, so
    // whole tables can be counted.
    for (const char* t : {"SELECT COUNT(*) FROM nomina_percepcion", "SELECT COUNT(*) FROM nomina_deduccion",
                          "SELECT COUNT(*) FROM nomina_cfdi"})
        EXPECT_EQ(contar(t), 0) << t;
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cfdi WHERE xml_path = 'p'"), 1);
    // The copy listed first is the one stored.
    std::size_t conceptos_primera = 99;
    // Walking backwards makes the last assignment come from the copy listed first. The starting 99
    // matches no stored CFDI if NUEVO is not found.
    for (auto c = lista->rbegin(); c != lista->rend(); ++c)
        if (c->uuid == "NUEVO") conceptos_primera = c->conceptos.size();
    EXPECT_EQ(detalle("NUEVO").conceptos.size(), conceptos_primera);
    EXPECT_EQ(detalle("AJENO"), almacenado(ajeno));

    auto vacio = reimportar_directorio(*estado_, (dir_ / "nada").string());
    ASSERT_FALSE(vacio);
    EXPECT_EQ(vacio.error(), "Directorio no encontrado: " + (dir_ / "nada").string());
    // An empty folder is a success with nothing in it, unlike the missing one above.
    fs::create_directories(dir_ / "vacia");
    EXPECT_EQ(reimportar_directorio(*estado_, (dir_ / "vacia").string()).value(), ResultadoImportacion{});
}

// Rows changed by other means than the commands must give a precise error, not a wrong value or a
// crash.
TEST_F(Almacen, FilasAlteradasFueraDelPrograma) {
    ASSERT_EQ(guardar_cfdis(*estado_, {cfdi("A"), cfdi("B")}).value(), 2u);
    // Each case spoils one thing in A. Errors in the header carry the prefix "CFDI no encontrado:
    // ", those in the parts do not; 4294967296 is one more than 32 bits hold.
    const struct {
        const char* cambio;
        const char* uuid;
        const char* error;  // nullptr: the detail reads
    } casos[] = {
        {"UPDATE cfdi SET version = NULL WHERE uuid = 'A'", "A",
         "CFDI no encontrado: Invalid column type Null at index: 1, name: version"},
        {"UPDATE cfdi SET total = 'mucho' WHERE uuid = 'A'", "A",
         "CFDI no encontrado: Invalid column type Text at index: 16, name: total"},
        {"UPDATE pago_documento SET num_parcialidad = 4294967296 WHERE uuid_cfdi_pago = 'A'", "A",
         "Integer 4294967296 out of range at index 1"},
        {"UPDATE concepto_cfdi SET descripcion = NULL WHERE uuid_cfdi = 'A'", "A",
         "Invalid column type Null at index: 1, name: descripcion"},
        {"UPDATE concepto_cfdi SET descripcion = CAST(x'C0AF' AS TEXT) WHERE uuid_cfdi = 'A'", "A", nullptr},
    };
    for (const auto& c : casos) {
        // Saving never touches a UUID that exists, so the spoiled rows have to go before the next
        // case can start from whole ones.
        sql("DELETE FROM concepto_cfdi; DELETE FROM impuesto_cfdi; DELETE FROM pago_documento; DELETE FROM cfdi;");
        ASSERT_EQ(guardar_cfdis(*estado_, {cfdi("A"), cfdi("B")}).value(), 2u);
        sql(c.cambio);
        auto d = obtener_cfdi_detalle(*estado_, c.uuid);
        if (c.error) {
            ASSERT_FALSE(d) << c.cambio;
            EXPECT_EQ(d.error(), c.error) << c.cambio;
        } else {
            // With no fixed text the read still fails, because C0 AF is not well-formed UTF-8;
            // only the kind of error is checked.
            ASSERT_FALSE(d) << c.cambio;
            // Bytes no command writes can only come from a damaged page.
            EXPECT_TRUE(texto_base_danada(d.error())) << d.error();
        }
    }
    // One unreadable header fails the whole list, and here the error has no prefix.
    sql("UPDATE cfdi SET version = NULL WHERE uuid = 'B'");
    auto lista = obtener_cfdis(*estado_);
    ASSERT_FALSE(lista);
    EXPECT_EQ(lista.error(), "Invalid column type Null at index: 1, name: version");
}

// A payroll complement that can't be read is dropped from the detail, while the rest of the CFDI
// is still shown.
TEST_F(Almacen, ComplementoDeNominaIlegibleSeOmite) {
    Cfdi n = cfdi("N");
    n.nomina = nomina();
    ASSERT_EQ(guardar_cfdis(*estado_, {n}).value(), 1u);
    sql("UPDATE nomina_cfdi SET tipo_nomina = NULL");
    Cfdi d = detalle("N");
    EXPECT_FALSE(d.nomina);
    EXPECT_EQ(d.conceptos.size(), 2u);
    // Perceptions of a CFDI with no complement row are not shown either.
    sql("DELETE FROM nomina_cfdi");
    EXPECT_FALSE(detalle("N").nomina);
    // The perception row is still in the table, so the missing complement is the reader's decision
    // and not the result of a deletion.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM nomina_percepcion"), 1);
}

// Six CFDIs, each testing one condition of the payroll list: type, status, year and the RFC on
// either side.
TEST_F(Almacen, Nomina) {
    // The total of 4300 is the 5000 of perceptions less the 700 of ISR; the list shows it as neto.
    auto recibo = [](std::string uuid, std::string fecha, std::string emisor, std::string receptor) {
        Cfdi c = cfdi(std::move(uuid), std::move(fecha));
        c.tipo = "Nomina";
        c.rfc_emisor = std::move(emisor);
        c.rfc_receptor = std::move(receptor);
        c.total = 4300;
        c.nomina = nomina();
        return c;
    };
    Cfdi diciembre = recibo("DIC", "2023-12-31T23:59:59", "EMP", "TRAB1");
    // Issued in 2023 and paid in 2024: it must appear under 2023, so the year comes from fecha and
    // not from the payment date.
    diciembre.nomina->fecha_pago = "2024-01-02";
    Cfdi sin_complemento = recibo("SIN", "2023-06-01T00:00:00", "EMP", "TRAB2");
    // Payroll by its type alone, with no complement row to join.
    sin_complemento.nomina.reset();
    Cfdi vacio = recibo("VACIO", "2023-07-01T00:00:00", "OTRO", "EMP");
    // An empty payment date is kept as it is; only a missing complement makes the list fall back
    // on fecha.
    vacio.nomina->fecha_pago = "";
    Cfdi cancelado = recibo("CANC", "2023-08-01T00:00:00", "EMP", "TRAB1");
    Cfdi ingreso = cfdi("ING", "2023-09-01T00:00:00");
    ingreso.rfc_emisor = "EMP";
    Cfdi otro_anio = recibo("2024", "2024-01-01T00:00:00", "EMP", "TRAB1");
    ASSERT_EQ(guardar_cfdis(*estado_, {diciembre, sin_complemento, vacio, cancelado, ingreso, otro_anio}).value(), 6u);
    sql("UPDATE cfdi SET estatus = 'Cancelado' WHERE uuid = 'CANC'");

    auto lista = obtener_nomina(*estado_, "EMP", "2023");
    ASSERT_TRUE(lista) << lista.error();
    // CANC is cancelled, ING is not payroll and 2024 belongs to another year, which leaves three,
    // newest fecha first.
    ASSERT_EQ(lista->size(), 3u);
    EXPECT_EQ((*lista)[0].uuid, "DIC");
    EXPECT_EQ((*lista)[0].fecha_pago, "2024-01-02");
    EXPECT_EQ((*lista)[0].total_percepciones, 5000);
    EXPECT_EQ((*lista)[0].neto, 4300);
    EXPECT_EQ((*lista)[1].uuid, "VACIO");  // EMP as the receiver
    EXPECT_EQ((*lista)[1].fecha_pago, "");
    const NominaResumen& s = (*lista)[2];
    EXPECT_EQ(s.uuid, "SIN");
    // Without a complement the date is the CFDI's own, texts are empty and sums zero, but neto
    // still comes from the header.
    EXPECT_EQ(s.fecha_pago, "2023-06-01T00:00:00");
    EXPECT_EQ(s.tipo_nomina, "");
    EXPECT_EQ(s.curp_trabajador, "");
    EXPECT_EQ(s.total_percepciones, 0);
    EXPECT_EQ(s.neto, 4300);
    // The RFC is compared with its case.
    EXPECT_TRUE(obtener_nomina(*estado_, "emp", "2023")->empty());
    EXPECT_TRUE(obtener_nomina(*estado_, "EMP", "2022")->empty());

    sql("UPDATE cfdi SET total = NULL WHERE uuid = 'DIC'");
    auto mala = obtener_nomina(*estado_, "EMP", "2023");
    ASSERT_FALSE(mala);
    // A null total is not skipped or read as zero: it fails the whole list, under the column's
    // name in this query.
    EXPECT_EQ(mala.error(), "Invalid column type Null at index: 17, name: neto");
}

// An exception that passes through a held lock poisons it, and from then on each command tried
// here refuses to work with the same text.
TEST_F(Almacen, CandadoEnvenenado) {
    try {
        auto g = estado_->bloquear();
        // The guard is destroyed while the exception unwinds, which is how the lock learns of the
        // failure.
        throw std::runtime_error("falla dentro");
    } catch (const std::runtime_error&) {
    }
    const std::string texto = "poisoned lock: another task failed inside";
    EXPECT_EQ(guardar_cfdis(*estado_, {cfdi("A")}).error(), texto);
    EXPECT_EQ(obtener_cfdis(*estado_).error(), texto);
    EXPECT_EQ(obtener_cfdi_detalle(*estado_, "A").error(), texto);
    EXPECT_EQ(obtener_nomina(*estado_, "A", "2024").error(), texto);
    EXPECT_EQ(reimportar_directorio(*estado_, carpeta()).error(), texto);
}

// The list for one RFC must equal the whole list filtered by issuer or receiver, and must be found
// through indexes.
TEST_F(Almacen, ListaPorRfc) {
    Cfdi emitido = cfdi("E1", "2024-03-01T00:00:00");
    emitido.rfc_emisor = "AAA010101AAA";
    Cfdi recibido = cfdi("R1", "2024-05-01T00:00:00");
    recibido.rfc_receptor = "AAA010101AAA";
    Cfdi propio = cfdi("P1", "2024-04-01T00:00:00");  // issued to itself: listed once
    propio.rfc_emisor = propio.rfc_receptor = "AAA010101AAA";
    // The newest of the four but on neither side, so it would come first if the filter failed.
    Cfdi ajeno = cfdi("X1", "2024-06-01T00:00:00");
    ASSERT_EQ(guardar_cfdis(*estado_, {emitido, recibido, propio, ajeno}).value(), 4u);

    auto todos = como_registros(obtener_cfdis(*estado_));
    ASSERT_TRUE(todos);
    auto suyos = obtener_cfdis(*estado_, "AAA010101AAA");
    ASSERT_TRUE(suyos);
    // The same rows, in the same order and written alike, as the whole list filtered.
    std::vector<Cfdi> esperados;
    for (const auto& c : *todos)
        if (c.rfc_emisor == "AAA010101AAA" || c.rfc_receptor == "AAA010101AAA") esperados.push_back(c);
    // Compared as text and not as records, so a difference in how a value is written would show.
    EXPECT_EQ(suyos->texto, serializar_lista(esperados));
    // Makes sure the comparison above was not between two empty lists.
    ASSERT_EQ(esperados.size(), 3u);
    EXPECT_EQ(esperados[0].uuid, "R1");
    // An unknown RFC is an empty list, not an error.
    EXPECT_EQ(obtener_cfdis(*estado_, "NADIE")->texto, "[]");
    EXPECT_EQ(obtener_cfdis(*estado_)->texto, serializar_lista(*todos));

    // Found through the two (RFC, date) indexes, never by reading the whole table.
    auto g = estado_->bloquear();
    // The plan is that of the query written here, so it holds for the command only while both have
    // the same conditions and order.
    auto plan = Sentencia::preparar(g->db(),
                                    "EXPLAIN QUERY PLAN SELECT uuid FROM cfdi WHERE rfc_emisor = ?1 OR "
                                    "rfc_receptor = ?1 ORDER BY fecha DESC");
    ASSERT_TRUE(plan);
    // Column 3 of SQLite's plan is the readable description of the step; each one ends in a
    // newline.
    std::string pasos;
    while (plan->paso().value_or(false)) pasos += plan->texto(3).value_or("") + "\n";
    EXPECT_NE(pasos.find("idx_cfdi_emisor_fecha"), std::string::npos) << pasos;
    EXPECT_NE(pasos.find("idx_cfdi_receptor_fecha"), std::string::npos) << pasos;
    // The newline belongs to the search: it matches a bare scan of the table and not a scan that
    // goes on to name an index.
    EXPECT_EQ(pasos.find("SCAN cfdi\n"), std::string::npos) << pasos;
}

// The list that is written straight to text must report unreadable columns just as the detail
// does.
TEST_F(Almacen, ListaConColumnaIlegible) {
    ASSERT_EQ(guardar_cfdis(*estado_, {cfdi("A")}).value(), 1u);
    sql("UPDATE cfdi SET total = 'x' WHERE uuid = 'A'");
    EXPECT_EQ(obtener_cfdis(*estado_).error(), "Invalid column type Text at index: 16, name: total");
    // The total is mended first so that the name is the only fault left; the byte FF can't occur
    // in UTF-8. The filtered list is used this time, with the issuer that cfdi() sets.
    sql("UPDATE cfdi SET total = 1, nombre_emisor = CAST(X'FF' AS TEXT) WHERE uuid = 'A'");
    EXPECT_EQ(obtener_cfdis(*estado_, "EKU9003173C9").error(), TEXTO_BASE_DANADA);
}

// Saves straight from the request's text. It either stores the whole list or stores nothing and
// returns no value, so the caller can take the ordinary path with the same request.
TEST_F(Almacen, GuardarDesdeElTexto) {
    Cfdi a = cfdi("A"), b = cfdi("B", "2024-02-01T00:00:00");
    b.nomina = nomina();
    const std::string texto = "{\"cfdis\":" + serializar_lista(std::vector<Cfdi>{a, b, a}) + "}";
    const Peticion p{"guardar_cfdis", Argumentos::de_texto(texto), nullptr};
    EXPECT_EQ(guardar_cfdis_de_texto(*estado_, p), 2u);  // the repeated one is left as it is
    EXPECT_EQ(detalle("A"), almacenado(a));
    EXPECT_EQ(detalle("B"), almacenado(b));

    // Anything but the plain case stores nothing here and is left to the whole-list path.
    for (const std::string& otro : {std::string("{\"cfdis\":[5]}"), std::string("{\"cfdis\":[],\"cfdis\":[]}"),
                                    std::string("{\"otro\":1}")}) {
        const Peticion q{"guardar_cfdis", Argumentos::de_texto(otro), nullptr};
        // In turn: an element that is not an object, a repeated key and a missing key.
        EXPECT_FALSE(guardar_cfdis_de_texto(*estado_, q)) << otro;
    }
    // A failure while storing undoes the whole pass: the whole-list path then keeps the CFDIs
    // before the failing one, as it always has.
    sql("CREATE TRIGGER no_malo BEFORE INSERT ON cfdi WHEN NEW.uuid = 'MALO' BEGIN SELECT RAISE(ABORT, 'malo'); END");
    // The bad one sits in the middle, so C has been written when the failure comes and D has not.
    const std::vector<Cfdi> lote{cfdi("C"), cfdi("MALO"), cfdi("D")};
    const Peticion m{"guardar_cfdis", Argumentos::de_texto("{\"cfdis\":" + serializar_lista(lote) + "}"), nullptr};
    EXPECT_FALSE(guardar_cfdis_de_texto(*estado_, m));
    // Nothing of C remains, neither the header nor, below, its items; otherwise the second path
    // would find it already stored.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cfdi WHERE uuid IN ('C', 'D')"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM concepto_cfdi WHERE uuid_cfdi = 'C'"), 0);
    EXPECT_EQ(guardar_cfdis(*estado_, lote).error(), "malo");
    // The ordinary path keeps C, stops at MALO and never reaches D.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cfdi WHERE uuid IN ('C', 'D')"), 1);
    EXPECT_EQ(detalle("C"), almacenado(cfdi("C")));
}

}  // namespace
