#include "libro/escritor_libro.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <vector>

#include <xlsxwriter.h>

#include "archivo_temporal.h"
#include "destino_escritura.h"
#include "libro/texto_libro.h"
#include "ruta.h"
#include "sat/archivo.h"

namespace corvan::libro {

namespace {

constexpr const char* PREFIJO_ERROR = "No se pudo guardar el libro: ";

// A full disk, a folder without permission and a read-only disk in words of their own; anything
// else as the system says it.
std::string error_os(int numero) {
    if (auto texto = texto_error_escritura(numero, "el libro")) return *texto;
    return PREFIJO_ERROR + sat::texto_error_os(numero);
}

std::string error_xlsx(lxw_error e) { return PREFIJO_ERROR + std::string(lxw_strerror(e)); }

// The library's failures to write its files: errno still holds the system's reason.
bool es_error_de_archivo(lxw_error e) {
    switch (e) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return true;
        default:
            return false;
    }
}

// Digits grouped by commas, as the page writes counts.
std::string con_grupos(std::uint64_t n) {
    std::string s = std::to_string(n);
    // A char, not ",": GCC 12 warns falsely (-Wrestrict) of a one-character literal put into a string.
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), 1, ',');
    return s;
}

// A refusal of the destination in the words of the workbooks.
std::string texto_rechazo(const RechazoDestino& r) {
    if (auto texto = texto_ruta_no_archivo(r)) return PREFIJO_ERROR + std::string(*texto);
    if (r.motivo == RechazoDestino::Motivo::sistema) return error_os(r.numero);
    return *texto_rechazo_destino(r, "el libro");
}

// The file a workbook for `ruta` replaces, links followed, in its folder held open: nothing but a
// regular file, never the program's own database, in a folder the workbook can be written in.
Res<DestinoEscritura> destino_comprobado(const std::string& ruta) {
    if (ruta_con_nulo(ruta)) return fallo(TEXTO_RUTA_CON_NULO);
    if (ruta.empty()) return fallo(std::string(PREFIJO_ERROR) + "la ruta está vacía");
    auto d = resolver_destino(ruta);
    if (!d) return fallo(texto_rechazo(d.error()));
    if (::faccessat(d->carpeta.get(), ".", W_OK | X_OK, 0) != 0) return fallo(error_os(errno));
    return std::move(*d);
}

}  // namespace

std::uint64_t limite_filas() {
    if (const char* v = std::getenv("CORVAN_PRUEBA_LIMITE_FILAS_EXCEL"); v && *v) {
        std::uint64_t n = 0;
        const char* fin = v + std::char_traits<char>::length(v);
        auto [p, ec] = std::from_chars(v, fin, n);
        if (ec == std::errc{} && p == fin && n > 0 && n < MAXIMO_FILAS_EXCEL) return n;
    }
    return MAXIMO_FILAS_EXCEL;
}

Res<void> comprobar_tamano(std::string_view hoja, std::uint64_t filas, std::size_t columnas) {
    const std::uint64_t total = filas + (filas > 0 ? 1 : 0);
    const std::uint64_t limite = limite_filas();
    if (total > limite)
        return fallo("La hoja \"" + std::string(hoja) + "\" tendría " + con_grupos(total) +
                     " filas con el encabezado y Excel admite como máximo " + con_grupos(limite) +
                     " filas por hoja. Elige un periodo más corto.");
    if (columnas > MAXIMO_COLUMNAS_EXCEL)
        return fallo("La hoja \"" + std::string(hoja) + "\" tendría " + con_grupos(columnas) +
                     " columnas y Excel admite como máximo " + con_grupos(MAXIMO_COLUMNAS_EXCEL) +
                     " columnas por hoja. Elige un periodo más corto.");
    return {};
}

Res<void> comprobar_destino(const std::string& ruta) {
    if (auto d = destino_comprobado(ruta); !d) return fallo(d.error());
    return {};
}

// ---------------------------------------------------------------------------------------------

Hoja::Hoja(lxw_worksheet* h, lxw_format* moneda, std::span<const Columna> columnas)
    : h_(h), formato_moneda_(moneda) {
    titulos_.reserve(columnas.size());
    moneda_.reserve(columnas.size());
    for (const auto& c : columnas) {
        titulos_.push_back(c.titulo);
        moneda_.push_back(c.moneda);
    }
}

Res<void> Hoja::texto(std::uint16_t col, std::string_view v) {
    // The library takes a C string: an inner NUL, no XML character either, becomes U+FFFD
    // instead of ending the text there.
    thread_local std::string buf;
    if (texto_para_celda(v, buf)) ++recortados_;
    const lxw_error e = worksheet_write_string(h_, fila_, col, buf.c_str(), nullptr);
    if (e != LXW_NO_ERROR) return fallo(error_xlsx(e));
    return {};
}

Res<void> Hoja::numero(std::uint16_t col, double v) {
    lxw_format* f = col < moneda_.size() && moneda_[col] ? formato_moneda_ : nullptr;
    const lxw_error e = worksheet_write_number(h_, fila_, col, v, f);
    if (e != LXW_NO_ERROR) return fallo(error_xlsx(e));
    return {};
}

void Hoja::ancho(std::uint16_t col, double caracteres) {
    worksheet_set_column(h_, col, col, std::min(caracteres, MAXIMO_ANCHO_EXCEL), nullptr);
}

Res<void> Hoja::encabezado() {
    for (std::size_t c = 0; c < titulos_.size(); ++c)
        if (auto r = texto(static_cast<std::uint16_t>(c), titulos_[c]); !r) return r;
    siguiente_fila();
    return {};
}

// ---------------------------------------------------------------------------------------------

struct Libro::Estado {
    DestinoEscritura destino;
    std::string carpeta;  // the folder, for the library's own files
    // The file being written: unnamed where the file system allows it, so that a kill leaves
    // nothing; else a named temporary, removed on failure.
    std::optional<ArchivoTemporal> temporal;
    lxw_workbook* wb = nullptr;
    lxw_format* moneda = nullptr;
    std::vector<std::unique_ptr<Hoja>> hojas;

    ~Estado() {
        if (wb) lxw_workbook_free(wb);
    }
};

Libro::Libro(std::unique_ptr<Estado> e) : e_(std::move(e)) {}
Libro::Libro(Libro&&) noexcept = default;
Libro::~Libro() = default;

Res<Libro> Libro::crear(const std::string& ruta) {
    auto destino = destino_comprobado(ruta);
    if (!destino) return fallo(destino.error());
    auto e = std::make_unique<Estado>();
    // Beside the file replaced (a link's own folder may be on another disk), in the folder held
    // open: what an earlier write killed on its way left there goes first.
    e->destino = std::move(*destino);
    limpiar_restos(e->destino.carpeta.get());
    // A new workbook is as open as the umask says; one that replaces a file takes its mode.
    auto t = ArchivoTemporal::crear(e->destino.carpeta.get(), 0666, true);
    if (!t) return fallo(error_os(t.error()));
    e->temporal.emplace(std::move(*t));
    const std::string nombre = e->temporal->ruta();
    // The library's own row files go beside the destination too, through the same folder, and are
    // unlinked as soon as they are opened.
    e->carpeta = e->temporal->carpeta();
    lxw_workbook_options op{};
    op.constant_memory = LXW_TRUE;
    op.tmpdir = e->carpeta.data();
    e->wb = workbook_new_opt(nombre.c_str(), &op);
    if (!e->wb) return fallo(std::string(PREFIJO_ERROR) + "no se pudo crear el libro");
    e->moneda = workbook_add_format(e->wb);
    if (!e->moneda) return fallo(std::string(PREFIJO_ERROR) + "no se pudo crear el libro");
    format_set_num_format(e->moneda, "#,##0.00");
    return Libro(std::move(e));
}

Res<Hoja*> Libro::hoja(std::string_view nombre, std::span<const Columna> columnas) {
    if (columnas.size() > MAXIMO_COLUMNAS_EXCEL) return fallo(comprobar_tamano(nombre, 0, columnas.size()).error());
    const std::string n(nombre);
    auto no_valido = [&](std::string_view razon) {
        // The name as a cell would show it: a control character in a message is seen as nothing.
        std::string visible;
        texto_legible(n, visible);
        return fallo(PREFIJO_ERROR + std::string("nombre de hoja no válido \"") + visible + "\": " + std::string(razon));
    };
    if (auto razon = falla_nombre_hoja(n)) return no_valido(*razon);
    if (lxw_error e = workbook_validate_sheet_name(e_->wb, n.c_str()); e != LXW_NO_ERROR) return no_valido(lxw_strerror(e));
    // The library tells apart names that differ in case beyond ASCII; Excel does not.
    const std::string plegado = nombre_hoja_plegado(n);
    lxw_worksheet* otra = nullptr;
    LXW_FOREACH_WORKSHEET(otra, e_->wb)
        if (nombre_hoja_plegado(otra->name) == plegado) return no_valido(lxw_strerror(LXW_ERROR_SHEETNAME_ALREADY_USED));
    lxw_worksheet* h = workbook_add_worksheet(e_->wb, n.c_str());
    if (!h) return fallo(PREFIJO_ERROR + std::string("no se pudo agregar la hoja \"") + n + "\"");
    for (std::size_t c = 0; c < columnas.size(); ++c)
        if (columnas[c].ancho > 0)
            worksheet_set_column(h, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 std::min(columnas[c].ancho, MAXIMO_ANCHO_EXCEL), nullptr);
    e_->hojas.push_back(std::unique_ptr<Hoja>(new Hoja(h, e_->moneda, columnas)));
    return e_->hojas.back().get();
}

std::uint64_t Libro::recortados() const {
    std::uint64_t n = 0;
    for (const auto& h : e_->hojas) n += h->recortados();
    return n;
}

Res<void> Libro::cerrar() {
    lxw_workbook* wb = std::exchange(e_->wb, nullptr);
    errno = 0;
    if (const lxw_error e = workbook_close(wb); e != LXW_NO_ERROR) {
        const int err = errno;
        return fallo(es_error_de_archivo(e) && err != 0 ? error_os(err) : error_xlsx(e));
    }
    if (auto r = recomprobar_destino(e_->destino); !r) return fallo(texto_rechazo(r.error()));
    if (auto r = e_->temporal->reemplazar(e_->destino.nombre); !r) return fallo(error_os(r.error()));
    return {};
}

}  // namespace corvan::libro
