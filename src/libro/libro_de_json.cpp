/*
 * Builds a workbook from a JSON argument text in two readings. planear walks the text once, checks
 * its shape and leaves a PlanHoja per sheet with its name, columns, row count and the place of its
 * row list. guardar_libro_de_json checks the sizes, creates the workbook, and reads those places
 * again to write the cells. The second reading does not look at what the reader returns, so it
 * depends on contar_filas having accepted the same bytes. The checking functions return the reason
 * for a refusal, or nullopt when there is none.
 */
#include "libro/libro_de_json.h"

#include <optional>

#include "libro/escritor_libro.h"
#include "model/lector_json.h"

namespace corvan::libro {

namespace {

// What the first reading leaves for the second. Rows are kept as a place and a count, so the plan
// does not grow with them.
struct PlanHoja {
    std::string nombre;
    std::vector<Columna> columnas;
    // Offsets into the whole argument text, `hasta` being one past the end.
    std::size_t desde = 0, hasta = 0;  // the text of its row list
    std::uint64_t filas = 0;
};

// Indexes count from 0 and messages from 1: index 0 gives "la hoja 1".
std::string hoja_n(std::size_t i) { return "la hoja " + std::to_string(i + 1); }

// Reads a column: {titulo, ancho, moneda?}; ancho and moneda may be null.
std::optional<std::string> leer_columna(LectorJson& l, Columna& c) {
    bool vacio = false;
    if (!l.abrir_objeto(vacio)) return "una columna no es un objeto";
    bool con_titulo = false;
    // tras_miembro updates `mas`, so an empty object skips the loop and still reaches the check
    // for `titulo`.
    for (bool mas = !vacio; mas;) {
        std::string_view clave;
        if (!l.leer_clave(clave)) return "una columna no es un objeto válido";
        bool ok = true;
        if (clave == "titulo") {
            // The next character must open a text, so a null or a number gets the message about
            // `titulo`.
            ok = l.siguiente() == '"' && l.leer(c.titulo);
            con_titulo = ok;
            if (!ok) return "el `titulo` de una columna no es un texto";
        } else if (clave == "ancho") {
            std::optional<double> a;
            if (!l.leer(a)) return "el `ancho` de una columna no es un número";
            // A null width becomes 0.
            c.ancho = a.value_or(0);
        } else if (clave == "moneda") {
            std::optional<bool> m;
            if (!l.leer(m)) return "la `moneda` de una columna no es true ni false";
            c.moneda = m.value_or(false);
        } else {
            // Unknown keys are skipped, not refused.
            ok = l.saltar_valor();
        }
        if (!ok || !l.tras_miembro(mas)) return "una columna no es un objeto válido";
    }
    if (!con_titulo) return "una columna no tiene `titulo`";
    return std::nullopt;
}

// Checks the rows of a sheet (lists of numbers, texts and nulls, none longer than the columns)
// and counts them.
std::optional<std::string> contar_filas(LectorJson& l, const PlanHoja& h, std::size_t ih, std::uint64_t& filas) {
    bool vacia = false;
    if (!l.abrir_lista(vacia)) return "`filas` de " + hoja_n(ih) + " no es una lista";
    for (bool otra = !vacia; otra;) {
        bool sin_celdas = false;
        if (!l.abrir_lista(sin_celdas)) return "la fila " + std::to_string(filas + 1) + " de " + hoja_n(ih) + " no es una lista";
        std::size_t celdas = 0;
        for (bool otro = !sin_celdas; otro;) {
            // The first character decides the kind of cell; true, false, lists and objects end in
            // the refusal below.
            const char c = l.siguiente();
            double n;
            bool ok;
            // Texts are only skipped here and numbers are read to be checked; the values are taken
            // in the second reading.
            if (c == '"') ok = l.saltar_valor();
            else if (c == 'n') ok = l.es_nulo();
            else if (c == '-' || (c >= '0' && c <= '9')) ok = l.leer(n);
            else ok = false;
            if (!ok)
                return "la celda " + std::to_string(celdas + 1) + " de la fila " + std::to_string(filas + 1) + " de " +
                       hoja_n(ih) + " no es un número, un texto ni null";
            // Counted before comparing: with 3 columns the fourth cell makes 4 > 3 and fails. A
            // shorter row passes.
            if (++celdas > h.columnas.size())
                return "la fila " + std::to_string(filas + 1) + " de " + hoja_n(ih) + " tiene más celdas que columnas";
            if (!l.tras_elemento(otro)) return "la fila " + std::to_string(filas + 1) + " de " + hoja_n(ih) + " no es una lista válida";
        }
        // An empty row counts too, as the writing loop also moves down one row for it.
        ++filas;
        if (!l.tras_elemento(otra)) return "`filas` de " + hoja_n(ih) + " no es una lista válida";
    }
    return std::nullopt;
}

// `texto` is the text `l` reads; the row list's place is kept relative to it.
std::optional<std::string> leer_hoja(LectorJson& l, std::string_view texto, std::size_t ih, PlanHoja& h) {
    bool vacio = false;
    if (!l.abrir_objeto(vacio)) return hoja_n(ih) + " no es un objeto";
    // `filas_contadas` tells whether the count was made against the columns that finally stand.
    bool con_nombre = false, con_columnas = false, con_filas = false, filas_contadas = false;
    for (bool mas = !vacio; mas;) {
        std::string_view clave;
        if (!l.leer_clave(clave)) return hoja_n(ih) + " no es un objeto válido";
        if (clave == "nombre") {
            if (l.siguiente() != '"' || !l.leer(h.nombre)) return "el `nombre` de " + hoja_n(ih) + " no es un texto";
            con_nombre = true;
        } else if (clave == "columnas") {
            bool sin = false;
            // With a repeated key the last list stands.
            h.columnas.clear();
            if (!l.abrir_lista(sin)) return "`columnas` de " + hoja_n(ih) + " no es una lista";
            for (bool otra = !sin; otra;) {
                h.columnas.emplace_back();
                if (auto e = leer_columna(l, h.columnas.back())) return *e + " (" + hoja_n(ih) + ")";
                if (!l.tras_elemento(otra)) return "`columnas` de " + hoja_n(ih) + " no es una lista válida";
            }
            con_columnas = true;
            // Rows counted before this point were checked against other columns, or none, so they
            // must be checked again at the end.
            filas_contadas = false;
        } else if (clave == "filas") {
            // Taken before the list is read, so that the range includes its opening bracket.
            h.desde = l.posicion();
            h.filas = 0;
            // Counted where they stand once the columns are known; else after them.
            if (con_columnas) {
                if (auto e = contar_filas(l, h, ih, h.filas)) return e;
                h.hasta = l.posicion();
            } else if (!l.saltar_valor(nullptr, &h.hasta)) {
                return "`filas` de " + hoja_n(ih) + " no es JSON válido";
            }
            con_filas = true;
            filas_contadas = con_columnas;
        } else if (!l.saltar_valor()) {
            return hoja_n(ih) + " no es un objeto válido";
        }
        if (!l.tras_miembro(mas)) return hoja_n(ih) + " no es un objeto válido";
    }
    if (!con_nombre) return hoja_n(ih) + " no tiene `nombre`";
    if (!con_columnas) return hoja_n(ih) + " no tiene `columnas`";
    if (!con_filas) return hoja_n(ih) + " no tiene `filas`";
    if (filas_contadas) return std::nullopt;
    // Reached when `filas` came before the last `columnas`. For one column and `filas` [[1,2]]
    // given first, the list was skipped above and is refused here at its second cell.
    LectorJson f(texto.substr(h.desde, h.hasta - h.desde));
    // contar_filas adds to the count it is given, so an earlier count must be cleared.
    h.filas = 0;
    return contar_filas(f, h, ih, h.filas);
}

// The sheets described in the argument object's `hojas`.
std::optional<std::string> planear(std::string_view texto, std::vector<PlanHoja>& hojas) {
    // The offsets taken from this reader are later applied to the same text, so it must be built
    // over the whole of it.
    LectorJson l(texto);
    l.saltar_bom();
    bool vacio = false;
    bool con_hojas = false;
    if (!l.abrir_objeto(vacio)) return "los argumentos no son un objeto";
    for (bool mas = !vacio; mas;) {
        std::string_view clave;
        if (!l.leer_clave(clave)) return "los argumentos no son un objeto válido";
        if (clave == "hojas") {
            // A repeated key: the last one stands, as when the arguments are parsed whole.
            hojas.clear();
            bool sin = false;
            if (!l.abrir_lista(sin)) return "no es una lista";
            for (bool otra = !sin; otra;) {
                // Added before it is read: leer_hoja fills it in place, and its index is the one
                // the messages use.
                hojas.emplace_back();
                if (auto e = leer_hoja(l, texto, hojas.size() - 1, hojas.back())) return e;
                if (!l.tras_elemento(otra)) return "no es una lista válida";
            }
            con_hojas = true;
        } else if (!l.saltar_valor()) {
            return "los argumentos no son JSON válido";
        }
        if (!l.tras_miembro(mas)) return "los argumentos no son un objeto válido";
    }
    if (!con_hojas) return "falta `hojas`";
    // A workbook holds at least one sheet; none would give one the page never named.
    if (hojas.empty()) return "no hay ninguna hoja";
    return std::nullopt;
}

}  // namespace

Res<LibroEscrito> guardar_libro_de_json(std::string_view args, const std::string& ruta,
                                        const std::function<std::string(const std::string&)>& error_hojas) {
    std::vector<PlanHoja> plan;
    if (auto e = planear(args, plan)) return fallo(error_hojas(*e));
    // All sheets are checked before Libro::crear, so one that is too large stops the call before a
    // workbook is begun.
    for (const auto& h : plan)
        if (auto r = comprobar_tamano(h.nombre, h.filas, h.columnas.size()); !r) return fallo(r.error());
    auto libro = Libro::crear(ruta);
    if (!libro) return fallo(libro.error());
    std::vector<HojaEscrita> escritas;
    // Kept outside the loops so that its memory is reused from one text cell to the next.
    std::string texto;
    for (const auto& p : plan) {
        auto h = libro->hoja(p.nombre, p.columnas);
        if (!h) return fallo(h.error());
        Hoja& hoja = **h;
        escritas.push_back({p.nombre, p.filas});
        // A sheet without rows is still created and reported, but its heading is not written here.
        if (p.filas == 0) continue;
        if (auto r = hoja.encabezado(); !r) return fallo(r.error());
        LectorJson l(args.substr(p.desde, p.hasta - p.desde));
        bool vacia = false;
        l.abrir_lista(vacia);
        for (bool otra = !vacia; otra;) {
            bool sin_celdas = false;
            l.abrir_lista(sin_celdas);
            // `col` advances for nulls as well: [1,null,3] writes columns 0 and 2 and leaves 1
            // untouched.
            std::uint16_t col = 0;
            for (bool otro = !sin_celdas; otro; ++col) {
                const char c = l.siguiente();
                // Starts as a success, which is what a null cell leaves.
                Res<void> r;
                if (c == '"') {
                    l.leer(texto);
                    r = hoja.texto(col, texto);
                } else if (c == 'n') {
                    l.es_nulo();
                } else {
                    double n = 0;
                    l.leer(n);
                    r = hoja.numero(col, n);
                }
                if (!r) return fallo(r.error());
                l.tras_elemento(otro);
            }
            // Called for a row without cells too, so the rows keep the positions they have in the
            // list.
            hoja.siguiente_fila();
            l.tras_elemento(otra);
        }
    }
    if (auto r = libro->cerrar(); !r) return fallo(r.error());
    return LibroEscrito{std::move(escritas), libro->recortados()};
}

}  // namespace corvan::libro
