/*
 * Turns ASN.1 certificate times into whole seconds and prints seconds as dates, using integer
 * arithmetic alone. Reading validates the text field by field, converts the date to a day count
 * with dias_desde_civil, adds the time of day and subtracts the offset. Printing goes the other
 * way: piso_div splits off the day, then civil_desde_dias recovers year, month and day. Both
 * conversions count years from 1 March, so a leap day falls at the end of a year. The functions
 * keep no state between calls.
 */
#include "sat/fecha.h"

#include <chrono>

namespace corvan::sat {

namespace {

constexpr const char* DIAS_SEMANA[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // from 1970-01-01
constexpr const char* MESES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool bisiesto(std::int64_t a) { return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0; }

// m must be 1 to 12, as D is indexed without a check; leer_tiempo_asn1 tests the month first.
unsigned dias_del_mes(std::int64_t a, unsigned m) {
    static constexpr unsigned D[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && bisiesto(a) ? 29 : D[m - 1];
}

struct Civil {
    std::int64_t anio;
    unsigned mes, dia;
};

// Inverse of dias_desde_civil (Howard Hinnant's algorithm).
Civil civil_desde_dias(std::int64_t z) {
    // Moves day zero from 1970-01-01 to 0000-03-01, the start of a 400-year era of 146097 days.
    z += 719468;
    // Division truncates toward zero, so negative values are shifted first: z = -1 gives -146097 /
    // 146097 = era -1, not 0.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365, which keeps the year within 0 to 399. The
    // last day of an era, 146096, gives (146096 - 100 + 4 - 1) / 365 = 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Division rounded down, for times before 1970: -1 second over 86400 is day -1, leaving second
// 86399 of that day.
std::int64_t piso_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void dos_digitos(std::string& out, unsigned v) {
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

// Example: 2000-03-01 has era 5, year of era 0 and day of year 0, so the result is 5 * 146097 -
// 719468 = 11017.
std::int64_t dias_desde_civil(std::int64_t anio, unsigned mes, unsigned dia) {
    const std::int64_t y = anio - (mes <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // (153 * mp + 2) / 5 is the number of days before month mp counted from March: April, mp = 1,
    // gives 31.
    const std::int64_t doy = (153 * (mes > 2 ? mes - 3 : mes + 9) + 2) / 5 + dia - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Res<std::int64_t> leer_tiempo_asn1(std::uint8_t tag, std::span<const std::uint8_t> c) {
    auto invalida = [] { return fallo("fecha de validez inválida"); };
    if (tag != 0x17 && tag != 0x18) return invalida();
    std::size_t i = 0;
    // Reads exactly n digits; i and out change only when all of them are present and valid.
    auto digitos = [&](std::size_t n, unsigned& out) {
        if (i + n > c.size()) return false;
        unsigned v = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint8_t d = c[i + k];
            if (d < '0' || d > '9') return false;
            v = v * 10 + (d - '0');
        }
        out = v;
        i += n;
        return true;
    };
    unsigned anio = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;
    if (tag == 0x17) {
        if (!digitos(2, anio)) return invalida();
        anio += anio >= 50 ? 1900 : 2000;
    } else if (!digitos(4, anio)) {
        return invalida();
    }
    if (!digitos(2, mes) || !digitos(2, dia) || !digitos(2, hora) || !digitos(2, minuto)) return invalida();
    // Seconds are optional in the BER forms; DER always carries them.
    if (i < c.size() && c[i] >= '0' && c[i] <= '9' && !digitos(2, segundo)) return invalida();
    // Only GeneralizedTime may carry a fraction, and its separator needs at least one digit after
    // it.
    if (tag == 0x18 && i < c.size() && (c[i] == '.' || c[i] == ',')) {
        ++i;
        const std::size_t inicio = i;
        while (i < c.size() && c[i] >= '0' && c[i] <= '9') ++i;
        if (i == inicio) return invalida();
    }
    std::int64_t desfase = 0;
    if (i < c.size() && c[i] == 'Z') {
        ++i;
    } else if (i < c.size() && (c[i] == '+' || c[i] == '-')) {
        const bool menos = c[i] == '-';
        ++i;
        unsigned dh = 0, dm = 0;
        if (!digitos(2, dh) || !digitos(2, dm) || dh > 23 || dm > 59) return invalida();
        // Local time runs ahead of UTC for a positive offset, hence the later subtraction: 12:00
        // at +0200 is 43200 - 7200 = 36000, or 10:00 UTC.
        desfase = (menos ? -1 : 1) * static_cast<std::int64_t>(dh * 3600 + dm * 60);
    } else {
        return invalida();
    }
    // Bytes left over after the zone make the value invalid.
    if (i != c.size()) return invalida();
    // The month test must stay before dias_del_mes. Second 60 is let through for leap seconds and
    // counts as second 0 of the next minute.
    if (mes < 1 || mes > 12 || dia < 1 || dia > dias_del_mes(anio, mes) || hora > 23 || minuto > 59 || segundo > 60)
        return invalida();
    const std::int64_t local =
        dias_desde_civil(anio, mes, dia) * 86400 + hora * 3600 + minuto * 60 + static_cast<std::int64_t>(segundo);
    return local - desfase;
}

std::string fecha_rfc2822(std::int64_t segundos) {
    const std::int64_t dias = piso_div(segundos, 86400);
    const std::int64_t resto = segundos - dias * 86400;
    const Civil f = civil_desde_dias(dias);
    const auto h = static_cast<unsigned>(resto / 3600), m = static_cast<unsigned>(resto / 60 % 60),
               s = static_cast<unsigned>(resto % 60);
    std::string hora;
    dos_digitos(hora, h);
    hora.push_back(':');
    dos_digitos(hora, m);
    hora.push_back(':');
    dos_digitos(hora, s);
    std::string out;
    if (f.anio >= 1900 && f.anio <= 9999) {
        // The remainder is negative before 1970, so 7 is added: day -1 gives index 6, "Wed", for
        // 1969-12-31.
        const auto sem = static_cast<std::size_t>(((dias % 7) + 7) % 7);
        out = DIAS_SEMANA[sem];
        out += ", ";
        dos_digitos(out, f.dia);
        out.push_back(' ');
        out += MESES[f.mes - 1];
        out.push_back(' ');
        out += std::to_string(f.anio);
        out.push_back(' ');
        out += hora;
        out += " +0000";
    } else {
        out = MESES[f.mes - 1];
        out.push_back(' ');
        if (f.dia < 10) out.push_back(' ');
        out += std::to_string(f.dia);
        out.push_back(' ');
        out += hora;
        out.push_back(' ');
        out += std::to_string(f.anio);
        out += " +00:00";
    }
    return out;
}

std::int64_t ahora_utc() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace corvan::sat
