// The reader of the SAT's black-list files: delimited text (RFC 4180 quoting) with title lines
// before a header that names the columns. It finds the header and the RFC, status and date
// columns by their titles, and yields one row per line after it, or names the line it cannot read.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvan::listas {

// Splits a text into records of cells. A record ends at a line end outside quotes: LF, CR LF or a
// CR alone, as CSV readers take them. A cell that begins with a double quote (after white space)
// runs to the closing quote, so a delimiter or a line break inside it belongs to the cell and ""
// stands for one quote; whatever follows the closing quote up to the next delimiter is kept after
// the quoted part. Records are trimmed of white space and of leading byte order marks, cells of
// white space; records that hold nothing are skipped.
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
    // The line (from 1) of an offset of the text, counting every line end (a CR alone too, inside
    // quotes as well) as an editor does.
    std::size_t linea(std::size_t posicion) const;
    // Whether the last record read has a quote that does not sit where quoting puts one: text
    // after the closing quote of a cell, or a quote inside a cell that does not begin with one.
    // Its cells are a guess of what the writer meant.
    bool registro_dudoso() const { return dudoso_; }
    // The last record read as it stands in the text, from its first cell to its end of line.
    std::string_view texto_registro() const;
    std::size_t inicio_registro() const { return inicio_; }
    // The same from the start of its line, with the white space and byte order marks before its
    // first cell.
    std::string_view texto_linea() const;
    std::size_t inicio_linea() const { return inicio_linea_; }
    // Whether a cell of the last record opens its quotes after white space: quoting as this reader
    // takes it, but Python's csv module and spreadsheets take that quote as a character.
    bool comilla_tras_espacio() const { return comilla_tras_espacio_; }
    // How the line before the last record ends, and how the last record ends: '\n' for LF or
    // CR LF, '\r' for a CR alone, 0 at the start or the end of the text.
    char fin_de_linea_anterior() const { return inicio_linea_ > 0 ? t_[inicio_linea_ - 1] : '\0'; }
    char fin_de_linea_propio() const { return fin_propio_; }
    // Offsets (in the text) of the quotes of the last record that stand where quoting puts them:
    // the opening and closing quotes of each cell quoted cleanly (nothing but white space after the
    // closing quote up to the delimiter or the end of the line).
    const std::vector<std::size_t>& comillas_en_su_sitio() const { return en_su_sitio_; }
    // Where cell `i` of the last record stands in the text, white space and quotes included: from
    // just after the delimiter before it to the delimiter or line end after it. Empty past the
    // last cell.
    std::pair<std::size_t, std::size_t> tramo_celda(std::size_t i) const {
        return i < tramos_.size() ? tramos_[i] : std::pair<std::size_t, std::size_t>{p_, p_};
    }

private:
    std::string_view celda_con_cola(std::string_view citado, bool escapes, std::string_view cola);
    std::string& propio();
    void pasar_fin_de_linea();

    std::string_view t_;
    char d_;
    std::size_t p_;
    bool barra_ = false;
    std::optional<std::size_t> comilla_abierta_;
    bool dudoso_ = false;
    bool comilla_tras_espacio_ = false;
    char fin_propio_ = '\0';
    std::size_t inicio_linea_ = 0;
    std::size_t inicio_ = 0;
    // Cells that had to be rebuilt (doubled quotes, text after the closing quote). A deque keeps
    // the strings in place while the views handed out point into them.
    std::deque<std::string> propios_;
    std::size_t usados_ = 0;
    std::vector<std::size_t> en_su_sitio_;
    std::vector<std::pair<std::size_t, std::size_t>> tramos_;
};

// The line ends of a text: LF, CR LF and CR alone, each one.
std::size_t contar_fines_de_linea(std::string_view texto);

// The cells Python's csv module reads in one record's text with its default dialect (what a
// spreadsheet shows, too): a quote opens a quoted cell only as the cell's first character, a
// doubled quote inside it stands for one, text after its closing quote goes on with the cell up to
// the next delimiter, and a quote anywhere else is a character. Cells are not trimmed. False when
// that reading finds a line end outside quotes inside the text, or leaves a quote open at its end:
// it reads there other records than this reader does.
bool leer_como_python(std::string_view registro, char delimitador, std::vector<std::string>& celdas);

// "|" when the text holds a "|" outside quoted cells, "," otherwise.
char detectar_delimitador(std::string_view texto);

struct Encabezado {
    char delimitador = ',';
    std::size_t columnas = 0;  // cells of the header line
    std::size_t col_rfc = 0;
    std::optional<std::size_t> col_situacion;
    std::optional<std::size_t> col_fecha;
    std::size_t inicio_datos = 0;  // offset of the first record after the header
    // The first quote left open (see LectorRegistros) in the title lines or the header: the lines
    // it swallows may be the header or the first records, so the text cannot be read whole.
    std::optional<std::size_t> comilla_abierta;
    // Whether the header has a stray quote (see LectorRegistros::registro_dudoso): a quote inside
    // a title hides it, and with the status title every row's status.
    bool dudoso = false;
    std::size_t inicio = 0;  // offset of the header
};

// The first record with a cell titled RFC, and the columns its titles name. Titles are compared
// upper-cased and without accents, so "Situación" is a status title.
std::optional<Encabezado> buscar_encabezado(std::string_view texto);

// The line (from 1) of the first quote left open anywhere in the text, read with the delimiter it
// has: for a text without a header, whose header a quote opened in a title line may have swallowed.
std::optional<std::size_t> linea_comilla_abierta(std::string_view texto);

// Where a CR alone stands on a line that stopped the reading.
enum class CorteRetorno { ninguno, al_principio, al_final };

struct FilaLista {
    std::string rfc;        // upper-cased, in an RFC's form (see es_rfc)
    std::string situacion;  // as written, trimmed; empty when the file has no such column
    std::string fecha_pub;
};

// Whether an upper-cased text has an RFC's form: three letters (a company) or four (a person),
// each A to Z, Ñ or &, then six digits and a homoclave of three letters A to Z or digits; or a
// person's four letters and six digits alone. The SAT's "XXXXXXXXXXXX", which stands for a
// taxpayer whose RFC it does not publish, counts as one. Nothing else is ever stored as one, so a
// quote or a stray character in the RFC cell never hides the taxpayer behind an RFC nobody looks
// up, nor behind one a character short that still passes for an RFC by its length.
bool es_rfc(std::string_view rfc);

// The data lines after the header, one row each. Every line below the header is a taxpayer's:
// one that holds nothing (white space, or only delimiters and empty cells) is passed over, and
// any other either gives its row or stops the reading at its line, which is named. Nothing is
// skipped in between: a line that shows no RFC in the RFC column (in no reading of it) stops the
// reading at linea_sin_rfc(), and a header with a stray quote stops it before the first line.
//
// A line that cannot be split cleanly (a stray quote, a quote after white space, more cells than
// the header) is read every way its quotes allow: as the record reader splits it (a closing quote
// followed by text goes on with the cell, as common CSV readers take it), as Python's csv module
// reads it (leer_como_python), as if quotes protected nothing, and as if one or two of its quotes
// were not there. Readings of more cells than the header, or whose RFC cell is no RFC, name nobody
// and are set aside, but for Python's: whatever its number of cells, when its RFC cell is an RFC it
// is what the line says to whoever opens the file, so it must agree with the meaning. The others
// are the line's meanings when clean, with exactly as many cells as the header when the line has
// delimiters for all of them (the record reader's own split always counts as clean). The record
// reader's split that merged cells away on such a line is no meaning on its own, but must agree
// with the meaning. When there is one meaning and every reading left says its RFC, status and
// date, the line is stored with them; otherwise reading stops and linea_dudosa() names the line.
// It stops there too, when some reading shows an RFC, at a line whose RFC cell holds a quote, or
// has one glued to it, that does not open or close it cleanly (it may stand for one of the RFC's
// characters), and at one whose record reader's split or Python's reading shows no RFC: such a
// line's readings disagree on whether it names a taxpayer at all.
// So it does at a line split cleanly into fewer cells than the header though it has delimiters
// for all of them (its quotes merged cells), and at one where Python's csv module reads other
// records than the record reader (a quote after white space opens nothing for it).
//
// A line ends at a CR alone too, as CSV readers take it; but a line that begins after a CR alone
// with fewer cells than the header is the rest of a line a stray CR cut in two when it ends in LF,
// or when the line just before it is short too and the two have the header's cells and one more
// between them. It stops the reading whatever its RFC column shows (a piece of the name, or a
// status), and the CR is named with it.
//
// Only stray quotes are taken away: never one that opens or closes a cell quoted cleanly, and
// never one between two letters or digits (the RFC it splits may have lost a character to it). A
// line with more quotes or bytes than the readings are tried for stops the reading.
class LectorFilas {
public:
    LectorFilas(std::string_view texto, const Encabezado& e)
        : registros_(texto, e.delimitador, e.inicio_datos), enc_(e) {}
    bool siguiente(FilaLista& fila);
    // The line of the first quote left open in the title lines, the header or the lines read so
    // far (see LectorRegistros); reading stops at that line.
    std::optional<std::size_t> linea_comilla_abierta() const {
        if (enc_.comilla_abierta) return registros_.linea(*enc_.comilla_abierta);
        if (auto p = registros_.comilla_abierta()) return registros_.linea(*p);
        return std::nullopt;
    }
    // The line (from 1) at which reading stopped because it cannot be read with certainty: a data
    // line, or the header itself when it has a stray quote.
    std::optional<std::size_t> linea_dudosa() const { return linea_dudosa_; }
    // The line (from 1) at which reading stopped because no reading of it shows an RFC in the RFC
    // column.
    std::optional<std::size_t> linea_sin_rfc() const { return linea_sin_rfc_; }
    // Whether the data line named by linea_dudosa() or linea_sin_rfc() begins or ends at a CR that
    // no LF follows while the line on its other side ends with LF, or was stopped as the rest of a
    // line a CR cut: the CR may have cut one line in two.
    CorteRetorno corte_retorno() const { return corte_; }

private:
    enum class Lectura { fila, sin_rfc, ambigua };
    Lectura leer_dudoso(FilaLista& fila) const;
    bool fila_de(const std::vector<std::string_view>& celdas, FilaLista& fila) const;
    bool fusiono_celdas() const;
    bool resto_de_linea_cortada() const;

    LectorRegistros registros_;
    Encabezado enc_;
    std::vector<std::string_view> celdas_;
    std::optional<std::size_t> linea_dudosa_;
    std::optional<std::size_t> linea_sin_rfc_;
    CorteRetorno corte_ = CorteRetorno::ninguno;
    // Where the record before the last one read ends, and its cells.
    std::size_t fin_anterior_ = std::string_view::npos;
    std::size_t celdas_anterior_ = 0;
};

// Text helpers of the reader, by Unicode rules and independent of the process locale.
std::string_view recortar(std::string_view s);          // White_Space at both ends
void a_mayusculas(std::string_view s, std::string& out);  // simple upper-case mapping
std::string plegar_titulo(std::string_view s);           // upper case, accents removed
std::size_t contar_caracteres(std::string_view s);

}  // namespace corvan::listas
