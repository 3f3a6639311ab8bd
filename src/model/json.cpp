/*
 * Builds JSON text in one growing buffer, and reads parsed JSON into typed fields with an error
 * text for each mismatch. On the writing side, keys and values first pass through antes_de_valor,
 * which places commas from a stack holding one flag per open container. On the reading side,
 * leer_registro matches values to field readers, and the leer_valor overloads check and store
 * single values; nullopt means success and a string is the error. escribir_numero serves both
 * sides, so a float in an error text is spelled as the writer would spell it.
 */
#include "model/json.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace corvan {

// ---------------------------------------------------------------------------------------------
// Writer

void EscritorJson::antes_de_valor() {
    // The key has already dealt with the comma, so its value only clears the mark. For
    // {"a":1,"b":2}, clave("a") finds the flag false and sets it, the 1 adds nothing, and
    // clave("b") finds it true and puts the comma.
    if (tras_clave_) {
        tras_clave_ = false;
        return;
    }
    // With no container open there is no flag, so a top-level value gets no separator.
    if (!con_elementos_.empty()) {
        if (con_elementos_.back()) buf_.push_back(',');
        con_elementos_.back() = true;
    }
}

void EscritorJson::abrir_objeto() {
    antes_de_valor();
    buf_.push_back('{');
    // Pushed only after antes_de_valor, which must test and set the parent's flag; pushing first
    // would make it act on the new container's level.
    con_elementos_.push_back(false);
}
// Needs a matching open call, because pop_back on an empty stack is undefined. The parent's flag
// was already set when this object was opened.
void EscritorJson::cerrar_objeto() {
    buf_.push_back('}');
    con_elementos_.pop_back();
}
void EscritorJson::abrir_lista() {
    antes_de_valor();
    buf_.push_back('[');
    con_elementos_.push_back(false);
}
void EscritorJson::cerrar_lista() {
    buf_.push_back(']');
    con_elementos_.pop_back();
}
void EscritorJson::clave(std::string_view nombre) {
    antes_de_valor();
    escribir_texto(buf_, nombre);
    buf_.push_back(':');
    tras_clave_ = true;
}
void EscritorJson::texto(std::string_view s) {
    antes_de_valor();
    escribir_texto(buf_, s);
}
void EscritorJson::numero(double v) {
    antes_de_valor();
    escribir_numero(buf_, v);
}
void EscritorJson::entero(std::int64_t v) {
    antes_de_valor();
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room and its error code needs no test.
    char tmp[24];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    buf_.append(tmp, r.ptr);
}
void EscritorJson::sin_signo(std::uint64_t v) {
    antes_de_valor();
    char tmp[24];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    buf_.append(tmp, r.ptr);
}
void EscritorJson::booleano(bool v) {
    antes_de_valor();
    buf_ += v ? "true" : "false";
}
void EscritorJson::nulo() {
    antes_de_valor();
    buf_ += "null";
}

// Copies stretches of ordinary bytes in one go and stops only at those needing an escape; inicio
// marks the first byte not yet copied.
void escribir_texto(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t inicio = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Without the unsigned cast, a platform with signed char would see UTF-8 bytes from 0x80
        // up as negative and escape them as control characters.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + inicio, i - inicio);
        inicio = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            default:
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
    }
    // Copies what follows the last escape, or the entire text when nothing was escaped.
    out.append(s.data() + inicio, s.size() - inicio);
    out.push_back('"');
}

std::string texto_json(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    escribir_texto(out, s);
    return out;
}

// Appends the shortest digits that read back as the same double, always with a decimal point or an
// exponent, except that NaN and the infinities, which JSON cannot express, become null.
void escribir_numero(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // Both zeros compare equal, so the sign bit tells them apart. This must precede the
    // whole-number branch, whose integer cast would lose the minus.
    if (v == 0.0) {
        out += std::signbit(v) ? "-0.0" : "0.0";
        return;
    }
    char res[40];
    char* p = res;
    // Whole amounts below 10^15 are most of what replies carry: their digits are the integer's.
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
        p = std::to_chars(p, res + sizeof res, static_cast<std::int64_t>(v)).ptr;
        *p++ = '.';
        *p++ = '0';
        out.append(res, p);
        return;
    }
    // Shortest round-trip digits in scientific form: [-]d[.ddd]e±X.
    char sci[40];
    const char* fin = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
    const char* t = sci;
    if (*t == '-') {
        *p++ = '-';
        ++t;
    }
    char digitos[24];
    std::size_t nd = 0;
    // Gathers the digits without their point: 0.00123 arrives as 1.23e-03 and leaves "123" with
    // exponent -3. A double needs at most 17 digits, so digitos has room.
    while (*t != 'e') {
        if (*t != '.') digitos[nd++] = *t;
        ++t;
    }
    ++t;  // 'e'
    const bool exp_negativo = *t == '-';
    // Skipped by hand because from_chars does not accept a leading plus.
    ++t;  // sign
    int exp = 0;
    std::from_chars(t, fin, exp);
    if (exp_negativo) exp = -exp;

    // Exponents from -5 to 15 are written out in full: 0.00001 stays positional, while 0.000001
    // becomes 1e-6.
    if (exp >= -5 && exp <= 15) {
        if (exp < 0) {
            *p++ = '0';
            *p++ = '.';
            // For 0.00123 the exponent -3 asks for two zeros after the point, then 123.
            for (int k = 0; k < -exp - 1; ++k) *p++ = '0';
            p = std::copy(digitos, digitos + nd, p);
        } else {
            // Number of digits before the point: 123.45 has exponent 2, so three of its five
            // digits go there and 45 follows the point.
            const auto enteros = static_cast<std::size_t>(exp) + 1;
            if (nd <= enteros) {
                p = std::copy(digitos, digitos + nd, p);
                // 1e15, just past the whole-number branch, has the single digit 1 and needs 16
                // places, so fifteen zeros are added.
                for (std::size_t k = nd; k < enteros; ++k) *p++ = '0';
                *p++ = '.';
                *p++ = '0';
            } else {
                p = std::copy(digitos, digitos + enteros, p);
                *p++ = '.';
                p = std::copy(digitos + enteros, digitos + nd, p);
            }
        }
    } else {
        *p++ = digitos[0];
        // A lone digit takes no point: 1e+16, but 1.5e+16.
        if (nd > 1) {
            *p++ = '.';
            p = std::copy(digitos + 1, digitos + nd, p);
        }
        *p++ = 'e';
        *p++ = exp < 0 ? '-' : '+';
        p = std::to_chars(p, res + sizeof res, exp < 0 ? -exp : exp).ptr;
    }
    out.append(res, p);
}

// The escribir_crudo overloads append the bare number and know nothing of containers, so the
// caller places any comma.
void escribir_crudo(std::string& b, double v) { escribir_numero(b, v); }
void escribir_crudo(std::string& b, std::uint64_t v) {
    char tmp[24];
    b.append(tmp, std::to_chars(tmp, tmp + sizeof tmp, v).ptr);
}
void escribir_crudo(std::string& b, std::int64_t v) {
    char tmp[24];
    b.append(tmp, std::to_chars(tmp, tmp + sizeof tmp, v).ptr);
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// A string as the page's error texts have always shown it: between double quotes, with quotes,
// backslashes and control characters escaped.
std::string texto_citado(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0: out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char tmp[12];
                    std::snprintf(tmp, sizeof tmp, "\\u{%x}", c);
                    out += tmp;
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace

// Scalars show their value and containers only their kind, so a large array or object cannot swell
// the message.
std::string describir_valor(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
        case json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case json::value_t::number_float: {
            std::string n;
            escribir_numero(n, v.get<double>());
            return "floating point `" + n + "`";
        }
        case json::value_t::string: return "string " + texto_citado(v.get_ref<const std::string&>());
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "bytes";
    }
}

// For a value of the wrong JSON kind; error_valor is for the right kind outside the range.
std::string error_tipo(const json& v, std::string_view esperado) {
    return "invalid type: " + describir_valor(v) + ", expected " + std::string(esperado);
}
std::string error_valor(const json& v, std::string_view esperado) {
    return "invalid value: " + describir_valor(v) + ", expected " + std::string(esperado);
}

std::optional<std::string> leer_valor(const json& v, std::string& out) {
    if (!v.is_string()) return error_tipo(v, "a string");
    out = v.get_ref<const std::string&>();
    return std::nullopt;
}

std::optional<std::string> leer_valor(const json& v, double& out) {
    // Integers are accepted too and converted. Null is refused, so a NaN that was written as null
    // does not read back through here.
    if (!v.is_number()) return error_tipo(v, "f64");
    out = v.get<double>();
    return std::nullopt;
}

std::optional<std::string> leer_valor(const json& v, std::uint32_t& out) {
    // Tested first because is_number_integer is also true for unsigned values. 4294967296 fails as
    // an invalid value, whereas 3.0 falls through to the last line as an invalid type.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > std::numeric_limits<std::uint32_t>::max()) return error_valor(v, "u32");
        out = static_cast<std::uint32_t>(n);
        return std::nullopt;
    }
    if (v.is_number_integer()) return error_valor(v, "u32");  // negative
    return error_tipo(v, "u32");
}

std::optional<std::string> leer_valor(const json& v, std::int64_t& out) {
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        // Compared while still unsigned: 9223372036854775808 is refused here, before the cast
        // could turn it negative.
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return error_valor(v, "i64");
        out = static_cast<std::int64_t>(n);
        return std::nullopt;
    }
    if (v.is_number_integer()) {
        out = v.get<std::int64_t>();
        return std::nullopt;
    }
    return error_tipo(v, "i64");
}

std::optional<std::string> leer_valor(const json& v, bool& out) {
    if (!v.is_boolean()) return error_tipo(v, "a boolean");
    out = v.get<bool>();
    return std::nullopt;
}

// Accepts a record as an object matched by key or as an array matched by position. The first error
// stops the reading, and fields stored before it keep their new values, so the caller should
// discard the target.
std::optional<std::string> leer_registro(const json& v, std::string_view nombre,
                                         std::span<const CampoLector> campos) {
    const std::string esperado = "struct " + std::string(nombre);
    if (v.is_object()) {
        // Small records: a bitmask of fields seen is enough (no record has more than 64 fields).
        std::vector<bool> visto(campos.size(), false);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string& k = it.key();
            for (std::size_t i = 0; i < campos.size(); ++i) {
                // A key that matches no field ends the loop without effect, so unknown keys are
                // ignored.
                if (campos[i].nombre != k) continue;
                if (auto e = campos[i].leer(it.value())) return e;
                visto[i] = true;
                break;
            }
        }
        // Runs after all present values were read, so a bad value is reported ahead of a missing
        // field; among missing ones, the first in field order is named.
        for (std::size_t i = 0; i < campos.size(); ++i) {
            if (visto[i]) continue;
            if (campos[i].opcional) {
                campos[i].leer(json());  // absent: the optional reader resets on null
                continue;
            }
            return "missing field `" + std::string(campos[i].nombre) + "`";
        }
        return std::nullopt;
    }
    if (v.is_array()) {
        const std::size_t n = v.size();
        for (std::size_t i = 0; i < campos.size(); ++i) {
            // Array form has no optional fields: each position must be present. Elements before
            // the gap are read first, so a wrong type among them wins over the length error.
            if (i >= n)
                return "invalid length " + std::to_string(n) + ", expected " + esperado + " with " +
                       std::to_string(campos.size()) + " elements";
            if (auto e = campos[i].leer(v[i])) return e;
        }
        // Checked last: with 53 fields, 54 elements fail here only once the first 53 have been
        // read without error.
        if (n > campos.size())
            return "invalid length " + std::to_string(n) + ", expected fewer elements in array";
        return std::nullopt;
    }
    return error_tipo(v, esperado);
}

}  // namespace corvan
