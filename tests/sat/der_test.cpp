/*
 * Checks three DER helpers on bytes written as hex. One splits a buffer into tag, contents and
 * remaining bytes, or fails with a text that gives the sizes involved; the others turn OID
 * contents and big-endian unsigned integers into decimal text. The cases centre on odd encodings
 * and on values wider than 64 bits, where plain integer arithmetic would wrap.
 */
#include <gtest/gtest.h>

#include "fixturas.h"
#include "sat/der.h"

using namespace corvan::sat;
using prueba::Bytes;
using prueba::hex;

TEST(LeerTlvDer, ElementosBienFormados) {
    const Bytes corto = hex("04 02 AA BB CC");
    auto e = leer_tlv_der(corto);
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(e->tag, 0x04);
    EXPECT_EQ(Bytes(e->contenido.begin(), e->contenido.end()), hex("AABB"));
    EXPECT_EQ(Bytes(e->resto.begin(), e->resto.end()), hex("CC"));

    // Long form, non-minimal length and the zero-length long form are all taken as written.
    Bytes largo = hex("30 82 01 00");
    // 82 announces two length bytes, 01 00, which make 256; with the 4 header bytes the buffer
    // ends exactly where the contents do.
    largo.resize(4 + 256, 0x11);
    auto l = leer_tlv_der(largo);
    ASSERT_TRUE(l) << l.error();
    EXPECT_EQ(l->contenido.size(), 256u);
    EXPECT_TRUE(l->resto.empty());
    const Bytes no_minimo = hex("02 81 01 07");
    auto m = leer_tlv_der(no_minimo);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->contenido.size(), 1u);
    // 80 announces no length bytes and is read as length zero, not as BER's indefinite form, so FF
    // is left in resto.
    const Bytes cero = hex("05 80 FF");
    auto z = leer_tlv_der(cero);
    ASSERT_TRUE(z) << z.error();
    EXPECT_TRUE(z->contenido.empty());
    EXPECT_EQ(z->resto.size(), 1u);
    // Nine length bytes whose value fits in 64 bits are fine.
    const Bytes nueve = hex("04 89 00 00 00 00 00 00 00 00 01 AB");
    auto n = leer_tlv_der(nueve);
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(n->contenido.size(), 1u);
}

// The size needed is header plus length: 04 05 needs 2 + 5 = 7 bytes. With length FF FF FF FF FF
// FF FF F6 the sum is exactly 2^64, which would wrap to 0 in 64 bits and let the truncated
// contents pass.
TEST(LeerTlvDer, ErroresDeTruncadoYLongitudesAbsurdas) {
    struct Caso {
        const char* bytes;
        const char* error;
    } casos[] = {
        {"", "DER: datos insuficientes (0 bytes)"},
        {"30", "DER: datos insuficientes (1 bytes)"},
        {"30 82 01", "DER: longitud truncada"},
        {"30 FF", "DER: longitud truncada"},
        {"04 05 00 00", "DER: contenido truncado (necesita 7 bytes, hay 4)"},
        {"30 84 FF FF FF FF 00", "DER: contenido truncado (necesita 4294967301 bytes, hay 7)"},
        // Lengths past 64 bits and sums that overflow are reported with their true size.
        {"30 88 FF FF FF FF FF FF FF FF", "DER: contenido truncado (necesita 18446744073709551625 bytes, hay 10)"},
        {"30 88 FF FF FF FF FF FF FF F6", "DER: contenido truncado (necesita 18446744073709551616 bytes, hay 10)"},
        {"30 89 01 00 00 00 00 00 00 00 00", "DER: contenido truncado (necesita 18446744073709551627 bytes, hay 11)"},
    };
    for (const auto& c : casos) {
        const Bytes b = hex(c.bytes);
        auto r = leer_tlv_der(b);
        ASSERT_FALSE(r) << c.bytes;
        EXPECT_EQ(r.error(), c.error) << c.bytes;
    }
}

// The first byte gives two arcs, by 40: 2A is 42, so 1.2, and 88 is 136, so 3.16 even with its
// high bit set. Later arcs take 7 bits per byte: 86 48 is 6 * 128 + 72 = 840.
TEST(OidATexto, Casos) {
    struct Caso {
        const char* bytes;
        const char* texto;
    } casos[] = {
        {"", ""},
        {"2A864886F70D010101", "1.2.840.113549.1.1.1"},
        {"2A864886F70D01050D", "1.2.840.113549.1.5.13"},
        {"2A864886F70D010C0103", "1.2.840.113549.1.12.1.3"},
        {"550403", "2.5.4.3"},
        {"2A", "1.2"},
        {"2A8648", "1.2.840"},
        {"2A86", "1.2"},  // unfinished last arc dropped
        {"8801", "3.16.1"},  // the first byte is split as it stands
        // A 128-bit arc (2.25.<uuid>) past the 64-bit fast path.
        {"6983FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF7F", "2.25.340282366920938463463374607431768211455"},
        {"2A828080808080808080800001", "1.2.2361183241434822606848.1"},
    };
    for (const auto& c : casos) EXPECT_EQ(oid_a_texto(hex(c.bytes)), c.texto) << c.bytes;
}

// A set high bit is no sign, so 80 is 128; leading zero bytes vanish, and empty input still gives
// one digit.
TEST(DecimalSinSigno, Casos) {
    EXPECT_EQ(decimal_sin_signo({}), "0");
    EXPECT_EQ(decimal_sin_signo(hex("00")), "0");
    EXPECT_EQ(decimal_sin_signo(hex("0100")), "256");
    EXPECT_EQ(decimal_sin_signo(hex("00FF")), "255");
    EXPECT_EQ(decimal_sin_signo(hex("80")), "128");
    EXPECT_EQ(decimal_sin_signo(hex("3330303031303030303030353030303033343135")),
              "292233162870206001759766198462772978647764840757");
    EXPECT_EQ(decimal_sin_signo(hex("3B9ACA00")), "1000000000");
}
