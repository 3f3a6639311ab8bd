/*
 * Cuts XML into start-tag, end-tag and end-of-input events over a window of bytes, t_, with a read
 * position, pos_. siguiente() skips text, declarations and instructions and hands tags to two
 * helpers, which keep the names of the open elements on a stack and check each end tag against its
 * top. When a token runs past the window, rellenar() brings in more bytes and the scan starts
 * again from pos_. atributos() then splits what follows the name of a start tag, and desescapar()
 * resolves the references in a raw value.
 */
#include "cfdi/lector_xml.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "texto/utf8.h"

namespace corvan::xml {

namespace {

constexpr bool es_blanco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool es_comilla(char c) { return c == '"' || c == '\''; }

std::string error_sintaxis(std::string_view que) { return "syntax error: " + std::string(que); }

constexpr std::string_view TAG_ABIERTO = "tag not closed: `>` not found before end of input";

// The result counts from the start of `t`, not from `desde`. A start at or past the end gives
// npos, so callers may pass i + 1 unchecked.
std::size_t buscar(std::string_view t, char c, std::size_t desde) {
    if (desde >= t.size()) return std::string_view::npos;
    const void* p = std::memchr(t.data() + desde, c, t.size() - desde);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - t.data()) : std::string_view::npos;
}

// Only `s` is folded, so `prefijo` must be given in upper case; a small letter in it would never
// match.
bool empieza_sin_caso(std::string_view s, std::string_view prefijo) {
    if (s.size() < prefijo.size()) return false;
    for (std::size_t i = 0; i < prefijo.size(); ++i) {
        char a = s[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (a != prefijo[i]) return false;
    }
    return true;
}

}  // namespace

void BloqueCrudo::Libera::operator()(char* p) const { std::free(p); }

// Capacity doubles from at least 64 and never shrinks: asking an empty block for 100 bytes gives
// 128. A growth may move the block, so pointers and views into it must be taken again.
void BloqueCrudo::crecer(std::size_t minimo) {
    if (minimo <= cap_) return;
    std::size_t nueva = cap_ < 64 ? 64 : cap_;
    while (nueva < minimo) nueva *= 2;
    // When realloc fails the old block is untouched and still owned by datos_, so the throw loses
    // nothing.
    char* p = static_cast<char*>(std::realloc(datos_.get(), nueva));
    if (!p) throw std::bad_alloc();
    (void)datos_.release();
    // The old pointer had to be released first: realloc has already disposed of that block, and
    // reset() would free it again.
    datos_.reset(p);
    cap_ = nueva;
}

// Each name is followed by its length, written from its last byte backwards in groups of seven
// bits; a set high bit says another group comes before it. A one-letter name costs two bytes.
void PilaNombres::poner(std::string_view nombre) {
    // Ten groups of seven bits hold 70 bits, enough for a 64-bit length.
    unsigned char largo[10];
    std::size_t k = 0;
    std::size_t n = nombre.size();
    // Runs at least once, so an empty name still leaves a record of one zero byte. A length of 300
    // gives the groups 44 and 2, stored as the bytes 02 AC.
    do {
        largo[k++] = static_cast<unsigned char>(n & 0x7F);
        n >>= 7;
    } while (n != 0);
    b_.crecer(usado_ + nombre.size() + k);
    char* d = b_.datos() + usado_;
    if (!nombre.empty()) std::memcpy(d, nombre.data(), nombre.size());
    d += nombre.size();
    // Highest group first, so the lowest ends the record.
    for (std::size_t i = k; i-- > 0;) *d++ = static_cast<char>(largo[i] | (i + 1 < k ? 0x80 : 0));
    usado_ += nombre.size() + k;
    ++cuantos_;
}

namespace {

// The length and the number of bytes it takes, read backwards from `fin`.
std::pair<std::size_t, std::size_t> largo_hacia_atras(const char* fin) {
    std::size_t v = 0, k = 0, desplazar = 0;
    for (;;) {
        const auto b = static_cast<unsigned char>(*(fin - 1 - k));
        // The byte nearest `fin` is the lowest group: for 02 AC, AC gives 44 and its high bit asks
        // for more, then 02 adds 2 << 7, which makes 300 with k = 2.
        v |= static_cast<std::size_t>(b & 0x7F) << desplazar;
        ++k;
        if (!(b & 0x80)) return {v, k};
        desplazar += 7;
    }
}

}  // namespace

// Needs at least one name on the stack, as there is otherwise no length byte before `fin`. The
// view points into b_, so a later poner() can invalidate it.
std::string_view PilaNombres::cima() const {
    const char* fin = b_.datos() + usado_;
    const auto [n, k] = largo_hacia_atras(fin);
    return {fin - k - n, n};
}

// Needs a non-empty stack, like cima(). Only the mark moves back; the memory stays for the next
// names.
void PilaNombres::quitar() {
    const auto [n, k] = largo_hacia_atras(b_.datos() + usado_);
    usado_ -= n + k;
    --cuantos_;
}

// fuente_ stays null, so rellenar() returns false at once and t_ is the whole input.
LectorXml::LectorXml(std::string_view texto) : t_(texto) {}

// The window starts empty over the buffer, so the first call to siguiente() makes the first read.
LectorXml::LectorXml(FuenteXml& fuente, std::size_t bloque) : fuente_(&fuente) {
    buf_.crecer(bloque < 16 ? 16 : bloque);
    t_ = std::string_view(buf_.datos(), 0);
}

// On success pos_ is 0 and the buffer may have moved, so callers must recompute every index and
// view taken from t_ before the call.
bool LectorXml::rellenar() {
    if (!fuente_ || agotada_) return false;
    // What is already read of the current token moves to the front; what came before it goes.
    const std::size_t guardar = t_.size() - pos_;
    if (pos_ > 0 && guardar > 0) std::memmove(buf_.datos(), buf_.datos() + pos_, guardar);
    pos_ = 0;
    // A token that fills the whole buffer doubles it, so rescanning it stays linear overall.
    if (guardar == buf_.capacidad()) buf_.crecer(buf_.capacidad() * 2);
    std::size_t fin = guardar;
    // A short read is not the end of the input: the loop goes on until the buffer is full or the
    // source returns 0.
    while (fin < buf_.capacidad()) {
        const std::size_t n = fuente_->leer(buf_.datos() + fin, buf_.capacidad() - fin);
        if (n == 0) {
            agotada_ = true;
            break;
        }
        fin += n;
    }
    t_ = std::string_view(buf_.datos(), fin);
    return fin > guardar;
}

Res<Evento> LectorXml::siguiente() {
    // Second half of an empty-element tag: nombre_ still holds the name set by its Inicio.
    if (fin_debido_) {
        fin_debido_ = false;
        return Evento::Fin;
    }
    if (!inicio_visto_) {
        // The byte order mark takes three bytes, which a source may deliver apart, so wait for
        // them unless the input is shorter.
        while (t_.size() - pos_ < 3 && rellenar()) {
        }
        if (t_.substr(pos_).starts_with("\xEF\xBB\xBF")) pos_ += 3;
        inicio_visto_ = true;
    }
    for (;;) {
        if (pos_ >= t_.size()) {
            if (rellenar()) continue;
            return Evento::FinEntrada;
        }
        if (t_[pos_] != '<') {
            // Character data is never used: jump to the next markup.
            const std::size_t m = buscar(t_, '<', pos_);
            // Without a '<' the whole window is dropped, so the next refill has nothing to keep
            // and long text never makes the buffer grow.
            pos_ = m == std::string_view::npos ? t_.size() : m;
            continue;
        }
        // A '<' on the last byte does not yet tell which kind of markup begins.
        if (pos_ + 1 >= t_.size()) {
            if (rellenar()) continue;
            return fallo(error_sintaxis(TAG_ABIERTO));
        }
        switch (t_[pos_ + 1]) {
            case '/': return etiqueta_fin();
            case '!':
                if (auto r = saltar_declaracion(); !r) return fallo(r.error());
                continue;
            case '?': {
                // Starting after `<?` keeps the opening question mark from serving as the closing
                // one, as it would in `<?>`.
                const std::size_t f = t_.find("?>", pos_ + 2);
                if (f == std::string_view::npos) {
                    if (rellenar()) continue;
                    return fallo(error_sintaxis(
                        "processing instruction or xml declaration not closed: `?>` not found before end of input"));
                }
                pos_ = f + 2;
                continue;
            }
            default: return etiqueta_inicio();
        }
    }
}

Res<Evento> LectorXml::etiqueta_inicio() {
    std::size_t i;
    for (;;) {
        const std::size_t n = t_.size();
        i = pos_ + 1;
        bool completa = false;
        // A '>' inside a quoted value does not end the tag.
        while (i < n) {
            const char c = t_[i];
            if (c == '>') {
                completa = true;
                break;
            }
            if (es_comilla(c)) {
                const std::size_t q = buscar(t_, c, i + 1);
                // The closing quote may lie in bytes not read yet: leaving with `completa` false
                // makes the refill below scan the tag again from its start.
                if (q == std::string_view::npos) break;
                i = q + 1;
                continue;
            }
            ++i;
        }
        if (completa) break;
        if (!rellenar()) return fallo(error_sintaxis(TAG_ABIERTO));
    }
    // For `<a b="1"/>` this is `a b="1"/`; the slash is then cut off, nombre_ becomes `a` and
    // resto_ becomes ` b="1"` with its leading blank.
    std::string_view contenido = t_.substr(pos_ + 1, i - pos_ - 1);
    pos_ = i + 1;
    const bool vacio = !contenido.empty() && contenido.back() == '/';
    if (vacio) contenido.remove_suffix(1);
    std::size_t k = 0;
    while (k < contenido.size() && !es_blanco(contenido[k])) ++k;
    nombre_ = contenido.substr(0, k);
    resto_ = contenido.substr(k);
    // An empty element never enters the stack, so profundidad() does not count it; the flag makes
    // the next call return its Fin.
    if (vacio) {
        fin_debido_ = true;
    } else {
        abiertos_.poner(nombre_);
    }
    return Evento::Inicio;
}

Res<Evento> LectorXml::etiqueta_fin() {
    std::size_t gt;
    while ((gt = buscar(t_, '>', pos_ + 2)) == std::string_view::npos)
        if (!rellenar()) return fallo(error_sintaxis(TAG_ABIERTO));
    // Only trailing blanks are cut: `</a >` closes `a`, while `</ a>` keeps its leading blank and
    // is a fault.
    std::string_view nombre = t_.substr(pos_ + 2, gt - pos_ - 2);
    while (!nombre.empty() && es_blanco(nombre.back())) nombre.remove_suffix(1);
    pos_ = gt + 1;
    if (abiertos_.vacia())
        return fallo("ill-formed document: close tag `</" + std::string(nombre) + ">` does not match any open tag");
    if (abiertos_.cima() != nombre)
        return fallo("ill-formed document: expected `</" + std::string(abiertos_.cima()) + ">`, but `</" +
                     std::string(nombre) + ">` was found");
    // Popped only after the match, since the message above still reads the top name.
    abiertos_.quitar();
    nombre_ = nombre;
    return Evento::Fin;
}

Res<void> LectorXml::saltar_declaracion() {
    // Every test below that runs out of bytes asks for more and starts over from pos_.
    for (;;) {
        const std::size_t n = t_.size();
        const std::size_t i = pos_ + 2;
        if (i >= n) {
            if (rellenar()) continue;
            return fallo(error_sintaxis("unknown or missed symbol in markup"));
        }
        const std::string_view desde = t_.substr(pos_);
        switch (t_[i]) {
            case '-':
            case '[': {
                // A comment or a CDATA section: skipped whole up to its end marker.
                const bool comentario = t_[i] == '-';
                const std::string_view apertura = comentario ? "<!--" : "<![CDATA[";
                const std::string_view cierre = comentario ? "-->" : "]]>";
                const std::string_view no_cerrado = comentario
                                                        ? "comment not closed: `-->` not found before end of input"
                                                        : "CDATA not closed: `]]>` not found before end of input";
                // `<!-` may still become `<!--`, so an opening cut short is judged only when no
                // more bytes come.
                if (desde.size() < apertura.size() && rellenar()) continue;
                if (!desde.starts_with(apertura)) return fallo(error_sintaxis(no_cerrado));
                // Searching past the opening keeps its own dashes from closing it: `<!-->` is not
                // a whole comment.
                const std::size_t f = t_.find(cierre, pos_ + apertura.size());
                if (f == std::string_view::npos) {
                    if (rellenar()) continue;
                    return fallo(error_sintaxis(no_cerrado));
                }
                pos_ = f + cierre.size();
                return {};
            }
            case 'D':
            case 'd': {
                constexpr std::string_view no_cerrado = "DOCTYPE not closed: `>` not found before end of input";
                // The internal subset holds declarations of its own: count them so their '>' do
                // not end the DOCTYPE.
                std::size_t profundidad = 0;
                // In `<!DOCTYPE a [<!ENTITY b "c">]>` the inner '<' raises the count to 1, its '>'
                // brings it back to 0, and the last '>' ends the declaration.
                std::size_t k = i;
                for (; k < n; ++k) {
                    if (t_[k] == '<') ++profundidad;
                    else if (t_[k] == '>') {
                        if (profundidad == 0) break;
                        --profundidad;
                    }
                }
                if (k >= n) {
                    if (rellenar()) continue;
                    return fallo(error_sintaxis(no_cerrado));
                }
                const std::string_view contenido = t_.substr(i, k - i);
                if (!empieza_sin_caso(contenido, "DOCTYPE")) return fallo(error_sintaxis(no_cerrado));
                // Seven is the length of DOCTYPE. A blank after it is not required, but something
                // other than blanks must remain.
                std::string_view resto = contenido.substr(7);
                while (!resto.empty() && es_blanco(resto.front())) resto.remove_prefix(1);
                if (resto.empty())
                    return fallo(
                        "ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document type");
                pos_ = k + 1;
                return {};
            }
            default: return fallo(error_sintaxis("unknown or missed symbol in markup"));
        }
    }
}

// Walks resto_ from left to right and reports no fault; a piece that is not a name with a quoted
// value is stepped over. From ` a="1" b c=2 d='x'` it yields a with 1 and d with x. The results
// are views into the same bytes as resto_.
void LectorXml::atributos(std::vector<AtributoCrudo>& out) const {
    out.clear();
    const std::string_view s = resto_;
    const std::size_t n = s.size();
    // Skips a quoted section that starts at s[i]; the tag scan guarantees its closing quote.
    auto tras_comillas = [&](std::size_t i) {
        const std::size_t q = buscar(s, s[i], i + 1);
        return q == std::string_view::npos ? n : q + 1;
    };
    // Skips an unquoted value (or stray text): up to the next blank, quoted parts included.
    auto tras_valor_suelto = [&](std::size_t j) {
        while (j < n && !es_blanco(s[j])) j = es_comilla(s[j]) ? tras_comillas(j) : j + 1;
        return j;
    };
    std::size_t i = 0;
    for (;;) {
        while (i < n && es_blanco(s[i])) ++i;
        if (i >= n) return;
        // A quoted section where a name should start is skipped whole. Without this the name scan
        // would stop at the quote at once and the loop would never advance.
        if (es_comilla(s[i])) {
            i = tras_comillas(i);
            continue;
        }
        const std::size_t ini = i;
        while (i < n && !es_blanco(s[i]) && s[i] != '=' && !es_comilla(s[i])) ++i;
        const std::string_view nombre = s.substr(ini, i - ini);
        std::size_t j = i;
        while (j < n && es_blanco(s[j])) ++j;
        if (j >= n || s[j] != '=') continue;  // a name without a value
        ++j;
        while (j < n && es_blanco(s[j])) ++j;
        if (j < n && es_comilla(s[j])) {
            const std::size_t q = buscar(s, s[j], j + 1);
            if (q == std::string_view::npos) return;
            // The name is empty when nothing stands before the equals sign, as in `="x"`; the
            // value is still passed over, so its text is not taken for attributes.
            if (!nombre.empty()) out.push_back({nombre, s.substr(j + 1, q - j - 1)});
            i = q + 1;
        } else {
            i = tras_valor_suelto(j);  // unquoted value: the attribute is left out
        }
    }
}

namespace {

// The reference that starts at s[p] ('&'): its length and replacement, or 0 when it is none we
// replace. Never looks further than the reference itself, so a value full of ampersands stays
// linear.
std::size_t referencia(std::string_view s, std::size_t p, std::string& out) {
    const std::size_t n = s.size();
    std::size_t i = p + 1;
    if (i < n && s[i] == '#') {
        ++i;
        // Only a small x marks hexadecimal: `&#X41;` then has no digits and stays as written.
        const bool hex = i < n && s[i] == 'x';
        if (hex) ++i;
        const std::size_t ini = i;
        std::uint32_t v = 0;
        bool fuera = false;
        for (; i < n; ++i) {
            const char c = s[i];
            std::uint32_t d;
            if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
            else if (hex && c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
            else break;
            // Past 0x10FFFF the value is frozen while the digits are still consumed. Until then v
            // * 16 + 15 fits in 32 bits, so a long run of digits cannot wrap round to a valid
            // character.
            if (!fuera) {
                v = v * (hex ? 16 : 10) + d;
                if (v > 0x10FFFF) fuera = true;
            }
        }
        if (i == ini || i >= n || s[i] != ';' || fuera) return 0;
        // Zero and the surrogate range are not characters in XML, so `&#0;` and `&#xD800;` stay as
        // written.
        if (v == 0 || (v >= 0xD800 && v <= 0xDFFF)) return 0;
        corvan::poner_utf8(v, out);
        // For `&#65;` at p = 0, i stands on the semicolon at 4, so the length is 5.
        return i + 1 - p;
    }
    // The semicolon is part of each name, so `&lt` without it does not match, and 1 + 3 covers the
    // whole of `&lt;`.
    static constexpr struct {
        std::string_view nombre;
        char c;
    } entidades[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
    const std::string_view resto = s.substr(i);
    for (const auto& e : entidades) {
        if (resto.starts_with(e.nombre)) {
            out.push_back(e.c);
            return 1 + e.nombre.size();
        }
    }
    return 0;
}

}  // namespace

// One pass, and what has been replaced is not read again: `&amp;lt;` becomes `&lt;`, not `<`.
void desescapar(std::string_view crudo, std::string& out) {
    std::size_t i = 0;
    for (;;) {
        const std::size_t p = buscar(crudo, '&', i);
        if (p == std::string_view::npos) {
            out.append(crudo.substr(i));
            return;
        }
        out.append(crudo.substr(i, p - i));
        const std::size_t len = referencia(crudo, p, out);
        // Only the ampersand is copied and the search resumes right after it, so `&foo&lt;` still
        // becomes `&foo<`.
        if (len == 0) {
            out.push_back('&');
            i = p + 1;
        } else {
            i = p + len;
        }
    }
}

}  // namespace corvan::xml
