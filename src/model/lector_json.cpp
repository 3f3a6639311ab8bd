#include "model/lector_json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>
#include <stdlib.h>

#include "texto/utf8.h"

namespace corvan {

namespace {

int valor_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool es_digito(char c) { return c >= '0' && c <= '9'; }

// Whether a number's text reads as a finite double, whatever the process's locale: an overflow is
// refused by the parser of parsed values, an underflow reads as zero there.
bool numero_finito(std::string_view s) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string copia(s);
    return std::isfinite(strtod_l(copia.c_str(), nullptr, c));
}

}  // namespace

void LectorJson::saltar_bom() {
    if (t_.substr(i_, 3) == "\xEF\xBB\xBF") i_ += 3;
}

bool LectorJson::al_final() {
    espacios();
    return i_ == t_.size();
}

bool LectorJson::ante_nulo() {
    espacios();
    return i_ < t_.size() && t_[i_] == '\0';
}

bool LectorJson::es_nulo() {
    espacios();
    if (t_.substr(i_, 4) != "null") return false;
    i_ += 4;
    return true;
}

// A string's text: plain runs are copied whole; escapes are decoded; bytes above 0x7F must be
// well-formed UTF-8 and controls must be escaped, as the parser of parsed values requires.
bool LectorJson::leer_cadena(std::string& out) {
    out.clear();
    if (!caracter('"')) return false;
    const std::size_t n = t_.size();
    for (;;) {
        std::size_t j = i_;
        while (j < n) {
            const auto c = static_cast<unsigned char>(t_[j]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++j;
        }
        out.append(t_.data() + i_, j - i_);
        i_ = j;
        if (i_ >= n) return false;
        const auto c = static_cast<unsigned char>(t_[i_]);
        if (c == '"') {
            ++i_;
            return true;
        }
        if (c < 0x20) return false;
        if (c >= 0x80) {
            char32_t cp;
            const std::size_t len = leer_utf8(t_, i_, cp);
            if (len == 0) return false;
            out.append(t_.data() + i_, len);
            i_ += len;
            continue;
        }
        // An escape.
        if (i_ + 1 >= n) return false;
        const char e = t_[i_ + 1];
        i_ += 2;
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                auto cuatro = [&](char32_t& v) {
                    if (i_ + 4 > n) return false;
                    v = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int h = valor_hex(t_[i_ + k]);
                        if (h < 0) return false;
                        v = (v << 4) | static_cast<char32_t>(h);
                    }
                    i_ += 4;
                    return true;
                };
                char32_t cp;
                if (!cuatro(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low half alone
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    char32_t bajo;
                    if (t_.substr(i_, 2) != "\\u") return false;
                    i_ += 2;
                    if (!cuatro(bajo) || bajo < 0xDC00 || bajo > 0xDFFF) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (bajo - 0xDC00);
                }
                poner_utf8(cp, out);
                break;
            }
            default: return false;
        }
    }
}

bool LectorJson::saltar_cadena() {
    // Keys and skipped values are rare enough that decoding them into a scratch text is fine.
    return leer_cadena(clave_);
}

bool LectorJson::numero(std::string_view& texto, bool& entero) {
    espacios();
    const std::size_t n = t_.size(), inicio = i_;
    std::size_t j = i_;
    if (j < n && t_[j] == '-') ++j;
    if (j >= n || !es_digito(t_[j])) return false;
    if (t_[j] == '0') ++j;
    else
        while (j < n && es_digito(t_[j])) ++j;
    entero = true;
    if (j < n && t_[j] == '.') {
        entero = false;
        ++j;
        if (j >= n || !es_digito(t_[j])) return false;
        while (j < n && es_digito(t_[j])) ++j;
    }
    if (j < n && (t_[j] == 'e' || t_[j] == 'E')) {
        entero = false;
        ++j;
        if (j < n && (t_[j] == '+' || t_[j] == '-')) ++j;
        if (j >= n || !es_digito(t_[j])) return false;
        while (j < n && es_digito(t_[j])) ++j;
    }
    texto = t_.substr(inicio, j - inicio);
    i_ = j;
    return true;
}

bool LectorJson::leer(double& out) {
    std::string_view s;
    bool entero;
    if (!numero(s, entero)) return false;
    const char* a = s.data();
    const char* b = s.data() + s.size();
    // An integer that fits 64 bits is kept as an integer by the long way and converted when read
    // as an amount ("-0" is then plain zero); any other number goes through the double reader.
    if (entero) {
        if (s[0] == '-') {
            std::int64_t v;
            if (auto r = std::from_chars(a, b, v); r.ec == std::errc() && r.ptr == b) {
                out = static_cast<double>(v);
                return true;
            }
        } else {
            std::uint64_t v;
            if (auto r = std::from_chars(a, b, v); r.ec == std::errc() && r.ptr == b) {
                out = static_cast<double>(v);
                return true;
            }
        }
    }
    // Out of range (overflow, or an underflow the long way may round otherwise) is left to it.
    auto r = std::from_chars(a, b, out);
    return r.ec == std::errc() && r.ptr == b && std::isfinite(out);
}

bool LectorJson::leer(std::uint32_t& out) {
    std::string_view s;
    bool entero;
    if (!numero(s, entero) || !entero || s[0] == '-') return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool LectorJson::leer(std::int64_t& out) {
    std::string_view s;
    bool entero;
    if (!numero(s, entero) || !entero) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool LectorJson::leer(bool& out) {
    espacios();
    if (t_.substr(i_, 4) == "true") {
        i_ += 4;
        out = true;
        return true;
    }
    if (t_.substr(i_, 5) == "false") {
        i_ += 5;
        out = false;
        return true;
    }
    return false;
}

bool LectorJson::leer(std::string& out) { return leer_cadena(out); }

bool LectorJson::abrir_objeto(bool& vacio) {
    if (!caracter('{')) return false;
    vacio = caracter('}');
    return true;
}

bool LectorJson::abrir_lista(bool& vacia) {
    if (!caracter('[')) return false;
    vacia = caracter(']');
    return true;
}

bool LectorJson::tras_elemento(bool& otro) {
    otro = caracter(',');
    return otro || caracter(']');
}

bool LectorJson::leer_clave(std::string_view& clave) {
    espacios();
    // A key without escapes is taken in place.
    if (i_ < t_.size() && t_[i_] == '"') {
        std::size_t j = i_ + 1;
        while (j < t_.size()) {
            const auto c = static_cast<unsigned char>(t_[j]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++j;
        }
        if (j < t_.size() && t_[j] == '"') {
            clave = t_.substr(i_ + 1, j - i_ - 1);
            i_ = j + 1;
            return caracter(':');
        }
    }
    if (!leer_cadena(clave_)) return false;
    clave = clave_;
    return caracter(':');
}

bool LectorJson::tras_miembro(bool& mas) {
    if (caracter(',')) {
        mas = true;
        return true;
    }
    mas = false;
    return caracter('}');
}

// Iterative, so no depth of nesting can exhaust the stack.
bool LectorJson::saltar_valor(std::size_t* inicio, std::size_t* fin) {
    espacios();
    if (inicio) *inicio = i_;
    std::vector<char> pila;  // '{' or '[' per open container
    for (;;) {
        // One value at the cursor (a container only opens here).
        espacios();
        if (i_ >= t_.size()) return false;
        const char c = t_[i_];
        bool abierto = false;
        if (c == '{' || c == '[') {
            ++i_;
            const char cierre = c == '{' ? '}' : ']';
            if (caracter(cierre)) {
                // empty: a complete value
            } else {
                pila.push_back(c);
                abierto = true;
            }
        } else if (c == '"') {
            if (!saltar_cadena()) return false;
        } else if (c == 't' || c == 'f') {
            bool b;
            if (!leer(b)) return false;
        } else if (c == 'n') {
            if (!es_nulo()) return false;
        } else {
            std::string_view s;
            bool entero;
            if (!numero(s, entero)) return false;
            // The long way refuses a number too large for a double.
            if ((!entero || s.size() > 18) && !numero_finito(s)) return false;
        }
        if (abierto) {
            if (pila.back() == '{') {
                std::string_view k;
                if (!leer_clave(k)) return false;
            }
            continue;
        }
        // After a complete value: close what ends here, then the next element or member.
        for (;;) {
            if (pila.empty()) {
                if (fin) *fin = i_;
                return true;
            }
            if (caracter(',')) {
                if (pila.back() == '{') {
                    std::string_view k;
                    if (!leer_clave(k)) return false;
                }
                break;
            }
            if (!caracter(pila.back() == '{' ? '}' : ']')) return false;
            pila.pop_back();
        }
    }
}

bool json_valido(std::string_view texto) {
    LectorJson l(texto);
    l.saltar_bom();
    if (!l.saltar_valor()) return false;
    // The library that parses arguments takes a NUL byte where a token may start as the end of the
    // text, so whatever follows one after the value is never read: this check agrees with it.
    return l.al_final() || l.ante_nulo();
}

}  // namespace corvan
