#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include "fixturas.h"
#include "sat/der.h"
#include "sat/llave.h"

using namespace corvan::sat;
using corvan::Res;
using namespace prueba;

namespace {

// The key in principal.pem, to compare every decrypted form against.
PtrOpenssl<EVP_PKEY> llave_pem(const char* nombre) {
    FILE* f = std::fopen(Fixturas::get().ruta(nombre).c_str(), "r");
    EVP_PKEY* k = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) std::fclose(f);
    return PtrOpenssl<EVP_PKEY>(k);
}

void espera_principal(const Res<LlavePrivada>& r, const std::string& caso) {
    ASSERT_TRUE(r) << caso << ": " << r.error();
    auto original = llave_pem("principal.pem");
    ASSERT_TRUE(original);
    EXPECT_EQ(EVP_PKEY_eq(original.get(), r->pkey()), 1) << caso;
    EXPECT_EQ(EVP_PKEY_get_base_id(r->pkey()), EVP_PKEY_RSA) << caso;
}

Bytes archivo(const char* nombre) { return leer(Fixturas::get().ruta(nombre)); }

}  // namespace

TEST(DescifrarLlave, FormasAceptadas) {
    for (const char* n : {"pbes2_3des.der", "pbes2_aes128.der", "pbes2_aes192.der", "pbes2_aes256.der",
                          "pbes2_aes256_sha384.der", "pbes2_sha256.der", "pbes2_scrypt.der", "pkcs12_3des.der"})
        espera_principal(descifrar_llave(archivo(n), Fixturas::PASSWORD), n);
    // Unencrypted keys open whatever password comes with them.
    for (const char* n : {"pkcs8.der", "pkcs1.der"}) {
        espera_principal(descifrar_llave(archivo(n), ""), n);
        espera_principal(descifrar_llave(archivo(n), "cualquier cosa"), n);
    }
}

TEST(DescifrarLlave, ContrasenaIncorrecta) {
    for (const char* n : {"pbes2_3des.der", "pbes2_aes256.der", "pbes2_scrypt.der"}) {
        auto r = descifrar_llave(archivo(n), "otra");
        ASSERT_FALSE(r) << n;
        EXPECT_EQ(r.error(), "Contraseña incorrecta para el archivo .key (PBES2)") << n;
    }
    // Near misses of the password never open the key. With a wrong password the padding check
    // fails all but about one time in 256 (the salt is new on every run); then the plaintext is
    // refused as RSA instead, and that is still a refusal.
    for (const char* p : {"otra", "", "clave n€", "clave ñ"}) {
        auto r = descifrar_llave(archivo("pkcs12_3des.der"), p);
        ASSERT_FALSE(r) << p;
        EXPECT_TRUE(r.error() == "Contraseña incorrecta para el archivo .key (PKCS#12 PBE)" ||
                    r.error().starts_with("El .key se descifró pero no pudo parsearse como RSA: "))
            << p << ": " << r.error();
    }
    // Fixed salt and plaintext: these wrong passwords always fail the padding check.
    const Bytes fijo = cifrar_pkcs12(Bytes(40, 'A'), "secreto", hex("0A0B0C0D0E0F1011"), hex("0800"));
    for (const char* p : {"otra", "", "Secreto", "secreto "}) {
        auto r = descifrar_llave(fijo, p);
        ASSERT_FALSE(r) << p;
        EXPECT_EQ(r.error(), "Contraseña incorrecta para el archivo .key (PKCS#12 PBE)") << p;
    }
    auto bien = descifrar_llave(fijo, "secreto");
    ASSERT_FALSE(bien);
    EXPECT_TRUE(bien.error().starts_with("El .key se descifró pero no pudo parsearse como RSA: ")) << bien.error();
}

TEST(DescifrarLlave, Pbes2ConAlgoritmoNoAdmitido) {
    // OpenSSL itself would open this Camellia key; we refuse it.
    ASSERT_TRUE(Fixturas::get().openssl(std::string("pkcs8 -inform DER -in pbes2_camellia.der -passin 'pass:") +
                                        Fixturas::PASSWORD + "' -out /dev/null"));
    auto r = descifrar_llave(archivo("pbes2_camellia.der"), Fixturas::PASSWORD);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Contraseña incorrecta para el archivo .key (PBES2)");
}

TEST(DescifrarLlave, Pbes2QueNoEsRsa) {
    ASSERT_TRUE(Fixturas::get().openssl(std::string("pkcs8 -topk8 -inform DER -in ec.der -outform DER -v2 aes-256-cbc "
                                                    "-passout 'pass:x' -out ec_pbes2.der")));
    auto r = descifrar_llave(archivo("ec_pbes2.der"), "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Contraseña incorrecta para el archivo .key (PBES2)");
    auto sin = descifrar_llave(archivo("ec.der"), "");
    ASSERT_FALSE(sin);
    EXPECT_TRUE(sin.error().starts_with("Error leyendo .key sin cifrado: ")) << sin.error();
}

TEST(DescifrarLlave, Pkcs12HechoAMano) {
    const Bytes sal = hex("0102030405060708");
    const Bytes pkcs1 = archivo("pkcs1.der");
    // A PKCS#1 plaintext is accepted as well as PKCS#8.
    espera_principal(descifrar_llave(cifrar_pkcs12(pkcs1, "secreto", sal, hex("0800")), "secreto"), "pkcs1");
    // The count is read in full, padding and all: 00 00 08 00 is 2,048 like 08 00.
    espera_principal(descifrar_llave(cifrar_pkcs12(pkcs1, "secreto", sal, hex("00000800")), "secreto"), "relleno");
    // An empty salt is a legal input of the scheme; one iteration is the least count taken.
    espera_principal(descifrar_llave(cifrar_pkcs12(pkcs1, "", {}, hex("01")), ""), "sin sal");
    // Decrypted fine but not an RSA key.
    auto basura = descifrar_llave(cifrar_pkcs12(hex("0102030405"), "s", sal, hex("01")), "s");
    ASSERT_FALSE(basura);
    EXPECT_TRUE(basura.error().starts_with("El .key se descifró pero no pudo parsearse como RSA: ")) << basura.error();
    EXPECT_GT(basura.error().size(), std::string("El .key se descifró pero no pudo parsearse como RSA: ").size());
}

TEST(DescifrarLlave, Pkcs12Malformado) {
    const Bytes sal = hex("0102030405060708");
    std::vector<std::pair<std::string, Bytes>> casos;
    // Encrypted data not a multiple of 8 bytes.
    casos.emplace_back("no múltiplo de 8", cifrar_pkcs12(Bytes(13, 0x41), "s", sal, hex("01"), false));
    // Right password, bad padding: a pad byte past 8, a zero one, and pad bytes that disagree.
    Bytes malo = Bytes(15, 0x41);
    malo.push_back(0x09);
    casos.emplace_back("relleno 9", cifrar_pkcs12(malo, "s", sal, hex("0800"), false));
    malo.back() = 0x00;
    casos.emplace_back("relleno 0", cifrar_pkcs12(malo, "s", sal, hex("0800"), false));
    malo.back() = 0x02;
    casos.emplace_back("relleno discorde", cifrar_pkcs12(malo, "s", sal, hex("0800"), false));
    // Salt that is not an OCTET STRING; iteration count that is not an INTEGER; data not an OCTET STRING.
    const Bytes oid = tlv(0x06, hex("2A864886F70D010C0103"));
    auto armar = [&](Bytes params, Bytes datos) { return tlv(0x30, unir({tlv(0x30, unir({oid, params})), datos})); };
    casos.emplace_back("sal", armar(tlv(0x30, unir({tlv(0x02, sal), tlv(0x02, hex("01"))})), tlv(0x04, Bytes(8))));
    casos.emplace_back("iteraciones", armar(tlv(0x30, unir({tlv(0x04, sal), tlv(0x04, hex("01"))})), tlv(0x04, Bytes(8))));
    casos.emplace_back("datos", armar(tlv(0x30, unir({tlv(0x04, sal), tlv(0x02, hex("01"))})), tlv(0x03, Bytes(8))));
    casos.emplace_back("sin datos", armar(tlv(0x30, unir({tlv(0x04, sal), tlv(0x02, hex("01"))})), {}));
    casos.emplace_back("datos vacíos", armar(tlv(0x30, unir({tlv(0x04, sal), tlv(0x02, hex("01"))})), tlv(0x04, {})));
    for (const auto& [nombre, bytes] : casos) {
        auto r = descifrar_llave(bytes, "s");
        ASSERT_FALSE(r) << nombre;
        EXPECT_EQ(r.error(), "Contraseña incorrecta para el archivo .key (PKCS#12 PBE)") << nombre;
    }
}

TEST(DescifrarLlave, OtrosAlgoritmosYBasura) {
    // PBES1 with MD5 and DES: recognised as an encrypted key of a scheme we do not take.
    const Bytes pbes1 = tlv(0x30, unir({tlv(0x30, unir({tlv(0x06, hex("2A864886F70D010503")),
                                                         tlv(0x30, unir({tlv(0x04, Bytes(8)), tlv(0x02, hex("0800"))}))})),
                                         tlv(0x04, Bytes(16))}));
    auto r = descifrar_llave(pbes1, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Formato de .key no soportado (OID: 1.2.840.113549.1.5.3). Contacta al desarrollador.");

    const Bytes pkcs8 = archivo("pkcs8.der");
    for (const auto& [nombre, bytes] : std::vector<std::pair<std::string, Bytes>>{
             {"vacío", {}},
             {"basura", Bytes(300, 0xA5)},
             {"texto", Bytes{'h', 'o', 'l', 'a'}},
             {"pkcs8 truncado", Bytes(pkcs8.begin(), pkcs8.begin() + 200)},
             {"anidado", Bytes(64, 0x30)},
         }) {
        auto e = descifrar_llave(bytes, "");
        ASSERT_FALSE(e) << nombre;
        EXPECT_TRUE(e.error().starts_with("Error leyendo .key sin cifrado: ")) << nombre << ": " << e.error();
    }
    // A truncated encrypted file no longer reads as an encryption structure at all, so it is
    // reported as a key that is neither encrypted nor readable.
    for (const char* n : {"pbes2_aes256.der", "pkcs12_3des.der"}) {
        const Bytes b = archivo(n);
        for (std::size_t corte : {1u, 20u, 60u, 400u, static_cast<unsigned>(b.size() - 1)}) {
            auto t = descifrar_llave(Bytes(b.begin(), b.begin() + static_cast<long>(corte)), Fixturas::PASSWORD);
            ASSERT_FALSE(t) << n << " " << corte;
            EXPECT_TRUE(t.error().starts_with("Error leyendo .key sin cifrado: ")) << n << " " << corte << ": " << t.error();
        }
    }
    // Intact outer element, broken PBES2 parameters inside: the PBES2 text.
    const Bytes pbes2 = archivo("pbes2_aes256.der");
    Bytes roto = pbes2;
    roto[19] = 0x04;  // the key-derivation AlgorithmIdentifier no longer a SEQUENCE
    auto t = descifrar_llave(roto, Fixturas::PASSWORD);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), "Contraseña incorrecta para el archivo .key (PBES2)");
}

TEST(DerivarClavePkcs12, IgualQueLaDeOpenssl) {
    const Bytes sales[] = {{}, hex("01"), hex("0A58CF64530D823F"), Bytes(64, 0x5A), Bytes(65, 0x11)};
    const std::string passwords[] = {"", "smeg", "queeg", "clave ñ€😀", std::string(70, 'p')};
    for (const auto& sal : sales) {
        for (const auto& pw : passwords) {
            const auto p = password_bmp(pw);
            for (std::uint8_t id : {1, 2, 3}) {
                for (std::uint32_t it : {1u, 2u, 1000u}) {
                    for (std::size_t n : {8u, 20u, 24u, 41u}) {
                        Bytes esperado(n);
                        ASSERT_EQ(PKCS12_key_gen_uni(const_cast<unsigned char*>(p.data()), static_cast<int>(p.size()),
                                                     const_cast<unsigned char*>(sal.data()), static_cast<int>(sal.size()),
                                                     id, static_cast<int>(it), static_cast<int>(n), esperado.data(),
                                                     EVP_sha1()),
                                  1);
                        const auto r = derivar_clave_pkcs12(p, sal, id, it, n);
                        ASSERT_EQ(Bytes(r.begin(), r.end()), esperado)
                            << "sal " << sal.size() << " pw '" << pw << "' id " << int(id) << " it " << it << " n " << n;
                    }
                }
            }
        }
    }
}

TEST(DerivarClavePkcs12, SinIteracionesNoSeHashea) {
    // A = D || I unhashed: the first 64 bytes of output are D, each byte the identifier.
    const auto p = password_bmp("x");
    const auto r = derivar_clave_pkcs12(p, hex("0102"), 2, 0, 24);
    EXPECT_EQ(Bytes(r.begin(), r.end()), Bytes(24, 2));
    EXPECT_TRUE(derivar_clave_pkcs12(p, {}, 1, 5, 0).empty());
}

TEST(PasswordBmp, Codificacion) {
    auto b = [](std::string_view s) {
        auto r = password_bmp(s);
        return Bytes(r.begin(), r.end());
    };
    EXPECT_EQ(b(""), hex("0000"));
    EXPECT_EQ(b("a"), hex("00610000"));
    EXPECT_EQ(b("ñ€"), hex("00F120AC0000"));
    EXPECT_EQ(b("😀"), hex("D83DDE000000"));  // beyond U+FFFF: a surrogate pair
}

TEST(InspeccionarLlave, Casos) {
    auto ok = inspeccionar_llave(archivo("pbes2_3des.der"));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, "OID: 1.2.840.113549.1.5.13");
    auto p12 = inspeccionar_llave(archivo("pkcs12_3des.der"));
    ASSERT_TRUE(p12) << p12.error();
    EXPECT_EQ(*p12, "OID: 1.2.840.113549.1.12.1.3");
    struct Caso {
        Bytes bytes;
        const char* error;
    } casos[] = {
        {archivo("pkcs8.der"), "Estructura inesperada: tag=0x02"},
        {archivo("pkcs1.der"), "Estructura inesperada: tag=0x02"},
        {tlv(0x30, tlv(0x30, tlv(0x02, hex("01")))), "Se esperaba OID, encontrado tag=0x02"},
        {tlv(0x30, tlv(0xA0, {})), "Estructura inesperada: tag=0xA0"},
        {hex("30"), "DER: datos insuficientes (1 bytes)"},
        {hex("30 00"), "DER: datos insuficientes (0 bytes)"},
        {hex("30 03 30 05 06"), "DER: contenido truncado (necesita 7 bytes, hay 3)"},
        {hex("30 82 01"), "DER: longitud truncada"},
    };
    for (const auto& c : casos) {
        auto r = inspeccionar_llave(c.bytes);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
}

// A crafted .key with an iteration count no real key uses is refused before any derivation
// (2^31 rounds would keep the call busy for minutes; this test would then run into its time-out),
// and not as a wrong password: retyping a right one would not help.
TEST(DescifrarLlave, IteracionesDesmedidasSeRechazanAlInstante) {
    const Bytes sal = hex("0102030405060708");
    const Bytes datos(32, 0x5A);
    auto pbes2 = [&](const Bytes& iteraciones) {
        const Bytes kdf = tlv(0x30, unir({tlv(0x06, hex("2A864886F70D01050C")),
                                          tlv(0x30, unir({tlv(0x04, sal), tlv(0x02, iteraciones),
                                                          tlv(0x30, unir({tlv(0x06, hex("2A864886F70D0209")),
                                                                          tlv(0x05, {})}))}))}));
        const Bytes cifrado = tlv(0x30, unir({tlv(0x06, hex("60864801650304012A")), tlv(0x04, Bytes(16, 1))}));
        return tlv(0x30, unir({tlv(0x30, unir({tlv(0x06, hex("2A864886F70D01050D")), tlv(0x30, unir({kdf, cifrado}))})),
                               tlv(0x04, datos)}));
    };
    auto pkcs12 = [&](const Bytes& iteraciones) {
        return tlv(0x30, unir({tlv(0x30, unir({tlv(0x06, hex("2A864886F70D010C0103")),
                                               tlv(0x30, unir({tlv(0x04, sal), tlv(0x02, iteraciones)}))})),
                               tlv(0x04, datos)}));
    };
    for (const char* n : {"7FFFFFFF", "0080000000", "00989681", "0100000000"}) {
        auto r = descifrar_llave(pbes2(hex(n)), "x");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Número de iteraciones fuera de lo admitido en el archivo .key (PBES2)") << n;
    }
    for (const char* n : {"7FFFFFFF", "0080000000", "00989681", "FF7FFFFFFF"}) {
        auto r = descifrar_llave(pkcs12(hex(n)), "x");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Número de iteraciones fuera de lo admitido en el archivo .key (PKCS#12 PBE)") << n;
    }
    // Counts a key maker may choose are derived, and the junk then fails as a wrong password would.
    for (const char* n : {"0800", "2710"}) {
        auto r = descifrar_llave(pbes2(hex(n)), "x");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Contraseña incorrecta para el archivo .key (PBES2)") << n;
        r = descifrar_llave(pkcs12(hex(n)), "x");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Contraseña incorrecta para el archivo .key (PKCS#12 PBE)") << n;
    }
}

// Every iteration count no key maker writes, in both encrypted forms, gets the iteration text
// whatever the password: the right one cannot open such a key, so it must not be called wrong.
// Each key is a real one encrypted with 2,048 rounds whose count alone is rewritten, so a reader
// that took only the last four bytes (2^64 + 2,048 as 2,048) would open some of them.
TEST(DescifrarLlave, IteracionesLeidasCompletas) {
    const Bytes pkcs1 = archivo("pkcs1.der");
    const Bytes sal = hex("0102030405060708");
    const struct {
        const char* nombre;
        Bytes llave;
        const char* password;
        const char* fuera;
        const char* incorrecta;
    } formas[] = {
        {"pbes2", archivo("pbes2_aes256.der"), Fixturas::PASSWORD,
         "Número de iteraciones fuera de lo admitido en el archivo .key (PBES2)",
         "Contraseña incorrecta para el archivo .key (PBES2)"},
        {"pkcs12 de openssl", archivo("pkcs12_3des.der"), Fixturas::PASSWORD,
         "Número de iteraciones fuera de lo admitido en el archivo .key (PKCS#12 PBE)",
         "Contraseña incorrecta para el archivo .key (PKCS#12 PBE)"},
        // Encrypted with the last four bytes of the count it carries: 2,048 in every case below.
        {"pkcs12 con cuenta de 9 bytes", cifrar_pkcs12(pkcs1, "secreto", sal, hex("010000000000000800")), "secreto",
         "Número de iteraciones fuera de lo admitido en el archivo .key (PKCS#12 PBE)",
         "Contraseña incorrecta para el archivo .key (PKCS#12 PBE)"},
    };
    const std::string enorme = "7F" + std::string(80, 'F');
    const std::vector<std::pair<const char*, std::string>> cuentas = {
        {"0", "00"},
        {"-1", "FF"},
        {"vacía", ""},
        {"-2048", "F800"},
        {"negativa con 2048 al final", "FF00000800"},
        {"2^32", "0100000000"},
        {"2^32 + 2048", "0100000800"},
        {"2^64 + 2048", "010000000000000800"},
        {"2^31", "0080000000"},
        {"10.000.001", "00989681"},
        {"enorme", enorme},
    };
    for (const auto& f : formas) {
        // The count the key was made with still opens it, rewritten the same way.
        espera_principal(descifrar_llave(con_iteraciones(f.llave, hex("0800")), f.password), f.nombre);
        for (const auto& [nombre, cuenta] : cuentas) {
            const Bytes llave = con_iteraciones(f.llave, hex(cuenta));
            for (const char* password : {f.password, "otra"}) {
                auto r = descifrar_llave(llave, password);
                ASSERT_FALSE(r) << f.nombre << " " << nombre;
                EXPECT_EQ(r.error(), f.fuera) << f.nombre << " " << nombre << " " << password;
                EXPECT_EQ(r.error().find("Contraseña"), std::string::npos) << f.nombre << " " << nombre;
            }
        }
        // With an admitted count a wrong password is still a wrong password (for PKCS#12, one time
        // in 256 the padding passes by chance and the plaintext is refused as RSA instead).
        auto mala = descifrar_llave(con_iteraciones(f.llave, hex("0800")), "otra");
        ASSERT_FALSE(mala) << f.nombre;
        EXPECT_TRUE(mala.error() == f.incorrecta ||
                    mala.error().starts_with("El .key se descifró pero no pudo parsearse como RSA: "))
            << f.nombre << ": " << mala.error();
    }
    // 2,048 padded to four bytes: OpenSSL's PBES2 reader refuses the padding, so the key cannot be
    // opened and says why; the PKCS#12 scheme is our own walk, which reads the value.
    auto pbes2 = descifrar_llave(con_iteraciones(archivo("pbes2_aes256.der"), hex("00000800")), Fixturas::PASSWORD);
    ASSERT_FALSE(pbes2);
    EXPECT_EQ(pbes2.error(), "Número de iteraciones fuera de lo admitido en el archivo .key (PBES2)");
    espera_principal(descifrar_llave(con_iteraciones(archivo("pkcs12_3des.der"), hex("00000800")), Fixturas::PASSWORD),
                     "pkcs12 con relleno");
}

// scrypt's parameters are judged before any derivation: N·r·p past 2^23, r·p past 64 or
// 128·r·(N + p) past 64 MiB is refused with its own text, on every path that opens the key.
TEST(DescifrarLlave, ScryptDesmedidoSeRechazaAlInstante) {
    const std::string refusado = "Parámetros de scrypt fuera de lo admitido en el archivo .key (PBES2)";
    auto scrypt = [](const Bytes& n, const Bytes& r, const Bytes& p) {
        const Bytes kdf = tlv(0x30, unir({tlv(0x06, hex("2B06010401DA47040B")),
                                          tlv(0x30, unir({tlv(0x04, hex("0102030405060708")), tlv(0x02, n),
                                                          tlv(0x02, r), tlv(0x02, p)}))}));
        const Bytes cifrado = tlv(0x30, unir({tlv(0x06, hex("60864801650304012A")), tlv(0x04, Bytes(16, 1))}));
        return tlv(0x30, unir({tlv(0x30, unir({tlv(0x06, hex("2A864886F70D01050D")), tlv(0x30, unir({kdf, cifrado}))})),
                               tlv(0x04, Bytes(32, 0x5A))}));
    };
    struct Caso {
        const char *n, *r, *p;
        bool rechazado;  // with our text; otherwise the derivation runs and the junk fails to decrypt
    } casos[] = {
        {"2000", "08", "4E20", true},     // the crafted key that hung every SAT command: p = 20,000
        {"040000", "01", "40", true},     // N·r·p = 2^24, r·p = 64, 32 MiB
        {"020000", "01", "41", true},     // r·p = 65
        {"0400", "41", "01", true},       // r·p = 65 through r
        {"080000", "01", "01", true},     // 2^19 blocks of 128 bytes: 64 MiB and a bit
        {"00", "08", "01", true},         // no zero, no sign, nothing wider than 32 bits
        {"2000", "FF", "01", true},
        {"0100000000", "01", "01", true},
        {"0400", "08", "08", false},      // r·p = 64 exactly
        {"02", "01", "40", false},
    };
    for (const auto& c : casos) {
        auto r = descifrar_llave(scrypt(hex(c.n), hex(c.r), hex(c.p)), "x");
        ASSERT_FALSE(r) << c.n << " " << c.r << " " << c.p;
        EXPECT_EQ(r.error(), c.rechazado ? refusado : "Contraseña incorrecta para el archivo .key (PBES2)")
            << c.n << " " << c.r << " " << c.p;
    }
    // A key made by OpenSSL with p = 100 and the right password: refused, not opened.
    auto r = descifrar_llave(archivo("pbes2_scrypt_p100.der"), Fixturas::PASSWORD);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), refusado);
}
