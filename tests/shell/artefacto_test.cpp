/*
 * Tests the last decision before an update is installed, and how download progress is grouped.
 * comprobar_artefacto receives the trusted comment of a signature, the downloaded bytes, the
 * offered version and the form of installation, and accepts when all of them agree. A table runs
 * it on hand-made ELF and Debian headers, then a second test feeds it comments that really come
 * out of verificar_firma. The progress test passes in its own clock values, so it runs without
 * waiting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <elf.h>

#include "shell/artefacto.h"
#include "shell/minisign.h"
#include "shell/progreso.h"
#include "shell_prueba.h"

using namespace corvan::shell;
namespace fs = std::filesystem;

namespace {

// The start of a 64-bit little-endian ELF program for `maquina`, as the updater reads it.
std::string elf(Elf64_Half maquina, Elf64_Half tipo = ET_DYN) {
    // Fields that are not set stay zero, so the result is a header that can be recognised but not
    // a program that could run.
    Elf64_Ehdr h{};
    std::memcpy(h.e_ident, ELFMAG, SELFMAG);
    h.e_ident[EI_CLASS] = ELFCLASS64;
    h.e_ident[EI_DATA] = ELFDATA2LSB;
    h.e_ident[EI_VERSION] = EV_CURRENT;
    h.e_type = tipo;
    h.e_machine = maquina;
    h.e_version = EV_CURRENT;
    // The 64 header bytes are copied as they lie in memory, followed by 4096 bytes of filler.
    // Cutting the result to 40 bytes, as one case does, therefore ends inside the header.
    return std::string(reinterpret_cast<const char*>(&h), sizeof h) + std::string(4096, '\x90');
}

#if defined(__x86_64__)
// The two machines swap places with the processor the tests are built for, so the case of a
// foreign program stays foreign on both.
constexpr Elf64_Half PROPIA = EM_X86_64, AJENA = EM_AARCH64;
#else
constexpr Elf64_Half PROPIA = EM_AARCH64, AJENA = EM_X86_64;
#endif

const std::string EJECUTABLE = elf(PROPIA);
// An ar archive whose first member is debian-binary with the content 2.0. The rest is filler and
// the table still expects it to be accepted, so recognition rests on the start of the file.
const std::string DEB = std::string("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n") +
                        std::string(2000, 'x');

constexpr auto EJE = FormaInstalacion::ejecutable;
constexpr auto PAQ = FormaInstalacion::paquete;

TEST(Artefacto, SoloLaVersionOfrecidaEnLaFormaInstalada) {
    struct Caso {
        const char* que;
        std::string comentario;
        std::string datos;
        FormaInstalacion forma;
        const char* error;  // nullptr: accepted
    };
    // The cases vary one thing at a time: the version in the comment, the file name in it, then
    // the bytes. Fields are separated by tabs and may come in any order, so "file:corvan
    // version:9.9.9" with a space is a single field and names no version. Versions are matched as
    // text, not by precedence: 9.9.9+otra ranks equal to 9.9.9 and is still refused. The name and
    // the bytes must each fit the installed form, since a correct name can be signed over the
    // wrong kind of file.
    const Caso casos[] = {
        {"executable of the offered version", "timestamp:1\tfile:corvan\tversion:9.9.9", EJECUTABLE, EJE, nullptr},
        {"package of the offered version", "timestamp:1\tfile:corvan_9.9.9_amd64.deb\tversion:9.9.9", DEB, PAQ, nullptr},
        {"fields in another order", "version:9.9.9\tfile:corvan-9.9.9\ttimestamp:1", EJECUTABLE, EJE, nullptr},
        {"an older release offered as newer", "timestamp:1\tfile:corvan\tversion:1.2.0", EJECUTABLE, EJE,
         "the update's signature is for version 1.2.0, not for the offered version 9.9.9; it is refused"},
        {"an older package offered as newer", "timestamp:1\tfile:corvan_1.2.0_amd64.deb\tversion:1.2.0", DEB, PAQ,
         "the update's signature is for version 1.2.0, not for the offered version 9.9.9; it is refused"},
        {"same precedence, other text", "file:corvan\tversion:9.9.9+otra", EJECUTABLE, EJE,
         "the update's signature is for version 9.9.9+otra, not for the offered version 9.9.9; it is refused"},
        {"a pre-release of the offered version", "file:corvan\tversion:9.9.9-rc.1", EJECUTABLE, EJE,
         "the update's signature is for version 9.9.9-rc.1, not for the offered version 9.9.9; it is refused"},
        {"no version (a signature of the old tool)", "timestamp:1\tfile:corvan", EJECUTABLE, EJE,
         "the update's signature does not name the version it was made for, so it cannot be told from an older "
         "release; it is refused"},
        {"the version only inside another field", "timestamp:1\tfile:corvan version:9.9.9", EJECUTABLE, EJE,
         "the update's signature does not name the version it was made for, so it cannot be told from an older "
         "release; it is refused"},
        {"the version twice", "file:corvan\tversion:1.2.0\tversion:9.9.9", EJECUTABLE, EJE,
         "the update's signature names its version twice"},
        {"no file", "timestamp:1\tversion:9.9.9", EJECUTABLE, EJE,
         "the update's signature does not name the file it was made for; it is refused"},
        {"a signed package served as the executable", "timestamp:1\tfile:corvan_9.9.9_amd64.deb\tversion:9.9.9", DEB,
         EJE, "the update's signature is for the Debian package corvan_9.9.9_amd64.deb, not for the executable; it is "
              "refused"},
        {"a signed executable served as the package", "timestamp:1\tfile:corvan\tversion:9.9.9", EJECUTABLE, PAQ,
         "the update's signature is for the file corvan, not for a Debian package; it is refused"},
        {"package bytes under an executable's name", "file:corvan\tversion:9.9.9", DEB, EJE,
         "the update is not an executable program for this computer; it is refused"},
        {"a script", "file:corvan\tversion:9.9.9", "#!/bin/sh\necho hola\n", EJE,
         "the update is not an executable program for this computer; it is refused"},
        {"a program for another processor", "file:corvan\tversion:9.9.9", elf(AJENA), EJE,
         "the update is not an executable program for this computer; it is refused"},
        {"an object file, not a program", "file:corvan\tversion:9.9.9", elf(PROPIA, ET_REL), EJE,
         "the update is not an executable program for this computer; it is refused"},
        {"a cut ELF header", "file:corvan\tversion:9.9.9", EJECUTABLE.substr(0, 40), EJE,
         "the update is not an executable program for this computer; it is refused"},
        {"executable bytes under a package's name", "file:corvan_9.9.9_amd64.deb\tversion:9.9.9", EJECUTABLE, PAQ,
         "the update is not a Debian package; it is refused"},
        {"an ar archive that is no package", "file:corvan_9.9.9_amd64.deb\tversion:9.9.9",
         "!<arch>\ncontrol.tar.xz  " + std::string(100, 'x'), PAQ, "the update is not a Debian package; it is refused"},
    };
    for (const auto& c : casos) {
        const auto r = comprobar_artefacto(c.comentario, c.datos, "9.9.9", c.forma);
        if (c.error) {
            ASSERT_FALSE(r) << c.que;
            // r.error() may be read here because the ASSERT above has returned if the result was a
            // success. In the other branch the message is built only when the expectation fails,
            // which is when there is an error to read.
            EXPECT_EQ(r.error(), c.error) << c.que;
        } else {
            EXPECT_TRUE(r) << c.que << ": " << r.error();
        }
    }
}

// From the signature file to the decision, as the updater goes: the comment checked is the one
// the signature verified, so changing it breaks the signature rather than passing the check.
TEST(Artefacto, ElComentarioQueSeCompruebaEsElFirmado) {
    const auto par = generar_par_claves();
    const auto clave = leer_clave_publica(a_base64(par.publica)).value();
    // A genuine signature of an older release. It verifies, yet it must not pass as 9.9.9; the
    // same comment and bytes are accepted when 1.2.0 is what was offered.
    const auto firma = firmar(par.secreta, EJECUTABLE, "timestamp:1\tfile:corvan\tversion:1.2.0").value();
    const auto comentario = verificar_firma(clave, EJECUTABLE, a_base64(firma));
    ASSERT_TRUE(comentario) << comentario.error();
    EXPECT_FALSE(comprobar_artefacto(*comentario, EJECUTABLE, "9.9.9", EJE));
    EXPECT_TRUE(comprobar_artefacto(*comentario, EJECUTABLE, "1.2.0", EJE));
    std::string alterada = firma;
    // Both texts are 13 characters long, so the file keeps its shape and only the signed wording
    // differs.
    alterada.replace(alterada.find("version:1.2.0"), 13, "version:9.9.9");
    EXPECT_FALSE(verificar_firma(clave, EJECUTABLE, a_base64(alterada)));

    // A signature of the reference tool carries a free comment and no version: refused.
    const fs::path dir = fs::path(CORVAN_SOURCE_DIR) / "tests/shell/minisign";
    const auto referencia = leer_clave_publica(a_base64(leer(dir / "clave.pub"))).value();
    const auto libre = verificar_firma(referencia, leer(dir / "artefacto"), a_base64(leer(dir / "artefacto.minisig")));
    ASSERT_TRUE(libre) << libre.error();
    // The bytes passed are a valid executable instead of the signed sample, so the refusal cannot
    // be put down to their format and has to come from the comment.
    EXPECT_FALSE(comprobar_artefacto(*libre, EJECUTABLE, "9.9.9", EJE));
}

TEST(Progreso, UnAvisoCadaIntervaloYElRestoAlFinal) {
    using namespace std::chrono_literals;
    AgrupadorProgreso a(250ms);
    // A default time point serves as the start because only differences between the times matter.
    const AgrupadorProgreso::Reloj::time_point t0{};
    // The first piece is reported at once, so the bar moves as soon as bytes arrive.
    EXPECT_EQ(a.agregar(100, t0), 100u);
    EXPECT_EQ(a.agregar(10, t0 + 1ms), std::nullopt);
    EXPECT_EQ(a.agregar(20, t0 + 249ms), std::nullopt);
    // The interval includes its end: exactly 250 ms after the first report the held pieces go out
    // together, 10 + 20 + 30 = 60. The next interval counts from here, so the 5 bytes at 300 ms
    // are held.
    EXPECT_EQ(a.agregar(30, t0 + 250ms), 60u);
    EXPECT_EQ(a.agregar(5, t0 + 300ms), std::nullopt);
    // resto hands over what is still held and clears it, so a second call has nothing to report.
    EXPECT_EQ(a.resto(), 5u);
    EXPECT_EQ(a.resto(), std::nullopt);

    // Ten thousand pieces over two seconds: at most one report a quarter second, and every byte
    // is reported once.
    AgrupadorProgreso b(250ms);
    std::uint64_t reportado = 0;
    int avisos = 0;
    // The pieces are 200 µs apart, so 1250 of them fill one interval. Reports fall at pieces 0,
    // 1250 and so on up to 8750, which makes 8, and resto adds a ninth for the 1249 pieces after
    // that.
    for (int i = 0; i < 10000; ++i)
        if (auto n = b.agregar(4096, t0 + i * 200us)) {
            reportado += *n;
            ++avisos;
        }
    if (auto n = b.resto()) {
        reportado += *n;
        ++avisos;
    }
    EXPECT_EQ(reportado, 10000u * 4096u);
    // With 2000 ms and an interval of 250 ms the limits are 8 and 10 reports.
    EXPECT_LE(avisos, 2000 / 250 + 2);
    EXPECT_GE(avisos, 2000 / 250);
}

}  // namespace
