/*
 * Reads strict semantic versions and orders them. leer_version peels the text from the right,
 * build metadata first and then the pre-release, and checks each piece before the three core
 * numbers are read. comparar relies on those checks: it expects numeric pre-release identifiers
 * without leading zeros.
 */
#include "shell/version.h"

#include <charconv>

namespace corvan::shell {

namespace {

bool es_digito(char c) { return c >= '0' && c <= '9'; }

bool leer_numero(std::string_view s, std::uint64_t& out) {
    // "0" passes, "01" does not.
    if (s.empty() || (s.size() > 1 && s.front() == '0')) return false;
    for (char c : s)
        if (!es_digito(c)) return false;
    // Digits alone can still overflow: 18446744073709551616 is one too many for 64 bits and is
    // refused here.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// [0-9A-Za-z-]+: nothing else may reach the file name the version becomes, nor the page.
bool identificador_valido(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!(es_digito(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    return true;
}

// A numeric pre-release identifier has no leading zero; build identifiers may have one.
bool identificador_previo_valido(std::string_view s) {
    if (!identificador_valido(s)) return false;
    bool numerico = true;
    for (char c : s) numerico = numerico && es_digito(c);
    return !(numerico && s.size() > 1 && s.front() == '0');
}

// Empty pieces are kept, so "1..2" gives "1", "" and "2", and the validators can refuse the empty
// one. The views point into the caller's text.
std::vector<std::string_view> partir(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (;;) {
        const auto p = s.find(sep);
        out.push_back(s.substr(0, p));
        if (p == std::string_view::npos) return out;
        s.remove_prefix(p + 1);
    }
}

bool todo_digitos(std::string_view s) {
    for (char c : s)
        if (!es_digito(c)) return false;
    return !s.empty();
}

}  // namespace

std::optional<Version> leer_version(std::string_view t) {
    // Cut before looking for the hyphen, because build metadata may hold one: in "1.0.0+a-b" there
    // is no pre-release.
    if (const auto mas = t.find('+'); mas != std::string_view::npos) {
        for (auto id : partir(t.substr(mas + 1), '.'))
            if (!identificador_valido(id)) return std::nullopt;
        t = t.substr(0, mas);
    }
    Version v;
    std::string_view nucleo = t;
    // Only the first hyphen separates; "1.0.0-a-b" has the single identifier "a-b".
    if (const auto guion = t.find('-'); guion != std::string_view::npos) {
        nucleo = t.substr(0, guion);
        for (auto id : partir(t.substr(guion + 1), '.')) {
            if (!identificador_previo_valido(id)) return std::nullopt;
            v.pre.emplace_back(id);
        }
    }
    const auto partes = partir(nucleo, '.');
    if (partes.size() != 3 || !leer_numero(partes[0], v.mayor) || !leer_numero(partes[1], v.menor) ||
        !leer_numero(partes[2], v.parche))
        return std::nullopt;
    return v;
}

std::strong_ordering comparar(const Version& a, const Version& b) {
    if (auto c = a.mayor <=> b.mayor; c != 0) return c;
    if (auto c = a.menor <=> b.menor; c != 0) return c;
    if (auto c = a.parche <=> b.parche; c != 0) return c;
    // A release ranks above any of its pre-releases.
    if (a.pre.empty() && b.pre.empty()) return std::strong_ordering::equal;
    if (a.pre.empty()) return std::strong_ordering::greater;
    if (b.pre.empty()) return std::strong_ordering::less;
    for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        const auto& x = a.pre[i];
        const auto& y = b.pre[i];
        const bool nx = todo_digitos(x), ny = todo_digitos(y);
        if (nx && ny) {
            // Without leading zeros the longer number is the larger, so "9" ranks below "10" and
            // numbers of any length compare without overflow.
            if (x.size() != y.size()) return x.size() <=> y.size();
            if (auto c = x <=> y; c != 0) return c;
        } else if (nx != ny) {
            return nx ? std::strong_ordering::less : std::strong_ordering::greater;  // numbers rank lower
        } else if (auto c = x <=> y; c != 0) {
            return c;
        }
    }
    // All shared identifiers are equal, so the longer list ranks higher: 1.0.0-rc comes before
    // 1.0.0-rc.1.
    return a.pre.size() <=> b.pre.size();
}

}  // namespace corvan::shell
