/*
 * Exports the rows of a database query to a workbook, for the kinds listed in TIPOS. A kind is an
 * Exportacion: it describes its sheets and, in pasar, turns rows into cells for a Destino.
 * exportar_libro normally runs pasar twice on the same object and snapshot, first into a Medidor
 * that gives counts and lengths, then through a Tuberia to the Escritor. What the first pass
 * learns, such as the headings of ConceptosColumna, therefore shapes the sheets of the second. A
 * kind that gives a tabla_de_filas goes through en_una_pasada instead, measured while it is
 * written.
 */
#include "libro/libros_exportar.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <memory>
#include <unordered_map>

#include "consultas/consulta_filas.h"
#include "consultas/consultas_reportes.h"
#include "consultas/filas_detalle.h"
#include "libro/destino.h"
#include "libro/escritor_libro.h"
#include "libro/formato_celdas.h"
#include "libro/texto_libro.h"
#include "libro/tuberia.h"

namespace corvan::libro {

namespace {

// Used both by comprobar_exportacion, through TIPOS, and by vacio, so both refuse with the same
// words.
constexpr const char* SIN_IEPS = "No se encontraron registros de IEPS para los filtros seleccionados.";
constexpr const char* SIN_NOMINA =
    "No se encontraron percepciones/deducciones desglosadas. Reimporta los XMLs de nómina para actualizar la BD.";

// One sheet of a workbook: its name, its columns (the money ones marked) and whether it is
// there even without rows.
struct DefHoja {
    std::string nombre;
    std::vector<Columna> columnas;
    // When false, a sheet for which the first pass counted no rows is left out of the workbook.
    bool siempre = true;
    // Only the first so many columns are sized (those of the first record); all when absent.
    std::optional<std::size_t> con_ancho;
};

// Widths start at 0 and are filled in once the values have been measured.
std::vector<Columna> columnas(std::initializer_list<std::pair<const char*, bool>> c) {
    std::vector<Columna> out;
    for (const auto& [t, m] : c) out.push_back(Columna{t, 0, m});
    return out;
}

// Cells of one row, written left to right.
class Fila {
public:
    Fila(Destino& d, std::size_t hoja) : d_(d), hoja_(hoja) {}
    // After a failed cell, r_ holds the failure and the later calls write nothing, so a whole
    // chain needs one check, at fin().
    Fila& texto(std::string_view v) {
        if (r_) r_ = d_.texto(hoja_, col_, v);
        ++col_;
        return *this;
    }
    Fila& numero(double v) {
        if (r_) r_ = d_.numero(hoja_, col_, v);
        ++col_;
        return *this;
    }
    Fila& fecha(std::string_view v) { return texto(fecha_dia(v)); }
    Fila& centavos(double v) { return numero(al_centavo(v)); }
    // Ends the row in the destination, or returns the first failure without ending it. A chain
    // without it leaves the row open.
    Res<void> fin() {
        if (!r_) return r_;
        return d_.fin_fila(hoja_);
    }

private:
    Destino& d_;
    std::size_t hoja_;
    std::uint32_t col_ = 0;
    Res<void> r_;
};

// A rate as the IEPS sheets write it: percent without decimals.
std::string tasa_escrita(double tasa) {
    // Halves go up: 0.125 gives 12.5, whose floor is 12 with 0.5 left over, so the text is "13%".
    double r = std::floor(tasa * 100);
    if (tasa * 100 - r >= 0.5) r += 1;
    return numero_como_texto(r) + "%";
}

// One kind of export. The position of a sheet in hojas() is the index that pasar gives to the
// Destino, so the two must agree.
class Exportacion {
public:
    // The objects are destroyed through a unique_ptr to this base.
    virtual ~Exportacion() = default;
    // Asked again after the first pass, when it may have more columns than before; the number of
    // sheets must stay the same, as the Medidor is sized from the first answer.
    virtual std::vector<DefHoja> hojas() const = 0;
    // Must send the same cells on a second call, so sums and other working state belong in locals.
    // Only what the second pass needs from the first is kept in members.
    virtual Res<void> pasar(sqlite3* db, const Consulta& q, Destino& d) = 0;
    // The text for a workbook with nothing to show, when this kind refuses one.
    virtual std::optional<std::string> vacio(const Medidor&) const { return std::nullopt; }
    // A kind of one sheet with fixed columns, always present, is written in one pass, sized as
    // it goes. It names the table whose highest id bounds its rows, so that they are counted
    // beforehand only when the row limit is within reach.
    virtual std::optional<std::string_view> tabla_de_filas() const { return std::nullopt; }
};

// One row per item, on a single sheet whose columns do not depend on the data; that is what allows
// the single pass.
class ConceptosFilas final : public Exportacion {
public:
    // The bound holds as long as the statement gives no more rows than this table has.
    std::optional<std::string_view> tabla_de_filas() const override { return "concepto_cfdi"; }
    std::vector<DefHoja> hojas() const override {
        return {{"Conceptos",
                 columnas({{"UUID", false}, {"Fecha", false}, {"Tipo", false}, {"Serie", false}, {"Folio", false},
                           {"RFC_Emisor", false}, {"Emisor", false}, {"RFC_Receptor", false}, {"Receptor", false},
                           {"Moneda", false}, {"Tipo_Cambio", false}, {"Clave_ProdServ", false},
                           {"Descripcion", false}, {"Cantidad", false}, {"Valor_Unitario", true},
                           {"Importe", true}, {"Descuento", true}})}};
    }
    // The chain must follow the order of the headings in hojas(), since cells are placed by
    // position alone. The exchange rate goes through unrounded; the quantity and the amounts are
    // brought to the cent.
    Res<void> pasar(sqlite3* db, const Consulta& q, Destino& d) override {
        return recorrer_filas<ConceptoDetalle>(db, q.sql, q.parametros, leer_concepto, [&](ConceptoDetalle&& c) {
            return Fila(d, 0)
                .texto(c.uuid)
                .fecha(c.fecha)
                .texto(c.tipo_cfdi)
                .texto(c.serie)
                .texto(c.folio)
                .texto(c.rfc_emisor)
                .texto(c.nombre_emisor)
                .texto(c.rfc_receptor)
                .texto(c.nombre_receptor)
                .texto(c.moneda)
                .numero(c.tipo_cambio)
                .texto(c.clave_prod_serv)
                .texto(c.descripcion)
                .centavos(c.cantidad)
                .centavos(c.valor_unitario)
                .centavos(c.importe)
                .centavos(c.descuento)
                .fin();
        });
    }
};

// One row per CFDI and one column per distinct item heading. The statement gives a CFDI's items
// one after another (they share its date and UUID, which lead the order), so a CFDI is complete
// when the next one begins.
class ConceptosColumna final : public Exportacion {
public:
    // Must equal the number of fixed headings in hojas() and of cells written through `f` in
    // emitir: the first item column has index 7.
    static constexpr std::uint32_t FIJAS = 7;
    std::vector<DefHoja> hojas() const override {
        DefHoja h{"Conceptos Columna",
                  columnas({{"UUID", false}, {"Fecha", false}, {"Tipo", false}, {"RFC_Emisor", false},
                            {"Emisor", false}, {"RFC_Receptor", false}, {"Receptor", false}})};
        // Before the first pass there are no headings here and the sheet has just the fixed
        // columns, which is enough to count the sheets.
        for (const auto& t : titulos_) h.columnas.push_back(Columna{t, 0, true});
        // If the first CFDI brought 3 headings, columns 0 to 9 are sized and the later ones keep
        // width 0.
        h.con_ancho = FIJAS + primera_.value_or(0);
        return {std::move(h)};
    }
    Res<void> pasar(sqlite3* db, const Consulta& q, Destino& d) override {
        bool hay = false;
        std::size_t cfdis = 0;
        ConceptoDetalle actual;
        // The column and amount of each heading of the current CFDI, in order of first appearance.
        std::vector<std::pair<std::uint32_t, double>> importes;
        // Writes the CFDI gathered so far. The amounts go to the destination by column number, not
        // through the Fila, because a CFDI may use just some of the item columns and in any order.
        auto emitir = [&]() -> Res<void> {
            Fila f(d, 0);
            f.texto(actual.uuid)
                .fecha(actual.fecha)
                .texto(actual.tipo_cfdi)
                .texto(actual.rfc_emisor)
                .texto(actual.nombre_emisor)
                .texto(actual.rfc_receptor)
                .texto(actual.nombre_receptor);
            for (const auto& [col, v] : importes)
                if (auto r = d.numero(0, col, v); !r) return r;
            return f.fin();
        };
        std::string titulo;
        auto r = recorrer_filas<ConceptoDetalle>(db, q.sql, q.parametros, leer_concepto,
                                                  [&](ConceptoDetalle&& c) -> Res<void> {
            titulo.assign("[").append(c.clave_prod_serv).append("] ").append(c.descripcion);
            // The cut text is the key: two items whose headings agree in their first 60 units
            // share a column.
            const std::string corto(recortar_utf16(titulo, 60));
            // Read, like the heading, before `c` may be moved into `actual` below.
            const double v = al_centavo(c.importe);
            if (!hay || c.uuid != actual.uuid) {
                if (hay)
                    if (auto r = emitir(); !r) return r;
                // True when the second CFDI begins, as the counter is then 1. The first is
                // complete and the second has not yet added its headings, so the size of titulos_
                // is that of the first.
                if (cfdis++ == 1) fijar_primera();
                hay = true;
                importes.clear();
                actual = std::move(c);
            }
            // A new heading takes the next free column: 7, then 8. In the second pass each heading
            // is found already, so the columns match those announced by hojas().
            auto [it, nuevo] = indices_.try_emplace(corto, FIJAS + static_cast<std::uint32_t>(titulos_.size()));
            if (nuevo) titulos_.push_back(corto);
            // The same heading twice in one CFDI: the last item's amount stands.
            bool visto = false;
            for (auto& [col, imp] : importes)
                if (col == it->second) {
                    imp = v;
                    visto = true;
                }
            if (!visto) importes.emplace_back(it->second, v);
            return {};
        });
        if (!r) return r;
        // Without rows nothing is sent and the sheet stays with its fixed columns.
        if (!hay) return {};
        // With a single CFDI no second one came to fix the number.
        if (cfdis == 1) fijar_primera();
        // The last CFDI has no successor to set off its writing.
        return emitir();
    }

private:
    std::unordered_map<std::string, std::uint32_t> indices_;
    std::vector<std::string> titulos_;
    // The headings of the first CFDI, known once the first pass has seen it whole.
    std::optional<std::size_t> primera_;
    void fijar_primera() {
        // The first value stands: in the second pass titulos_ already holds the headings of all
        // the CFDIs.
        if (!primera_) primera_ = titulos_.size();
    }
};

// Writes each tax line to the general sheet and, for the three taxes named in pasar, once more to
// a sheet of its own.
class Impuestos final : public Exportacion {
public:
    std::vector<DefHoja> hojas() const override {
        auto c = columnas({{"UUID", false}, {"Fecha", false}, {"Tipo_CFDI", false}, {"RFC_Emisor", false},
                           {"Emisor", false}, {"RFC_Receptor", false}, {"Receptor", false}, {"Subtotal", true},
                           {"Total", true}, {"Moneda", false}, {"Impuesto", false}, {"Tipo", false},
                           {"Tasa", false}, {"Base", true}, {"Importe", true}});
        // These positions are the numbers 0 to 3 used in pasar. The sheets of a single tax are
        // left out when they have no rows.
        return {{"Todos", c}, {"IVA", c, false}, {"ISR", c, false}, {"IEPS", c, false}};
    }
    Res<void> pasar(sqlite3* db, const Consulta& q, Destino& d) override {
        return recorrer_filas<ImpuestoDetalle>(db, q.sql, q.parametros, leer_impuesto,
                                               [&](ImpuestoDetalle&& i) -> Res<void> {
            // May run twice for the same line, so it reads from `i` and moves nothing out. The
            // rate is also brought to two decimals: 0.106667 is written as 0.11.
            auto fila = [&](std::size_t hoja) {
                return Fila(d, hoja)
                    .texto(i.uuid)
                    .fecha(i.fecha)
                    .texto(i.tipo_cfdi)
                    .texto(i.rfc_emisor)
                    .texto(i.nombre_emisor)
                    .texto(i.rfc_receptor)
                    .texto(i.nombre_receptor)
                    .centavos(i.subtotal)
                    .centavos(i.total)
                    .texto(i.moneda)
                    .texto(i.tipo_impuesto)
                    .texto(i.traslado_retencion)
                    .centavos(i.tasa)
                    .centavos(i.base_impuesto)
                    .centavos(i.importe)
                    .fin();
            };
            if (auto r = fila(0); !r) return r;
            // 0 stands for a tax without a sheet of its own; its line is already in the general
            // one.
            const std::size_t hoja = i.tipo_impuesto == "IVA" ? 1 : i.tipo_impuesto == "ISR" ? 2 : i.tipo_impuesto == "IEPS" ? 3 : 0;
            return hoja ? fila(hoja) : Res<void>{};
        });
    }
};

// Writes the IEPS lines to a detail sheet while adding them up by rate, then writes one summary
// row per rate.
class Ieps final : public Exportacion {
public:
    std::vector<DefHoja> hojas() const override {
        return {{"IEPS Detalle",
                 columnas({{"UUID", false}, {"Fecha", false}, {"RFC_Emisor", false}, {"Emisor", false},
                           {"RFC_Receptor", false}, {"Receptor", false}, {"Tipo", false}, {"Tasa_IEPS", false},
                           {"Base", true}, {"Importe_IEPS", true}})},
                {"IEPS por Tasa",
                 columnas({{"Tasa", false}, {"Num_CFDIs", false}, {"Base_Total", true}, {"Importe_Total", true}})}};
    }
    Res<void> pasar(sqlite3* db, const Consulta& q, Destino& d) override {
        struct Suma {
            std::uint64_t lineas = 0;
            double base = 0, importe = 0;
        };
        // By exact rate, ascending; the sums are made in the order of the rows.
        std::map<double, Suma> por_tasa;
        auto r = recorrer_filas<ImpuestoDetalle>(db, q.sql, q.parametros, leer_impuesto,
                                                  [&](ImpuestoDetalle&& i) -> Res<void> {
            // The statement is shared with Impuestos and is not limited to this tax, so other
            // lines are dropped before they are added or written.
            if (i.tipo_impuesto != "IEPS") return {};
            // A rate seen for the first time gets sums of zero.
            auto& s = por_tasa[i.tasa];
            ++s.lineas;
            // Amounts are added unrounded and rounded once when written, so a total can differ
            // from the sum of the visible cells: three lines of 0.004 show 0 each and total 0.01.
            s.base += i.base_impuesto;
            s.importe += i.importe;
            return Fila(d, 0)
                .texto(i.uuid)
                .fecha(i.fecha)
                .texto(i.rfc_emisor)
                .texto(i.nombre_emisor)
                .texto(i.rfc_receptor)
                .texto(i.nombre_receptor)
                .texto(i.traslado_retencion)
                .texto(tasa_escrita(i.tasa))
                .centavos(i.base_impuesto)
                .centavos(i.importe)
                .fin();
        });
        // A failed pass returns here, before partial sums are written.
        if (!r) return r;
        // Keys are exact rates, so 0.08 and 0.081 give two rows, both written "8%".
        for (const auto& [tasa, s] : por_tasa)
            if (auto r = Fila(d, 1)
                             .texto(tasa_escrita(tasa))
                             .numero(static_cast<double>(s.lineas))
                             .centavos(s.base)
                             .centavos(s.importe)
                             .fin();
                !r)
                return r;
        return {};
    }
    std::optional<std::string> vacio(const Medidor& m) const override {
        // The detail alone decides: the summary has rows only when the detail does.
        if (m.hoja(0).filas == 0) return SIN_IEPS;
        return std::nullopt;
    }
};

// Splits payroll lines between perceptions and deductions, and adds both up per worker for a
// summary written at the end.
class NominaDesglosadaLibro final : public Exportacion {
public:
    std::vector<DefHoja> hojas() const override {
        // The columns shared by the two detail sheets; the heading of the type and the closing
        // amounts are what differ.
        auto comunes = [](std::pair<const char*, bool> tipo, std::initializer_list<std::pair<const char*, bool>> importes) {
            auto c = columnas({{"UUID", false}, {"Fecha", false}, {"Fecha_Pago", false}, {"Tipo_Nómina", false},
                               {"Version", false}, {"RFC_Emisor", false}, {"RFC_Trabajador", false},
                               {"Trabajador", false}, {"CURP", false}, tipo, {"Concepto", false}});
            for (auto&& x : columnas(importes)) c.push_back(std::move(x));
            return c;
        };
        return {{"Percepciones",
                 comunes({"Tipo_Percepcion", false}, {{"Importe_Gravado", true}, {"Importe_Exento", true}, {"Total", true}}),
                 false},
                {"Deducciones", comunes({"Tipo_Deduccion", false}, {{"Importe", true}}), false},
                {"Resumen Trabajadores",
                 columnas({{"RFC_Trabajador", false}, {"Trabajador", false}, {"Total_Percepciones", true},
                           {"Total_Deducciones", true}, {"Neto", true}})}};
    }
    Res<void> pasar(sqlite3* db, const Consulta& q, Destino& d) override {
        // Totals of one worker, kept local to pasar so that the second pass starts again from
        // zero.
        struct Trabajador {
            std::string rfc, nombre;
            double percepciones = 0, deducciones = 0;
        };
        std::vector<Trabajador> trabajadores;  // in order of first occurrence
        // From RFC to a position in `trabajadores`; positions stay good when the vector grows,
        // where pointers would not.
        std::unordered_map<std::string, std::size_t> indice;
        auto r = recorrer_filas<NominaDesglosada>(db, q.sql, q.parametros, leer_nomina,
                                                   [&](NominaDesglosada&& n) -> Res<void> {
            const bool percepcion = n.categoria == "Percepcion";
            // Dropped before the worker is registered, so somebody with lines of other categories
            // alone does not appear in the summary.
            if (!percepcion && n.categoria != "Deduccion") return {};
            auto [it, nuevo] = indice.try_emplace(n.rfc_receptor, trabajadores.size());
            // The name is the one on the worker's first line; later variants of it are ignored in
            // the summary.
            if (nuevo) trabajadores.push_back({n.rfc_receptor, n.nombre_receptor});
            auto& t = trabajadores[it->second];
            // Sheet 0 has three amounts after the shared cells and sheet 1 has one, as the two
            // branches below write them.
            Fila f(d, percepcion ? 0 : 1);
            f.texto(n.uuid)
                .fecha(n.fecha)
                .fecha(n.fecha_pago)
                .texto(n.tipo_nomina)
                .texto(n.version_nomina)
                .texto(n.rfc_emisor)
                .texto(n.rfc_receptor)
                .texto(n.nombre_receptor)
                .texto(n.curp_trabajador)
                .texto(n.tipo_concepto)
                .texto(n.concepto);
            if (percepcion) {
                // The row's total is rounded after adding: 100.004 and 50.004 show 100 and 50,
                // while their total shows 150.01.
                t.percepciones += n.importe_gravado + n.importe_exento;
                f.centavos(n.importe_gravado).centavos(n.importe_exento).centavos(n.importe_gravado + n.importe_exento);
            } else {
                t.deducciones += n.importe;
                f.centavos(n.importe);
            }
            return f.fin();
        });
        if (!r) return r;
        // The net amount also comes from the unrounded totals; it is negative when the deductions
        // are larger.
        for (const auto& t : trabajadores)
            if (auto r = Fila(d, 2)
                             .texto(t.rfc)
                             .texto(t.nombre)
                             .centavos(t.percepciones)
                             .centavos(t.deducciones)
                             .centavos(t.percepciones - t.deducciones)
                             .fin();
                !r)
                return r;
        return {};
    }
    std::optional<std::string> vacio(const Medidor& m) const override {
        // The summary sheet is not consulted, since its rows come from these two.
        if (m.hoja(0).filas + m.hoja(1).filas == 0) return SIN_NOMINA;
        return std::nullopt;
    }
};

// What is known of a kind before an object of it exists.
struct Tipo {
    std::string_view nombre;
    // The last argument is the name of the SQL function that shortens texts.
    Consulta (*consulta)(const std::string&, const std::string&, std::string_view);
    std::unique_ptr<Exportacion> (*crear)();
    // For a kind that refuses a workbook with nothing to show: whether it has a line to write,
    // asked before anything is written, and the text it refuses with.
    Consulta (*hay)(const std::string&, const std::string&) = nullptr;
    // Goes together with `hay`: a kind that sets one must set the other, as comprobar_exportacion
    // uses this text when the count is 0.
    const char* sin_filas = nullptr;
};

// Gives the table a plain function per class. Each export gets a new object, so headings gathered
// for one workbook do not reach the next.
template <class T>
std::unique_ptr<Exportacion> crear() {
    return std::make_unique<T>();
}

constexpr Tipo TIPOS[] = {
    {"conceptos_filas", consulta_conceptos_detalle, crear<ConceptosFilas>},
    {"conceptos_columna", consulta_conceptos_detalle, crear<ConceptosColumna>},
    {"impuestos", consulta_impuestos_detalle, crear<Impuestos>},
    {"ieps", consulta_impuestos_detalle, crear<Ieps>, consulta_hay_ieps, SIN_IEPS},
    {"nomina_desglosada", consulta_nomina_desglosada, crear<NominaDesglosadaLibro>, consulta_hay_nomina_desglosada,
     SIN_NOMINA},
};

// The result points into the static table and needs no release; nullptr means an unknown kind.
const Tipo* buscar_tipo(std::string_view t) {
    for (const auto& x : TIPOS)
        if (x.nombre == t) return &x;
    return nullptr;
}

// No cell shows more of a text than its first characters, so the statements keep only those, in
// each select, before SQLite sorts the rows: a description of megabytes is read once, by SQLite,
// and never travels whole. A NULL, a number or a blob is given back as it came, so that the reader
// refuses it as before. (SQLite's own substr would end a text at a NUL.)
constexpr std::string_view RECORTE = "corvan_para_celda";

void para_celda(sqlite3_context* ctx, int, sqlite3_value** v) {
    if (sqlite3_value_type(v[0]) != SQLITE_TEXT) {
        sqlite3_result_value(ctx, v[0]);
        return;
    }
    // The text is asked for before its length: sqlite3_value_text may convert the value, and the
    // byte count must be that of the converted text.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v[0]));
    if (!p) {
        // A text SQLite could not hold in memory: the export fails rather than write it empty.
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v[0]));
    const std::string_view parte = suficiente_para_celda(std::string_view(p, n));
    // The length is given explicitly, so a NUL inside the text does not end it. SQLITE_TRANSIENT
    // makes SQLite take its own copy, as the argument's memory does not outlast the call.
    sqlite3_result_text(ctx, parte.data(), static_cast<int>(parte.size()), SQLITE_TRANSIENT);
}

Res<void> registrar_recorte(sqlite3* db) {
    // Registered on this connection; doing so again for a later export replaces the earlier
    // definition. The arity of 1 is what lets para_celda read v[0] without checking the count.
    const int rc = sqlite3_create_function_v2(db, RECORTE.data(), 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                              nullptr, para_celda, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fallo(error_sql_a_texto(db));
    return {};
}

// Both passes read one snapshot of the database, so the second writes exactly what the first
// counted, whatever other commands commit meanwhile.
class LecturaFija {
public:
    explicit LecturaFija(sqlite3* db) : db_(db) {}
    Res<void> abrir() {
        // A plain BEGIN takes its snapshot at the first read, not here.
        if (auto r = ejecutar_lote(db_, "BEGIN"); !r) return r;
        // Set only after BEGIN succeeds. If it failed because a transaction was already open, the
        // destructor must not commit that one.
        abierta_ = true;
        return {};
    }
    ~LecturaFija() {
        // Runs on every way out of exportar_libro, early failures included.
        if (abierta_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* db_;
    bool abierta_ = false;
};

// The width of each column: the longer of the heading and the longest value, plus 2.
double ancho_de(const DefHoja& def, const Medidor::Medida& m, std::size_t c) {
    // A column for which no length was measured counts as 0, leaving the heading to decide. With
    // the heading "UUID" and a longest value of 36 units the width is max(4, 36) + 2 = 38.
    const std::size_t valor = c < m.largos.size() ? m.largos[c] : 0;
    return static_cast<double>(std::max(largo_utf16(def.columnas[c].titulo), valor) + 2);
}

// Runs a statement that gives a single integer. No row gives 0, a negative value is raised to 0,
// and with several rows the last one stands.
Res<std::uint64_t> un_numero(sqlite3* db, const std::string& sql, std::span<const std::string> parametros) {
    std::uint64_t n = 0;
    auto r = recorrer_filas<std::int64_t>(
        db, sql, parametros, [](Sentencia& st) { return st.entero(0); },
        [&](std::int64_t v) -> Res<void> {
            n = static_cast<std::uint64_t>(std::max<std::int64_t>(v, 0));
            return {};
        });
    if (!r) return fallo(r.error());
    return n;
}

// Measures and writes in the same pass, so the widths are known only at the end and are set on the
// open sheet before the workbook is closed.
Res<LibroEscrito> en_una_pasada(sqlite3* db, Exportacion& e, const Consulta& q, std::string_view tabla,
                                const std::string& ruta) {
    // Taken before any row is read, which is enough for a kind whose single sheet does not change
    // with the data.
    DefHoja def = e.hojas().front();
    // No more rows than the table holds: counting them (as long as reading them) is needed only
    // when that many could pass the limit.
    auto cota = un_numero(db, "SELECT COALESCE(MAX(rowid), 0) FROM " + std::string(tabla), {});
    if (!cota) return fallo(cota.error());
    // The highest rowid may overstate the rows, never matter-of-factly refuse them: after
    // deletions, ids 1, 2 and 900 bound three rows by 900. Passing the limit here just leads to
    // the exact count.
    if (*cota + 1 > limite_filas()) {
        auto filas = un_numero(db, "SELECT COUNT(*) FROM (" + q.sql + ")", q.parametros);
        if (!filas) return fallo(filas.error());
        if (auto r = comprobar_tamano(def.nombre, *filas, def.columnas.size()); !r) return fallo(r.error());
    }
    auto libro = Libro::crear(ruta);
    if (!libro) return fallo(libro.error());
    auto hoja = libro->hoja(def.nombre, def.columnas);
    if (!hoja) return fallo(hoja.error());
    Medidor medidor(1);
    Escritor escritor({*hoja});
    Tuberia tuberia(escritor);
    // One pass feeds both: the counts and lengths read below come from `medidor`, the cells go to
    // `tuberia`.
    MedirYPasar destino(medidor, tuberia);
    if (auto r = e.pasar(db, q, destino); !r) return fallo(r.error());
    // A pass without errors is not yet a finished one: terminar can still fail, so it is checked
    // before the widths are set and the workbook is closed.
    if (auto r = tuberia.terminar(); !r) return fallo(r.error());
    const auto& m = medidor.hoja(0);
    // Without rows the columns keep width 0, as in the two-pass path.
    if (m.filas > 0)
        for (std::size_t c = 0; c < def.columnas.size(); ++c)
            (*hoja)->ancho(static_cast<std::uint16_t>(c), ancho_de(def, m, c));
    if (auto r = libro->cerrar(); !r) return fallo(r.error());
    return LibroEscrito{{{def.nombre, m.filas}}, libro->recortados()};
}

}  // namespace

bool es_tipo_exportacion(std::string_view tipo) { return buscar_tipo(tipo) != nullptr; }

// Lets a caller learn of an unknown kind or an empty result without giving a path or starting a
// workbook.
Res<void> comprobar_exportacion(sqlite3* db, std::string_view tipo, const std::string& rfc, const std::string& anio) {
    const Tipo* t = buscar_tipo(tipo);
    if (!t) return fallo("Tipo de exportación desconocido: \"" + std::string(tipo) + "\"");
    // A kind without this query accepts a workbook with no rows, so its name is all there is to
    // check.
    if (!t->hay) return {};
    const Consulta q = t->hay(rfc, anio);
    auto hay = un_numero(db, q.sql, q.parametros);
    if (!hay) return fallo(hay.error());
    if (*hay == 0) return fallo(t->sin_filas);
    return {};
}

Res<LibroEscrito> exportar_libro(sqlite3* db, std::string_view tipo, const std::string& rfc, const std::string& anio,
                                 const std::string& ruta) {
    const Tipo* t = buscar_tipo(tipo);
    if (!t) return fallo("Tipo de exportación desconocido: \"" + std::string(tipo) + "\"");
    // Checked before any database work, so a refused destination costs no query.
    if (auto r = comprobar_destino(ruta); !r) return fallo(r.error());
    // Must come before the statement is prepared, since SQLite resolves function names at that
    // point.
    if (auto r = registrar_recorte(db); !r) return fallo(r.error());
    const Consulta q = t->consulta(rfc, anio, RECORTE);
    auto exportacion = t->crear();
    // Declared here so that the snapshot covers the counting, both passes and the closing of the
    // workbook.
    LecturaFija lectura(db);
    if (auto r = lectura.abrir(); !r) return fallo(r.error());

    if (auto tabla = exportacion->tabla_de_filas()) return en_una_pasada(db, *exportacion, q, *tabla, ruta);

    // The first pass writes no file; it gathers counts and lengths, and the headings in the case
    // of ConceptosColumna.
    Medidor medidor(exportacion->hojas().size());
    if (auto r = exportacion->pasar(db, q, medidor); !r) return fallo(r.error());
    // Refused here, before Libro::crear, so an empty result starts no workbook.
    if (auto texto = exportacion->vacio(medidor)) return fallo(*texto);

    // The sheets written, with their widths: the longer of the heading and the longest value,
    // plus 2; a sheet without rows has none.
    std::vector<DefHoja> defs = exportacion->hojas();
    // Indexes into `defs` of the sheets to be written, in their order.
    std::vector<std::size_t> presentes;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        const auto& m = medidor.hoja(i);
        if (m.filas == 0 && !defs[i].siempre) continue;
        // The columns are counted from the definitions asked for after the first pass, so those
        // found in the data are included.
        if (auto r = comprobar_tamano(defs[i].nombre, m.filas, defs[i].columnas.size()); !r) return fallo(r.error());
        presentes.push_back(i);
        if (m.filas == 0) continue;
        // Columns past `con_ancho` keep width 0.
        const std::size_t n = std::min(defs[i].columnas.size(), defs[i].con_ancho.value_or(defs[i].columnas.size()));
        for (std::size_t c = 0; c < n; ++c) defs[i].columnas[c].ancho = ancho_de(defs[i], m, c);
    }

    auto libro = Libro::crear(ruta);
    if (!libro) return fallo(libro.error());
    // Indexed like `defs`, so the sheet numbers used by pasar still hold when a sheet is left out.
    // Its entry stays null, and the second pass sends it no row because it reads the same
    // snapshot.
    std::vector<Hoja*> hojas(defs.size(), nullptr);
    std::vector<HojaEscrita> escritas;
    for (std::size_t i : presentes) {
        auto h = libro->hoja(defs[i].nombre, defs[i].columnas);
        if (!h) return fallo(h.error());
        hojas[i] = *h;
        escritas.push_back({defs[i].nombre, medidor.hoja(i).filas});
    }
    Escritor escritor(std::move(hojas));
    Tuberia tuberia(escritor);
    // Must be the same object as in the first pass: ConceptosColumna looks up here the columns it
    // assigned there.
    if (auto r = exportacion->pasar(db, q, tuberia); !r) return fallo(r.error());
    if (auto r = tuberia.terminar(); !r) return fallo(r.error());
    // Reached only when all the rows have gone through; a failure to close is returned instead of
    // the list of sheets.
    if (auto r = libro->cerrar(); !r) return fallo(r.error());
    return LibroEscrito{std::move(escritas), libro->recortados()};
}

}  // namespace corvan::libro
