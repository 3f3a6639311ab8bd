// Hostile .key and .cer bytes: the DER walk, the OID text, key decryption in every branch and the
// certificate reading must give a value or an error text, never a crash, a leak or a runaway
// allocation.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "sat/certificado.h"
#include "sat/der.h"
#include "sat/fiel.h"
#include "sat/llave.h"

using namespace corvan::sat;

namespace {

// Every element reachable from the input, descending into constructed ones.
void recorrer(std::span<const std::uint8_t> datos, int profundidad) {
    while (!datos.empty()) {
        auto e = leer_tlv_der(datos);
        if (!e) return;
        if (e->tag == DER_OID) (void)oid_a_texto(e->contenido);
        if ((e->tag & 0x20) && profundidad < 64) recorrer(e->contenido, profundidad + 1);
        datos = e->resto;
    }
}

// The key-derivation parameters (iteration counts, scrypt cost) are taken as the file gives them
// up to bounds that still allow seconds of work: ten million PBKDF2 rounds, scrypt up to
// N·r·p = 2^23. The fuzzer only skips decryption for costly inputs so its time goes into the parsing.
std::uint64_t coste(std::span<const std::uint8_t> datos, int profundidad) {
    std::uint64_t total = 1;
    while (!datos.empty()) {
        auto e = leer_tlv_der(datos);
        if (!e) break;
        if (e->tag == DER_INTEGER) {
            std::uint64_t v = 0;
            for (std::size_t i = 0; i < e->contenido.size(); ++i) {
                if (i + 4 < e->contenido.size() && e->contenido[i] != 0) return UINT64_MAX;
                v = (v << 8) | e->contenido[i];
            }
            if (v > 1) total = v > (UINT64_MAX >> 1) / total ? UINT64_MAX : total * v;
        } else if ((e->tag & 0x20) && profundidad < 16) {
            const std::uint64_t c = coste(e->contenido, profundidad + 1);
            total = c > (UINT64_MAX >> 1) / total ? UINT64_MAX : total * c;
        }
        datos = e->resto;
    }
    return total;
}

bool decifrar_es_barato(std::span<const std::uint8_t> k) {
    auto externo = leer_tlv_der(k);
    if (!externo) return true;  // goes to the unencrypted readers
    auto alg = leer_tlv_der(externo->contenido);
    if (!alg) return true;
    return coste(alg->contenido, 0) <= 20000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    recorrer(bytes, 0);
    (void)oid_a_texto(bytes);
    (void)inspeccionar_llave(bytes);
    if (decifrar_es_barato(bytes)) {
        (void)descifrar_llave(bytes, "fuzz");
        (void)descifrar_llave(bytes, "");
    }
    if (auto c = leer_certificado(bytes)) {
        (void)nombre_x509_a_texto(c->emisor);
        (void)serie_decimal(*c);
        (void)resumir_certificado(*c, 0);
        (void)verificar_efirma(*c);
    }
    (void)tiene_forma_de_rfc(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
