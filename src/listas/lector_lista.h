// The reader of the SAT's black-list files: delimited text (RFC 4180 quoting) with title lines
// before a header that names the columns. It finds the header and the RFC, status and date
// columns by their titles, and yields one row per usable line after it.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvan::listas {

// Splits a text into records of cells. A record ends at a line feed outside quotes; a cell
// that begins with a double quote (after white space) runs to the closing quote, so a delimiter
// or a line break inside it belongs to the cell and "" stands for one quote; whatever follows
// the closing quote up to the next delimiter is kept after the quoted part. Records are trimmed
// of white space and of leading byte order marks, cells of white space; records that hold
// nothing are skipped.
class LectorRegistros {
public:
    LectorRegistros(std::string_view texto, char delimitador, std::size_t inicio = 0)
        : t_(texto), d_(delimitador), p_(inicio) {}

    // The next record's cells (views valid until the next call); false at the end of the text.
    bool siguiente(std::vector<std::string_view>& celdas);
    // Offset just past the last record read.
    std::size_t posicion() const { return p_; }
    // Whether a "|" was met outside quoted parts in the records read so far.
    bool vio_barra() const { return barra_; }
    // Where the first quote left open among the records read so far stands: one never closed, or
    // one whose value runs over a line break and is closed by what can only be the opening quote
    // of a later cell (text follows it). Such records are still split as above; a caller that
    // must not lose rows refuses the text.
    std::optional<std::size_t> comilla_abierta() const { return comilla_abierta_; }
    // The line (from 1) of an offset of the text.
    std::size_t linea(std::size_t posicion) const;
    // Whether the last record read has a quote that does not sit where quoting puts one: text
    // after the closing quote of a cell, or a quote inside a cell that does not begin with one.
    // Its cells are a guess of what the writer meant.
    bool registro_dudoso() const { return dudoso_; }
    // The last record read as it stands in the text, from its first cell to its end of line.
    std::string_view texto_registro() const;
    std::size_t inicio_registro() const { return inicio_; }

private:
    std::string_view celda_con_cola(std::string_view citado, bool escapes, std::string_view cola);
    std::string& propio();

    std::string_view t_;
    char d_;
    std::size_t p_;
    bool barra_ = false;
    std::optional<std::size_t> comilla_abierta_;
    bool dudoso_ = false;
    std::size_t inicio_ = 0;
    // Cells that had to be rebuilt (doubled quotes, text after the closing quote). A deque keeps
    // the strings in place while the views handed out point into them.
    std::deque<std::string> propios_;
    std::size_t usados_ = 0;
};

// "|" when the text holds a "|" outside quoted cells, "," otherwise.
char detectar_delimitador(std::string_view texto);

struct Encabezado {
    char delimitador = ',';
    std::size_t columnas = 0;  // cells of the header line
    std::size_t col_rfc = 0;
    std::optional<std::size_t> col_situacion;
    std::optional<std::size_t> col_fecha;
    std::size_t inicio_datos = 0;  // offset of the first record after the header
};

// The first record with a cell titled RFC, and the columns its titles name. Titles are compared
// upper-cased and without accents, so "Situación" is a status title.
std::optional<Encabezado> buscar_encabezado(std::string_view texto);

struct FilaLista {
    std::string rfc;        // upper-cased, 10 to 13 characters
    std::string situacion;  // as written, trimmed; empty when the file has no such column
    std::string fecha_pub;
};

// The data lines after the header, those whose RFC cell has 10 to 13 characters.
//
// A line that cannot be split cleanly (a stray quote, more cells than the header) is read every
// way its quotes allow: as if quotes protected nothing, and as if one or two of its quotes were
// not there. The readings that come out clean, with no more cells than the header (exactly as
// many when the line has delimiters for all of them) and an RFC in the RFC column, are the line's
// possible meanings. When they all say the same RFC, status and date, the line is stored with
// them; when none is clean or they disagree, reading stops and linea_dudosa() names the line. A
// line that shows an RFC in no reading at all is no taxpayer's and is skipped like any other.
class LectorFilas {
public:
    LectorFilas(std::string_view texto, const Encabezado& e)
        : registros_(texto, e.delimitador, e.inicio_datos), enc_(e) {}
    bool siguiente(FilaLista& fila);
    // The line of the first quote left open in the lines read so far (see LectorRegistros);
    // reading stops at that line.
    std::optional<std::size_t> linea_comilla_abierta() const {
        if (auto p = registros_.comilla_abierta()) return registros_.linea(*p);
        return std::nullopt;
    }
    // The line (from 1) at which reading stopped because it cannot be read with certainty.
    std::optional<std::size_t> linea_dudosa() const { return linea_dudosa_; }

private:
    enum class Lectura { fila, sin_rfc, ambigua };
    Lectura leer_dudoso(std::string_view registro, FilaLista& fila) const;
    bool fila_de(const std::vector<std::string_view>& celdas, FilaLista& fila) const;

    LectorRegistros registros_;
    Encabezado enc_;
    std::vector<std::string_view> celdas_;
    std::optional<std::size_t> linea_dudosa_;
};

// Text helpers of the reader, by Unicode rules and independent of the process locale.
std::string_view recortar(std::string_view s);          // White_Space at both ends
void a_mayusculas(std::string_view s, std::string& out);  // simple upper-case mapping
std::string plegar_titulo(std::string_view s);           // upper case, accents removed
std::size_t contar_caracteres(std::string_view s);

}  // namespace corvan::listas
