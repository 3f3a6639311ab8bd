/*
 * Turns values into the text and lengths a workbook needs: amounts rounded to cents, numbers
 * written as JavaScript writes them, lengths and cuts in UTF-16 units, and ISO dates as
 * day/month/year. The date path parses and checks the fields first, then either prints the day as
 * written or, for a UTC or offset time, converts the instant to the local zone. A date text it
 * cannot read comes back unchanged.
 */
#include "libro/formato_celdas.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>

namespace corvan::libro {

double al_centavo(double x) {
    // Halves go up, towards positive infinity: 0.125 gives 12.5 and then 0.13, while -0.125 gives
    // -12.5, floor -13, and then -0.12.
    const double v = x * 100;
    if (!std::isfinite(v)) return v / 100;
    double r = std::floor(v);
    // Comparing the fraction avoids adding 0.5 before the floor, where 0.49999999999999994 + 0.5
    // would already round to 1.
    if (v - r >= 0.5) r += 1;
    // Math.round keeps the sign of a negative that rounds to zero.
    if (r == 0 && std::signbit(v)) r = -0.0;
    return r / 100;
}

std::string numero_como_texto(double x) {
    if (std::isnan(x)) return "NaN";
    // Also catches negative zero, which is written without its sign.
    if (x == 0) return "0";
    if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
    std::string out;
    if (x < 0) {
        out = "-";
        x = -x;
    }
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double.
    auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    if (ec != std::errc{}) return out + "NaN";
    const std::string_view sci(buf, static_cast<std::size_t>(fin - buf));
    const auto e_pos = sci.find('e');
    std::string digitos;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digitos.push_back(c);
    int exp = 0;
    // from_chars accepts a minus but not a plus, so the plus is stepped over.
    std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
    const int k = static_cast<int>(digitos.size());
    // n is how many digits stand before the decimal point: 1500 is 1.5e+03, so the digits are
    // "15", k is 2 and n is 4, and two zeros follow.
    const int n = exp + 1;
    if (k <= n && n <= 21) {
        out += digitos;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digitos.substr(0, static_cast<std::size_t>(n));
        out += '.';
        out += digitos.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.00125 has n = -2, hence two zeros after the point. The smallest power of ten written
        // this way is 0.000001; the next becomes 1e-7.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digitos;
    } else {
        out += digitos[0];
        if (k > 1) {
            out += '.';
            out += digitos.substr(1);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

std::size_t largo_utf16(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        // Counts every byte that does not continue a UTF-8 character, so "ñ", two bytes, is one
        // unit.
        if ((c & 0xC0) != 0x80) ++n;
        if (c >= 0xF0) ++n;  // outside the basic plane: a surrogate pair
    }
    return n;
}

std::string_view recortar_utf16(std::string_view s, std::size_t n) {
    std::size_t unidades = 0;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t largo = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::size_t u = c >= 0xF0 ? 2 : 1;
        // Stops before a character that does not fit whole, so a surrogate pair is never split.
        // The result is a view into s.
        if (unidades + u > n) return s.substr(0, i);
        unidades += u;
        i += largo;
    }
    return s;
}

namespace {

bool digitos(std::string_view s, std::size_t desde, std::size_t n, int& out) {
    if (desde + n > s.size()) return false;
    out = 0;
    for (std::size_t i = desde; i < desde + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

int dias_del_mes(int anio, int mes) {
    static constexpr int D[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool bisiesto = (anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0;
    return mes == 2 && bisiesto ? 29 : D[mes - 1];
}

std::string dia_mes_anio(int dia, int mes, int anio) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", dia, mes, anio);
    return buf;
}

// The local calendar day of an instant given in UTC fields, moved by `desfase` minutes.
std::string dia_local(int anio, int mes, int dia, int hora, int minuto, int segundo, int desfase) {
    std::tm t{};
    t.tm_year = anio - 1900;
    t.tm_mon = mes - 1;
    t.tm_mday = dia;
    t.tm_hour = hora;
    t.tm_min = minuto;
    t.tm_sec = segundo;
    // An offset of +120 means local clocks run two hours ahead of UTC, so it is subtracted: 01:00
    // becomes 23:00 of the day before.
    const std::time_t instante = ::timegm(&t) - static_cast<std::time_t>(desfase) * 60;
    static std::once_flag zona;
    std::call_once(zona, [] { ::tzset(); });
    std::tm local{};
    if (!::localtime_r(&instante, &local)) return {};
    return dia_mes_anio(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

}  // namespace

std::string fecha_dia(std::string_view s) {
    if (s.empty()) return {};
    const std::string tal_cual(s);
    int anio = 0, mes = 1, dia = 1;
    if (!digitos(s, 0, 4, anio)) return tal_cual;
    std::size_t i = 4;
    // The date-only forms (YYYY, YYYY-MM, YYYY-MM-DD) are UTC.
    if (i < s.size() && s[i] == '-') {
        if (!digitos(s, i + 1, 2, mes)) return tal_cual;
        i += 3;
        if (i < s.size() && s[i] == '-') {
            if (!digitos(s, i + 1, 2, dia)) return tal_cual;
            i += 3;
        }
    }
    // The month is checked first because dias_del_mes indexes its table with it.
    if (mes < 1 || mes > 12 || dia < 1 || dia > dias_del_mes(anio, mes)) return tal_cual;
    // Taken as midnight UTC, so in a zone west of Greenwich the 15th comes out as the 14th.
    if (i == s.size()) return dia_local(anio, mes, dia, 0, 0, 0, 0);
    if (s[i] != 'T' && s[i] != ' ') return tal_cual;
    int hora = 0, minuto = 0, segundo = 0;
    if (!digitos(s, i + 1, 2, hora) || i + 3 >= s.size() || s[i + 3] != ':' || !digitos(s, i + 4, 2, minuto))
        return tal_cual;
    i += 6;
    if (i < s.size() && s[i] == ':') {
        if (!digitos(s, i + 1, 2, segundo)) return tal_cual;
        i += 3;
        if (i < s.size() && s[i] == '.') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
            if (j == i + 1) return tal_cual;
            i = j;
        }
    }
    const bool medianoche_siguiente = hora == 24 && minuto == 0 && segundo == 0;
    if ((hora > 23 && !medianoche_siguiente) || minuto > 59 || segundo > 59) return tal_cual;
    if (i == s.size()) {
        // Local time: the day is the one written, unless 24:00 names the next one.
        if (!medianoche_siguiente) return dia_mes_anio(dia, mes, anio);
        // 24:00 on 31/12 carries through the month and gives 01/01 of the next year.
        if (++dia > dias_del_mes(anio, mes)) {
            dia = 1;
            if (++mes > 12) {
                mes = 1;
                ++anio;
            }
        }
        return dia_mes_anio(dia, mes, anio);
    }
    int desfase = 0;
    if (s[i] == 'Z' && i + 1 == s.size()) return dia_local(anio, mes, dia, hora, minuto, segundo, 0);
    // The exact length is tested before s[i + 3] is read, and it rules out text after the offset.
    if ((s[i] == '+' || s[i] == '-') && i + 6 == s.size() && s[i + 3] == ':') {
        int hh = 0, mm = 0;
        if (!digitos(s, i + 1, 2, hh) || !digitos(s, i + 4, 2, mm) || hh > 23 || mm > 59) return tal_cual;
        desfase = (hh * 60 + mm) * (s[i] == '-' ? -1 : 1);
        return dia_local(anio, mes, dia, hora, minuto, segundo, desfase);
    }
    return tal_cual;
}

}  // namespace corvan::libro
