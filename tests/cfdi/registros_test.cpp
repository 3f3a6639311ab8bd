// The CFDI records in their JSON form, both ways: the texts the page receives for every kind of
// fault, and the round trip that guardar_cfdis relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/cfdi.h"

using namespace corvan;

namespace {

// Builds the record the other tests start from, with every part filled at least once so that each
// nested type goes through the reader. `folio`, `forma_pago` and `condiciones_pago` are left unset
// on purpose, so the same record also carries nulls. The quotes, ampersand and newline in
// `nombre_emisor` and the Ñ in `nombre_receptor` make the round trip depend on correct escaping
// and UTF-8. Error cases index into its first elements, so `impuestos`, `conceptos`, `pagos` and
// the payroll lists must not become empty.
Cfdi cfdi_completo() {
    Cfdi c;
    c.uuid = "6D7434A6-E3F2-47AD-9E4C-08849946AFA0";
    c.version = "4.0";
    c.tipo = "Ingreso";
    c.estatus = "Vigente";
    c.serie = "A";
    c.fecha = "2024-03-01T10:00:00";
    c.fecha_timbrado = "2024-03-01T10:01:00";
    c.sello_cfd = "abc==";
    c.no_certificado_sat = "30001000000500003456";
    c.rfc_emisor = "EKU9003173C9";
    c.nombre_emisor = "ESCUELA \"KEMPER\" & URGATE\n";
    c.lugar_expedicion = "42501";
    c.rfc_receptor = "URE180429TM6";
    c.nombre_receptor = "UNIVERSIDAD ROBOTICA ESPAÑOLA";
    c.uso_cfdi = "G01";
    c.subtotal = 1000;
    c.descuento = 0;
    c.total = 1160.04;
    c.moneda = "MXN";
    c.tipo_cambio = 1;
    c.metodo_pago = "PPD";
    c.impuestos = {{"IVA", "Traslado", 0.16, 160.04, 1000}};
    // The two items differ in `unidad`, one without a value and one with "Pieza", so both states
    // of the optional are written and read back.
    c.conceptos = {{"84111506", "Servicio", 1, "E48", std::nullopt, 1000, 1000, 0},
                   {"01010101", "Otro", 2.5, "H87", "Pieza", 10, 25, 1}};
    NominaCfdi n;
    n.version_nomina = "1.2";
    n.tipo_nomina = "O";
    n.rfc_patron = "B5510768108";
    n.total_percepciones = 6000;
    n.percepciones = {{"001", "Sueldo", 5000, 1000}};
    n.deducciones = {{"002", "ISR", 700.5}};
    c.nomina = n;
    c.pagos = {{"AAAA0000-0000-0000-0000-000000000001", 3, 100, 50, 50, "MXN", "2024-03-02T00:00:00"}};
    return c;
}

// `leer_valor` fills `out` and hands back an error only when it fails, so a set `e` means failure.
// Returning `fallo` there drops whatever had been read into `out` up to that point.
Res<std::vector<Cfdi>> leer_lista(const json& v) {
    std::vector<Cfdi> out;
    if (auto e = leer_valor(v, out)) return fallo(*e);
    return out;
}

// A record that reads without error gives "ok", so an error case that is wrongly accepted shows up
// as a plain text mismatch instead of touching the error of a successful result.
std::string error_cfdi(const json& v) {
    auto r = Cfdi::deserialize(v);
    return r ? "ok" : r.error();
}

// Parses the text anew on each call, so a test can change or erase keys without affecting the next
// one.
json objeto_cfdi() { return json::parse(serializar_cfdi(cfdi_completo())); }

TEST(RegistroCfdi, IdaYVueltaEnAmbasFormas) {
    const Cfdi c = cfdi_completo();
    const std::string texto = serializar_cfdi(c);
    auto leido = Cfdi::deserialize(json::parse(texto));
    // ASSERT rather than EXPECT, because the lines below dereference `leido` and must not run when
    // it holds an error.
    ASSERT_TRUE(leido) << leido.error();
    EXPECT_EQ(*leido, c);
    // Equal text as well as equal values: writing what was read has to reproduce the same bytes,
    // numbers such as 1160.04 included.
    EXPECT_EQ(serializar_cfdi(*leido), texto);

    // The array form: the 28 values in declared order, parts as arrays too.
    const json obj = json::parse(texto);
    json arr = json::array();
    // The keys are spelled out because a parsed object iterates in byte order, not in declared
    // order, and the array form is read by position. `at` throws if a name here is not in the
    // written text.
    for (const char* k : {"uuid", "version", "tipo", "estatus", "serie", "folio", "fecha", "fecha_timbrado",
                          "sello_cfd", "no_certificado_sat", "rfc_emisor", "nombre_emisor", "lugar_expedicion",
                          "rfc_receptor", "nombre_receptor", "uso_cfdi", "subtotal", "descuento", "total", "moneda",
                          "tipo_cambio", "metodo_pago", "forma_pago", "condiciones_pago", "impuestos", "conceptos",
                          "nomina", "pagos"})
        arr.push_back(obj.at(k));
    // Position 24, counting from zero, is `impuestos`. Only its element becomes an array; the
    // items, payroll and payments stay objects, so this also shows that the two forms can be mixed
    // inside one record.
    arr[24][0] = json::array({"IVA", "Traslado", 0.16, 160.04, 1000});
    auto de_arreglo = Cfdi::deserialize(arr);
    ASSERT_TRUE(de_arreglo) << de_arreglo.error();
    EXPECT_EQ(*de_arreglo, c);
}

TEST(RegistroCfdi, OrdenDeClavesYNulos) {
    Cfdi c;
    c.uuid = "U";
    const std::string t = serializar_cfdi(c);
    EXPECT_EQ(t,
              R"({"uuid":"U","version":"","tipo":"","estatus":"","serie":null,"folio":null,"fecha":"",)"
              R"("fecha_timbrado":"","sello_cfd":"","no_certificado_sat":"","rfc_emisor":"","nombre_emisor":"",)"
              R"("lugar_expedicion":"","rfc_receptor":"","nombre_receptor":"","uso_cfdi":"","subtotal":0.0,)"
              R"("descuento":0.0,"total":0.0,"moneda":"","tipo_cambio":1.0,"metodo_pago":null,"forma_pago":null,)"
              R"("condiciones_pago":null,"impuestos":[],"conceptos":[],"nomina":null,"pagos":[]})");
    // An object with only the 22 required keys reads; the six optional ones come back null.
    json solo_requeridos = json::parse(t);
    // Erasing the optional keys and still getting `t` back shows that an absent key and an
    // explicit null read the same.
    for (const char* k : {"serie", "folio", "metodo_pago", "forma_pago", "condiciones_pago", "nomina"})
        solo_requeridos.erase(k);
    solo_requeridos["xml_path"] = {{"basura", json::array({1, 2})}};  // unknown keys are skipped
    auto r = Cfdi::deserialize(solo_requeridos);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(serializar_cfdi(*r), t);
}

TEST(RegistroCfdi, TextosDeError) {
    // Applies one change to a fresh complete record, so each case differs from a valid one only by
    // the fault it names.
    auto con = [](auto cambio) {
        json v = objeto_cfdi();
        cambio(v);
        return v;
    };
    // The cases with two faults fix the precedence. Present keys are read first, in byte order, so
    // a bad `conceptos` is reported before a bad `uuid`, and a wrong type wins over a missing key.
    // Missing keys come afterwards in declared order: without `subtotal` and `uso_cfdi` the error
    // names `uso_cfdi`, although `subtotal` sorts first.
    const struct {
        const char* caso;
        json valor;
        // The whole text is compared. Nested faults carry no path: a bad `num_parcialidad` inside
        // `pagos` reports just the value and the expected type.
        const char* error;
    } casos[] = {
        {"no es registro", json(5), "invalid type: integer `5`, expected struct Cfdi"},
        {"falta uuid", con([](json& v) { v.erase("uuid"); }), "missing field `uuid`"},
        {"uuid en mayúsculas", con([](json& v) { v["UUID"] = v["uuid"]; v.erase("uuid"); }), "missing field `uuid`"},
        {"falta pagos", con([](json& v) { v.erase("pagos"); }), "missing field `pagos`"},
        {"faltan moneda y subtotal", con([](json& v) { v.erase("moneda"); v.erase("subtotal"); }),
         "missing field `subtotal`"},
        {"faltan subtotal y uso_cfdi", con([](json& v) { v.erase("subtotal"); v.erase("uso_cfdi"); }),
         "missing field `uso_cfdi`"},
        {"dos faltas: la primera clave en orden de bytes", con([](json& v) { v["uuid"] = 5; v["conceptos"] = 7; }),
         "invalid type: integer `7`, expected a sequence"},
        {"falta y tipo malo: el tipo antes", con([](json& v) { v.erase("fecha"); v["uuid"] = 5; }),
         "invalid type: integer `5`, expected a string"},
        {"total texto", con([](json& v) { v["total"] = "1160"; }), "invalid type: string \"1160\", expected f64"},
        {"total nulo", con([](json& v) { v["total"] = nullptr; }), "invalid type: null, expected f64"},
        {"nomina número", con([](json& v) { v["nomina"] = 3; }), "invalid type: integer `3`, expected struct NominaCfdi"},
        {"nomina vacía", con([](json& v) { v["nomina"] = json::object(); }), "missing field `version_nomina`"},
        {"percepciones ausentes", con([](json& v) { v["nomina"].erase("percepciones"); }),
         "missing field `percepciones`"},
        {"percepciones nulas", con([](json& v) { v["nomina"]["percepciones"] = nullptr; }),
         "invalid type: null, expected a sequence"},
        {"unidad número", con([](json& v) { v["conceptos"][0]["unidad"] = 1; }),
         "invalid type: integer `1`, expected a string"},
        {"cantidad texto", con([](json& v) { v["conceptos"][0]["cantidad"] = "2"; }),
         "invalid type: string \"2\", expected f64"},
        {"impuesto corto", con([](json& v) { v["impuestos"][0] = json::array({"IVA", "Traslado", 0.16, 1}); }),
         "invalid length 4, expected struct ImpuestoCfdi with 5 elements"},
        {"impuesto largo",
         con([](json& v) { v["impuestos"][0] = json::array({"IVA", "Traslado", 0.16, 1, 2, 3}); }),
         "invalid length 6, expected fewer elements in array"},
        {"parcialidad 3.0", con([](json& v) { v["pagos"][0]["num_parcialidad"] = 3.0; }),
         "invalid type: floating point `3.0`, expected u32"},
        {"parcialidad -1", con([](json& v) { v["pagos"][0]["num_parcialidad"] = -1; }),
         "invalid value: integer `-1`, expected u32"},
        {"parcialidad 2^32", con([](json& v) { v["pagos"][0]["num_parcialidad"] = 4294967296ULL; }),
         "invalid value: integer `4294967296`, expected u32"},
        {"pago no registro", con([](json& v) { v["pagos"][0] = "x"; }),
         "invalid type: string \"x\", expected struct PagoDocRelacionado"},
        {"percepción corta", con([](json& v) { v["nomina"]["percepciones"][0] = json::array({"1", "2", 3}); }),
         "invalid length 3, expected struct NominaPercepcion with 4 elements"},
        {"deducción no registro", con([](json& v) { v["nomina"]["deducciones"][0] = true; }),
         "invalid type: boolean `true`, expected struct NominaDeduccion"},
        {"concepto corto", con([](json& v) { v["conceptos"][0] = json::array(); }),
         "invalid length 0, expected struct ConceptoCfdi with 8 elements"},
        {"nomina arreglo corto", con([](json& v) { v["nomina"] = json::array({"1.2"}); }),
         "invalid length 1, expected struct NominaCfdi with 18 elements"},
    };
    // `caso` is printed on a mismatch, and EXPECT lets the remaining cases run.
    for (const auto& c : casos) EXPECT_EQ(error_cfdi(c.valor), c.error) << c.caso;

    // The array form of the whole CFDI, one short and one long.
    json corto = json::array();
    const json obj = objeto_cfdi();
    for (const char* k : {"uuid", "version", "tipo", "estatus", "serie", "folio", "fecha", "fecha_timbrado",
                          "sello_cfd", "no_certificado_sat", "rfc_emisor", "nombre_emisor", "lugar_expedicion",
                          "rfc_receptor", "nombre_receptor", "uso_cfdi", "subtotal", "descuento", "total", "moneda",
                          "tipo_cambio", "metodo_pago", "forma_pago", "condiciones_pago", "impuestos", "conceptos",
                          "nomina"})
        corto.push_back(obj.at(k));
    EXPECT_EQ(error_cfdi(corto), "invalid length 27, expected struct Cfdi with 28 elements");
    // The 27 values plus an empty list, valid as `pagos`, make a full record of 28; the extra 1 is
    // the 29th, so length is the only fault.
    json largo = corto;
    largo.push_back(json::array());
    largo.push_back(1);
    EXPECT_EQ(error_cfdi(largo), "invalid length 29, expected fewer elements in array");
}

TEST(RegistroCfdi, ParcialidadYUnidad) {
    json v = objeto_cfdi();
    // The largest value a u32 holds, one below the 4294967296 that the error table rejects.
    v["pagos"][0]["num_parcialidad"] = 4294967295ULL;
    // One item loses the key and the other gets null; both must end up without a value, and the
    // text writes `null` for them.
    v["conceptos"][0].erase("unidad");
    v["conceptos"][1]["unidad"] = nullptr;
    v["pagos"][0]["id"] = json::object();  // a key the record lacks
    v["total"] = 1160;                      // an integer amount
    auto r = Cfdi::deserialize(v);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->pagos[0].num_parcialidad, 4294967295u);
    EXPECT_FALSE(r->conceptos[0].unidad);
    EXPECT_FALSE(r->conceptos[1].unidad);
    const std::string t = serializar_cfdi(*r);
    EXPECT_NE(t.find(R"("clave_unidad":"E48","unidad":null,"valor_unitario")"), std::string::npos);
    EXPECT_NE(t.find(R"("total":1160.0,)"), std::string::npos);
    EXPECT_EQ(t.find("\"id\""), std::string::npos);
}

TEST(RegistroCfdi, ListaFallaEnteraYNoFinitoNoVuelve) {
    json lista = json::array({objeto_cfdi(), objeto_cfdi(), objeto_cfdi()});
    // The fault sits in the middle record, so a good one before it and one after it do not save
    // the list.
    lista[1].erase("uuid");
    auto r = leer_lista(lista);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "missing field `uuid`");
    EXPECT_EQ(leer_lista(json::object()).error(), "invalid type: map, expected a sequence");
    ASSERT_TRUE(leer_lista(json::array()));

    Cfdi c = cfdi_completo();
    // JSON has no infinity, so the writer puts null. `total` is not optional and refuses null,
    // which means a non-finite amount can be written but the record cannot be read again.
    c.total = std::numeric_limits<double>::infinity();
    const std::string t = serializar_cfdi(c);
    EXPECT_NE(t.find(R"("total":null)"), std::string::npos);
    EXPECT_EQ(error_cfdi(json::parse(t)), "invalid type: null, expected f64");
}

}  // namespace
