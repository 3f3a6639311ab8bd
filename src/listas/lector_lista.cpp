#include "listas/lector_lista.h"

#include <algorithm>

#include <glib.h>

#include "texto/utf8.h"

namespace corvan::listas {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// One code point at s[i]. A byte that does not start a well-formed sequence is taken alone and
// marked invalid, so text of unknown origin is walked without ever being misread.
struct PuntoCodigo {
    char32_t cp;
    std::size_t len;
    bool valido;
};

PuntoCodigo leer_punto(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {c, 1, true};
    std::size_t len = c >= 0xF8 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || i + len > s.size()) return {c, 1, false};
    char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {c, 1, false};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len, true};
}

// Unicode White_Space.
bool es_espacio(char32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char mayuscula_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string_view recortar(std::string_view s) {
    std::size_t i = 0, j = s.size();
    while (i < j) {
        const auto p = leer_punto(s, i);
        if (!p.valido || !es_espacio(p.cp)) break;
        i += p.len;
    }
    while (j > i) {
        std::size_t k = j - 1;
        while (k > i && j - k < 4 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
        const auto p = leer_punto(s, k);
        if (!p.valido || p.len != j - k || !es_espacio(p.cp)) break;
        j = k;
    }
    return s.substr(i, j - i);
}

void a_mayusculas(std::string_view s, std::string& out) {
    out.assign(s);
    bool ascii = true;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        c = mayuscula_ascii(c);
    }
    if (ascii) return;
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        const auto p = leer_punto(s, i);
        if (p.cp < 0x80) out.push_back(mayuscula_ascii(static_cast<char>(p.cp)));
        else if (!p.valido) out.push_back(s[i]);
        else poner_utf8(g_unichar_toupper(static_cast<gunichar>(p.cp)), out);
        i += p.len;
    }
}

std::string plegar_titulo(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto p = leer_punto(s, i);
        if (p.cp < 0x80) {
            out.push_back(mayuscula_ascii(static_cast<char>(p.cp)));
        } else if (!p.valido) {
            out.push_back(s[i]);
        } else {
            // Canonical decomposition without its combining marks: Ó is O, Ñ is N.
            gunichar partes[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
            const gsize n = g_unichar_fully_decompose(static_cast<gunichar>(p.cp), FALSE, partes,
                                                      G_UNICHAR_MAX_DECOMPOSITION_LENGTH);
            for (gsize k = 0; k < n; ++k)
                if (!g_unichar_ismark(partes[k])) poner_utf8(g_unichar_toupper(partes[k]), out);
        }
        i += p.len;
    }
    return out;
}

std::size_t contar_caracteres(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += leer_punto(s, i).len) ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------

std::string& LectorRegistros::propio() {
    if (usados_ == propios_.size()) propios_.emplace_back();
    std::string& s = propios_[usados_++];
    s.clear();
    return s;
}

std::string_view LectorRegistros::celda_con_cola(std::string_view citado, bool escapes, std::string_view cola) {
    std::string& s = propio();
    if (escapes) {
        for (std::size_t i = 0; i < citado.size(); ++i) {
            s.push_back(citado[i]);
            if (citado[i] == '"' && i + 1 < citado.size() && citado[i + 1] == '"') ++i;
        }
    } else {
        s.append(citado);
    }
    s.append(cola);
    return s;
}

namespace {

// A record ends at a line feed, a carriage return and line feed, or a carriage return alone (what
// spreadsheets write for old Mac systems), as CSV readers take them.
bool fin_de_linea(char c) { return c == '\n' || c == '\r'; }

}  // namespace

void LectorRegistros::pasar_fin_de_linea() {
    p_ += (t_[p_] == '\r' && p_ + 1 < t_.size() && t_[p_ + 1] == '\n') ? 2 : 1;
}

bool LectorRegistros::siguiente(std::vector<std::string_view>& celdas) {
    celdas.clear();
    usados_ = 0;
    dudoso_ = false;
    comilla_tras_espacio_ = false;
    fin_propio_ = '\0';
    en_su_sitio_.clear();
    tramos_.clear();
    const std::size_t n = t_.size();
    // White space but not the line end that ends the record.
    auto saltar_espacios = [&] {
        while (p_ < n && !fin_de_linea(t_[p_])) {
            const auto p = leer_punto(t_, p_);
            if (!p.valido || !es_espacio(p.cp)) break;
            p_ += p.len;
        }
    };
    // Up to the next delimiter or line end, noting any "|" on the way.
    auto fin_sin_comillas = [&] {
        std::size_t r = p_;
        for (; r < n; ++r) {
            const char c = t_[r];
            if (c == d_ || fin_de_linea(c)) break;
            if (c == '|') barra_ = true;
        }
        return r;
    };

    for (;;) {
        inicio_linea_ = p_;
        for (;;) {
            saltar_espacios();
            if (p_ >= n || t_.compare(p_, BOM.size(), BOM) != 0) break;
            p_ += BOM.size();
        }
        if (p_ >= n) return false;
        if (!fin_de_linea(t_[p_])) break;
        pasar_fin_de_linea();
    }
    inicio_ = p_;

    for (;;) {
        const std::size_t antes_de_espacios = p_;
        saltar_espacios();
        std::string_view celda;
        if (p_ < n && t_[p_] == '"') {
            // Python's csv module and spreadsheets take a quote after white space as a character.
            if (p_ != antes_de_espacios) comilla_tras_espacio_ = true;
            const std::size_t ini = ++p_;
            std::size_t fin = n;
            bool escapes = false;
            bool cerrada = false;
            for (;;) {
                const std::size_t q = t_.find('"', p_);
                if (q == std::string_view::npos) {
                    p_ = n;
                    break;
                }
                if (q + 1 < n && t_[q + 1] == '"') {
                    escapes = true;
                    p_ = q + 2;
                    continue;
                }
                fin = q;
                p_ = q + 1;
                cerrada = true;
                break;
            }
            const std::size_t r = fin_sin_comillas();
            const std::string_view cola = t_.substr(p_, r - p_);
            p_ = r;
            const std::string_view citado = t_.substr(ini, fin - ini);
            // A quote left open takes the lines after it up to the next quote in the file, which
            // opens some later cell, so text follows it. A value that really spans lines is
            // followed by a delimiter or the end of its line.
            if (!comilla_abierta_ &&
                (!cerrada || ((citado.find('\n') != std::string_view::npos || citado.find('\r') != std::string_view::npos) &&
                              !recortar(cola).empty())))
                comilla_abierta_ = ini - 1;
            if (!recortar(cola).empty()) dudoso_ = true;
            else if (cerrada) en_su_sitio_.insert(en_su_sitio_.end(), {ini - 1, fin});
            celda = (!escapes && recortar(cola).empty()) ? citado : celda_con_cola(citado, escapes, cola);
        } else {
            const std::size_t r = fin_sin_comillas();
            celda = t_.substr(p_, r - p_);
            p_ = r;
            if (celda.find('"') != std::string_view::npos) dudoso_ = true;
        }
        celdas.push_back(recortar(celda));
        tramos_.push_back({antes_de_espacios, p_});
        if (p_ < n && t_[p_] == d_) {
            ++p_;
            continue;
        }
        if (p_ < n) {
            pasar_fin_de_linea();
            fin_propio_ = t_[p_ - 1];
        }
        return true;
    }
}

bool leer_como_python(std::string_view registro, char delimitador, std::vector<std::string>& celdas) {
    celdas.clear();
    std::string campo;
    enum class Estado { inicio_de_celda, en_celda, citada, comilla_en_citada } e = Estado::inicio_de_celda;
    for (const char c : registro) {
        switch (e) {
            case Estado::inicio_de_celda:
            case Estado::en_celda:
                if (fin_de_linea(c)) return false;
                if (c == delimitador) {
                    celdas.push_back(std::move(campo));
                    campo.clear();
                    e = Estado::inicio_de_celda;
                } else if (c == '"' && e == Estado::inicio_de_celda) {
                    e = Estado::citada;
                } else {
                    campo.push_back(c);
                    e = Estado::en_celda;
                }
                break;
            case Estado::citada:
                if (c == '"') e = Estado::comilla_en_citada;
                else campo.push_back(c);
                break;
            case Estado::comilla_en_citada:
                if (fin_de_linea(c)) return false;
                if (c == '"') {
                    campo.push_back(c);
                    e = Estado::citada;
                } else if (c == delimitador) {
                    celdas.push_back(std::move(campo));
                    campo.clear();
                    e = Estado::inicio_de_celda;
                } else {
                    campo.push_back(c);
                    e = Estado::en_celda;
                }
                break;
        }
    }
    if (e == Estado::citada) return false;
    celdas.push_back(std::move(campo));
    return true;
}

char detectar_delimitador(std::string_view texto) {
    // Cells are told apart with the comma so that a "|" inside a quoted name does not count.
    LectorRegistros r(texto, ',');
    std::vector<std::string_view> celdas;
    while (r.siguiente(celdas))
        if (r.vio_barra()) return '|';
    return ',';
}

std::optional<Encabezado> buscar_encabezado(std::string_view texto) {
    Encabezado e;
    e.delimitador = detectar_delimitador(texto);
    LectorRegistros r(texto, e.delimitador);
    std::vector<std::string_view> celdas;
    while (r.siguiente(celdas)) {
        std::optional<std::size_t> rfc;
        for (std::size_t i = 0; i < celdas.size() && !rfc; ++i)
            // Nothing longer than a few accented letters can fold to "RFC".
            if (celdas[i].size() <= 24 && plegar_titulo(celdas[i]) == "RFC") rfc = i;
        if (!rfc) continue;
        e.col_rfc = *rfc;
        e.columnas = celdas.size();
        for (std::size_t i = 0; i < celdas.size(); ++i) {
            const std::string titulo = plegar_titulo(celdas[i]);
            if (titulo.find("SITUACION") != std::string::npos || titulo.find("SUPUESTO") != std::string::npos)
                e.col_situacion = i;
            if (!e.col_fecha && titulo.find("FECHA") != std::string::npos) e.col_fecha = i;
        }
        e.inicio_datos = r.posicion();
        e.comilla_abierta = r.comilla_abierta();
        e.dudoso = r.registro_dudoso();
        e.inicio = r.inicio_registro();
        return e;
    }
    return std::nullopt;
}

std::optional<std::size_t> linea_comilla_abierta(std::string_view texto) {
    LectorRegistros r(texto, detectar_delimitador(texto));
    std::vector<std::string_view> celdas;
    while (r.siguiente(celdas))
        if (auto p = r.comilla_abierta()) return r.linea(*p);
    return std::nullopt;
}

namespace {

// A letter of an RFC's name part (A to Z, & or Ñ) at rfc[i]: its length in bytes, or 0.
std::size_t letra_de_rfc(std::string_view rfc, std::size_t i) {
    if ((rfc[i] >= 'A' && rfc[i] <= 'Z') || rfc[i] == '&') return 1;
    return rfc.compare(i, 2, "\xC3\x91") == 0 ? 2 : 0;
}

bool es_digito(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool es_rfc(std::string_view rfc) {
    // What the SAT writes for a taxpayer whose RFC it does not publish.
    if (rfc == "XXXXXXXXXXXX") return true;
    std::size_t i = 0, letras = 0;
    for (std::size_t n; letras < 4 && i < rfc.size() && (n = letra_de_rfc(rfc, i)) != 0; i += n) ++letras;
    if (letras < 3) return false;
    for (std::size_t k = 0; k < 6; ++k, ++i)
        if (i >= rfc.size() || !es_digito(rfc[i])) return false;
    // A person's RFC may be written without its homoclave; a company's never is.
    if (i == rfc.size()) return letras == 4;
    if (rfc.size() - i != 3) return false;
    for (; i < rfc.size(); ++i)
        if (!es_digito(rfc[i]) && !(rfc[i] >= 'A' && rfc[i] <= 'Z')) return false;
    return true;
}

std::string_view LectorRegistros::texto_registro() const {
    return texto_linea().substr(inicio_ - inicio_linea_);
}

std::string_view LectorRegistros::texto_linea() const {
    std::string_view r = t_.substr(inicio_linea_, p_ - inicio_linea_);
    if (!r.empty() && r.back() == '\n') r.remove_suffix(1);
    if (!r.empty() && r.back() == '\r') r.remove_suffix(1);
    return r;
}

std::size_t contar_fines_de_linea(std::string_view texto) {
    auto n = static_cast<std::size_t>(std::count(texto.begin(), texto.end(), '\n'));
    // A CR LF was counted at its LF.
    for (std::size_t i = texto.find('\r'); i != std::string_view::npos; i = texto.find('\r', i + 1))
        if (i + 1 == texto.size() || texto[i + 1] != '\n') ++n;
    return n;
}

std::size_t LectorRegistros::linea(std::size_t posicion) const {
    posicion = std::min(posicion, t_.size());
    // Offsets handed out are never between the CR and the LF of one line end, but a CR just before
    // `posicion` is only a line end of its own when no LF follows it.
    std::size_t n = contar_fines_de_linea(t_.substr(0, posicion));
    if (posicion > 0 && posicion < t_.size() && t_[posicion - 1] == '\r' && t_[posicion] == '\n') --n;
    return n + 1;
}

namespace {

// A cell read as if quotes protected nothing: trimmed, quotes at both ends removed, trimmed again.
std::string_view sin_comillas(std::string_view c) {
    c = recortar(c);
    while (!c.empty() && c.front() == '"') c.remove_prefix(1);
    while (!c.empty() && c.back() == '"') c.remove_suffix(1);
    return recortar(c);
}

// Bounds on the readings of a line that does not split cleanly: with at most this many quotes,
// each one and each pair of them is tried away (1 + 8 + 28 readings). A line past them is not
// read every way it can be, so it is never stored on the readings that were tried. Real lines
// carry two to four quotes and a few hundred bytes.
constexpr std::size_t MAXIMO_COMILLAS_PROBADAS = 8;
constexpr std::size_t MAXIMO_REGISTRO_PROBADO = 16 * 1024;

bool misma_fila(const FilaLista& a, const FilaLista& b) {
    return a.rfc == b.rfc && a.situacion == b.situacion && a.fecha_pub == b.fecha_pub;
}

// A letter, a digit or & (any byte of a character past ASCII counts as a letter).
bool de_palabra(char c) {
    return static_cast<unsigned char>(c) >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z') || c == '&';
}

// A quote with a letter or digit on both sides is inside a word: taken away, it would join two
// pieces that may be missing the character it stands in for.
bool dentro_de_palabra(std::string_view registro, std::size_t i) {
    return i > 0 && i + 1 < registro.size() && de_palabra(registro[i - 1]) && de_palabra(registro[i + 1]);
}

bool vacio(const std::vector<std::string_view>& celdas) {
    return std::all_of(celdas.begin(), celdas.end(), [](std::string_view c) { return c.empty(); });
}

}  // namespace

bool LectorFilas::fila_de(const std::vector<std::string_view>& celdas, FilaLista& fila) const {
    auto celda = [&](std::optional<std::size_t> col) {
        return (col && *col < celdas.size()) ? celdas[*col] : std::string_view();
    };
    const std::string_view rfc = celda(enc_.col_rfc);
    // 13 characters take at most 26 bytes (Ñ takes two).
    if (rfc.size() < 10 || rfc.size() > 26) return false;
    a_mayusculas(rfc, fila.rfc);
    if (!es_rfc(fila.rfc)) return false;
    fila.situacion.assign(celda(enc_.col_situacion));
    fila.fecha_pub.assign(celda(enc_.col_fecha));
    return true;
}

LectorFilas::Lectura LectorFilas::leer_dudoso(FilaLista& fila) const {
    const std::string_view registro = registros_.texto_registro();
    // The quotes that may be stray, by their offset in the line.
    std::vector<std::size_t> comillas;
    const auto& en_su_sitio = registros_.comillas_en_su_sitio();
    for (std::size_t i = registro.find('"'); i != std::string_view::npos; i = registro.find('"', i + 1))
        if (std::find(en_su_sitio.begin(), en_su_sitio.end(), registros_.inicio_registro() + i) == en_su_sitio.end())
            comillas.push_back(i);
    if (comillas.size() + en_su_sitio.size() > MAXIMO_COMILLAS_PROBADAS || registro.size() > MAXIMO_REGISTRO_PROBADO)
        return Lectura::ambigua;
    // As if quotes protected nothing: the most cells the line can have.
    std::vector<std::string_view> ingenua;
    for (std::size_t i = 0;;) {
        const std::size_t j = registro.find(enc_.delimitador, i);
        ingenua.push_back(sin_comillas(registro.substr(i, j == std::string_view::npos ? j : j - i)));
        if (j == std::string_view::npos) break;
        i = j + 1;
    }
    // A line with as many delimiters as the header has cells was written with all of them: then
    // only a reading with exactly the header's cells is what the writer meant (a reading that
    // merged cells away is as much a guess as one that split a name). A shorter line may take any.
    const bool completa = ingenua.size() >= enc_.columnas;
    std::vector<FilaLista> sentidos;
    bool con_rfc = false;
    auto considerar = [&](const std::vector<std::string_view>& celdas, bool cuenta) {
        FilaLista f;
        if (!fila_de(celdas, f)) return;
        con_rfc = true;
        // A cell more than the header is a delimiter taken where none belongs.
        if (!cuenta || celdas.size() > enc_.columnas) return;
        for (const auto& s : sentidos)
            if (misma_fila(s, f)) return;
        sentidos.push_back(std::move(f));
    };
    auto celdas_justas = [&](const std::vector<std::string_view>& celdas) {
        return !completa || celdas.size() == enc_.columnas;
    };
    // As the reader split it: what a spreadsheet or a common CSV reader shows the user. When it
    // merged cells away it is checked against the others (the user would see another status)
    // but does not stand for the line on its own: the cells it merged may be the status.
    FilaLista comun;
    const bool comun_nombra = fila_de(celdas_, comun);
    const bool comun_cuenta = comun_nombra && celdas_.size() <= enc_.columnas;
    considerar(celdas_, celdas_justas(celdas_));
    considerar(ingenua, celdas_justas(ingenua));
    // As Python's csv module reads it, which is what a spreadsheet shows too. However many cells it
    // has, when it names a taxpayer that is what the line says to whoever opens the file: an RFC
    // that a moved quote cut short, with a piece of the name for its status, must not pass for
    // the line's meaning because another reading of it agrees on the RFC.
    std::vector<std::string> python;
    const bool python_entera = leer_como_python(registros_.texto_linea(), enc_.delimitador, python);
    FilaLista segun_python;
    bool python_nombra = false;
    if (python_entera) {
        std::vector<std::string_view> vistas;
        vistas.reserve(python.size());
        for (const auto& c : python) vistas.push_back(recortar(c));
        python_nombra = fila_de(vistas, segun_python);
        con_rfc = con_rfc || python_nombra;
    }
    // As if one or two of its quotes were not there (a stray one, or a pair around a nickname
    // inside a quoted name).
    std::vector<std::string_view> celdas;
    std::string reparado;
    auto leer_sin = [&](std::size_t a, std::size_t b) {
        if (dentro_de_palabra(registro, a) || (b != std::string_view::npos && dentro_de_palabra(registro, b))) return;
        reparado.assign(registro);
        if (b != std::string_view::npos) reparado.erase(b, 1);  // b > a: erased first
        reparado.erase(a, 1);
        LectorRegistros r(reparado, enc_.delimitador);
        if (!r.siguiente(celdas)) return;
        // One whole record, quoted cleanly.
        const bool limpia = !r.registro_dudoso() && !r.comilla_abierta() &&
                            recortar(std::string_view(reparado).substr(r.posicion())).empty();
        considerar(celdas, limpia && celdas_justas(celdas));
    };
    for (std::size_t a = 0; a < comillas.size(); ++a) {
        leer_sin(comillas[a], std::string_view::npos);
        for (std::size_t b = a + 1; b < comillas.size(); ++b) leer_sin(comillas[a], comillas[b]);
    }
    if (!con_rfc) return Lectura::sin_rfc;
    // A quote inside the RFC cell, or glued to its characters, that does not open or close it
    // cleanly may stand where one of the RFC's characters was: whatever RFC a reading finds there
    // may be another taxpayer's, or one nobody has, while the real one leaves the list.
    const auto [ini_rfc, fin_rfc] = registros_.tramo_celda(enc_.col_rfc);
    for (const std::size_t c : comillas)
        if (registros_.inicio_registro() + c >= ini_rfc && registros_.inicio_registro() + c < fin_rfc)
            return Lectura::ambigua;
    // Nor may the line be stored when what a spreadsheet or Python's csv module shows in its RFC
    // column is no RFC, while another reading finds one: the RFC stored would be one the user
    // cannot find in the file, and the line's own taxpayer may be another.
    if (!comun_nombra || !python_entera || !python_nombra) return Lectura::ambigua;
    if (sentidos.size() != 1 || (comun_cuenta && !misma_fila(comun, sentidos.front())) ||
        !misma_fila(segun_python, sentidos.front()))
        return Lectura::ambigua;
    fila = std::move(sentidos.front());
    return Lectura::fila;
}

bool LectorFilas::fusiono_celdas() const {
    if (celdas_.size() >= enc_.columnas) return false;
    const std::string_view r = registros_.texto_registro();
    return static_cast<std::size_t>(std::count(r.begin(), r.end(), enc_.delimitador)) + 1 >= enc_.columnas;
}

bool LectorFilas::resto_de_linea_cortada() const {
    if (registros_.fin_de_linea_anterior() != '\r' || celdas_.size() >= enc_.columnas) return false;
    // In a text whose lines end in LF, any CR alone stands out.
    if (registros_.fin_de_linea_propio() == '\n') return true;
    // Where lines end in a CR alone, the two pieces of a cut line show it by their cells: both
    // short, and together the header's and one more (the cell the CR split counts in both).
    return registros_.inicio_linea() == fin_anterior_ && celdas_anterior_ < enc_.columnas &&
           celdas_anterior_ + celdas_.size() == enc_.columnas + 1;
}

bool LectorFilas::siguiente(FilaLista& fila) {
    // The lines a quote left open in the titles or the header swallowed are not there to read.
    if (enc_.comilla_abierta) return false;
    if (enc_.dudoso) {
        linea_dudosa_ = registros_.linea(enc_.inicio);
        return false;
    }
    while (registros_.siguiente(celdas_)) {
        const bool cortada = resto_de_linea_cortada();
        fin_anterior_ = registros_.posicion();
        celdas_anterior_ = celdas_.size();
        // The lines a quote left open swallowed are not there to read; the caller refuses the text.
        if (registros_.comilla_abierta()) return false;
        // A line of empty cells, as spreadsheets write an empty row, is a blank line (and no piece
        // of a cut one).
        if (vacio(celdas_)) {
            fin_anterior_ = std::string_view::npos;
            continue;
        }
        // A cell more than the header is a delimiter where none belongs: in a name that lost its
        // quotes it moves every later cell, and an empty last cell does not tell it from a
        // delimiter left at the end of the line.
        Lectura l = Lectura::sin_rfc;
        if (registros_.registro_dudoso() || registros_.comilla_tras_espacio() || celdas_.size() > enc_.columnas)
            l = leer_dudoso(fila);
        else if (fila_de(celdas_, fila))
            // Fewer cells than the header on a line with delimiters for all of them: its quotes,
            // well placed as they are, merged cells, and the status may be among them.
            l = fusiono_celdas() ? Lectura::ambigua : Lectura::fila;
        // What the RFC column of the rest of a cut line shows is a piece of the name or the
        // status, even when it has an RFC's form.
        const bool por_corte = l == Lectura::fila && cortada;
        if (por_corte) l = Lectura::ambigua;
        if (l == Lectura::fila) return true;
        const std::size_t linea = registros_.linea(registros_.inicio_registro());
        (l == Lectura::sin_rfc ? linea_sin_rfc_ : linea_dudosa_) = linea;
        // Next to a line that ends in LF, a CR alone is most likely a stray one that cut a line.
        const char antes = registros_.fin_de_linea_anterior(), despues = registros_.fin_de_linea_propio();
        if (cortada || (antes == '\r' && despues == '\n')) corte_ = CorteRetorno::al_principio;
        else if (antes == '\n' && despues == '\r') corte_ = CorteRetorno::al_final;
        return false;
    }
    return false;
}

}  // namespace corvan::listas
