// The one way the program writes an Excel workbook: libxlsxwriter in constant-memory mode, each
// row going to disk as it is written, so a workbook of a million rows costs a few megabytes.
// Texts stay text cells, numbers are numeric cells and a missing value is no cell at all. The
// file appears at its destination only when it is complete: until then it is an unnamed file in
// the destination's folder, so a failure or a kill leaves whatever stood there untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace corvan::libro {

// A sheet's column: its heading, its width in characters (none when 0 or less) and whether its
// numbers are amounts of money, shown with two decimals (the value itself is left as given).
struct Columna {
    std::string titulo;
    double ancho = 0;
    bool moneda = false;
};

// Excel's own limit of rows per sheet, the header row included.
inline constexpr std::uint64_t MAXIMO_FILAS_EXCEL = 1048576;
inline constexpr std::uint64_t MAXIMO_COLUMNAS_EXCEL = 16384;

// The row limit in force: Excel's, or a lower one from CORVAN_PRUEBA_LIMITE_FILAS_EXCEL so that
// the refusal can be tried without writing a million rows.
std::uint64_t limite_filas();

// Refuses a sheet of `filas` rows of data (plus its header row) that Excel could not open.
Res<void> comprobar_tamano(std::string_view hoja, std::uint64_t filas, std::size_t columnas);

// Whether `ruta` may be written: a path without NUL whose folder exists and which names no
// folder, FIFO, device or socket, no dangling link and not the program's database. A link is
// followed: the file it names is the one replaced. The same checks run again when the file is
// opened.
Res<void> comprobar_destino(const std::string& ruta);

class Hoja {
public:
    // Cells of the current row, column by column; a row ends with siguiente_fila(). A text is
    // written as texto_para_celda makes it: what XML cannot hold replaced, what a reader would
    // take for an escape escaped, cut to Excel's limit.
    Res<void> texto(std::uint16_t col, std::string_view v);
    Res<void> numero(std::uint16_t col, double v);
    // Writes the columns' headings as row 0 (the data starts below).
    Res<void> encabezado();
    void siguiente_fila() { ++fila_; }
    // Sets a column's width in characters (at most Excel's 255); also after its rows are written,
    // as the rows go to disk apart from the columns' settings.
    void ancho(std::uint16_t col, double caracteres);
    std::uint32_t fila() const { return fila_; }
    // How many of its texts were cut to Excel's limit.
    std::uint64_t recortados() const { return recortados_; }

private:
    friend class Libro;
    Hoja(lxw_worksheet* h, lxw_format* moneda, std::span<const Columna> columnas);
    lxw_worksheet* h_;
    lxw_format* formato_moneda_;
    std::vector<std::string> titulos_;
    std::vector<bool> moneda_;
    std::uint32_t fila_ = 0;
    std::uint64_t recortados_ = 0;
};

class Libro {
public:
    // Prepares a workbook for `ruta` (checked as comprobar_destino does).
    static Res<Libro> crear(const std::string& ruta);
    Libro(Libro&&) noexcept;
    Libro& operator=(Libro&&) = delete;
    Libro(const Libro&) = delete;
    // A workbook never closed is thrown away: nothing appears at the destination.
    ~Libro();

    // A new sheet at the end, under a fixed name, with its column widths set (at most 255). A
    // name that is empty, holds a control character or equals another but for case (as Excel
    // compares them) is refused. The pointer lives as long as the workbook.
    Res<Hoja*> hoja(std::string_view nombre, std::span<const Columna> columnas);
    // Writes the file and puts it in place of the destination.
    Res<void> cerrar();
    // How many texts of all its sheets were cut to Excel's limit.
    std::uint64_t recortados() const;

private:
    struct Estado;
    explicit Libro(std::unique_ptr<Estado> e);
    std::unique_ptr<Estado> e_;
};

}  // namespace corvan::libro
