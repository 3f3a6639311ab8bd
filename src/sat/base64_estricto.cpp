#include "sat/base64_estricto.h"

#include <array>
#include <cstdint>

namespace corvan::sat {

namespace {

constexpr std::array<std::int8_t, 256> tabla() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    const char* alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alfabeto[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto VALOR = tabla();

std::string caracter_invalido(std::string_view t, std::size_t i) {
    const auto c = static_cast<unsigned char>(t[i]);
    std::string desc;
    if (c == '\n') desc = "salto de línea";
    else if (c == '\r') desc = "retorno de carro";
    else if (c == ' ') desc = "espacio";
    else if (c == '=') desc = "'='";
    else if (c >= 0x21 && c < 0x7F) desc = std::string("'") + static_cast<char>(c) + "'";
    else {
        static constexpr char HEX[] = "0123456789ABCDEF";
        desc = std::string("byte 0x") + HEX[c >> 4] + HEX[c & 15];
    }
    return "Base64 inválido: " + desc + " en la posición " + std::to_string(i);
}

}  // namespace

namespace {

// Decodes `t` into `destino` and gives the number of bytes written. `destino` may be the start of
// the very buffer `t` lies in: each group is read whole before its three bytes are written, and
// they land no further on than the group itself.
Res<std::size_t> decodificar_en(std::string_view t, char* destino) {
    const std::size_t n = t.size();
    std::size_t relleno = 0;
    if (n >= 1 && t[n - 1] == '=') ++relleno;
    if (n >= 2 && t[n - 2] == '=') ++relleno;
    // Every other character must be of the alphabet; this finds stray bytes before the length
    // is judged, so the error names the first bad one.
    for (std::size_t i = 0; i < n - relleno; ++i)
        if (VALOR[static_cast<unsigned char>(t[i])] < 0) return fallo(caracter_invalido(t, i));
    if (n % 4 != 0)
        return fallo("Base64 inválido: la longitud " + std::to_string(n) + " no es múltiplo de 4 (falta relleno)");
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; i += 4) {
        const bool ultimo = i + 4 == n;
        const std::size_t r = ultimo ? relleno : 0;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4 - r; ++k) v = (v << 6) | static_cast<std::uint32_t>(VALOR[static_cast<unsigned char>(t[i + k])]);
        v <<= 6 * r;
        destino[o++] = static_cast<char>((v >> 16) & 0xFF);
        if (r < 2) destino[o++] = static_cast<char>((v >> 8) & 0xFF);
        if (r < 1) destino[o++] = static_cast<char>(v & 0xFF);
        if (r == 1 && (v & 0xFF) != 0) return fallo("Base64 inválido: bits sobrantes en el último símbolo");
        if (r == 2 && (v & 0xFFFF) != 0) return fallo("Base64 inválido: bits sobrantes en el último símbolo");
    }
    return o;
}

}  // namespace

Res<std::string> decodificar_base64_estricto(std::string_view t) {
    std::string out(t.size() / 4 * 3 + 3, '\0');
    auto n = decodificar_en(t, out.data());
    if (!n) return fallo(n.error());
    out.resize(*n);
    return out;
}

Res<void> decodificar_base64_en_sitio(std::string& s, std::size_t inicio, std::size_t largo) {
    auto n = decodificar_en(std::string_view(s).substr(inicio, largo), s.data());
    if (!n) return fallo(n.error());
    s.resize(*n);
    return {};
}

}  // namespace corvan::sat
