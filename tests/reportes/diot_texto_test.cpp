// The DIOT batch line: the SAT's positions of each amount, the identity of the three kinds of
// third party, the amount rule and the texts that would break the file.
#include <gtest/gtest.h>

#include <map>

#include "commands/diot.h"

using namespace corvan;

namespace {

std::vector<std::string> campos(const std::string& linea) {
    std::vector<std::string> out(1);
    for (char c : linea) {
        if (c == '|') out.emplace_back();
        else out.back().push_back(c);
    }
    return out;
}

// Every amount gets 1000 + its declared number, so each one can be found in the line.
DiotLinea numerada() {
    DiotLinea l;
    int n = 0;
    for (const auto& c : CAMPOS_DIOT) {
        ++n;
        if (auto m = std::get_if<std::int64_t DiotLinea::*>(&c.miembro)) l.**m = 1000 + n;
    }
    l.num_cfdi = 999;
    l.tipo_tercero = "04";
    l.tipo_operacion = "85";
    l.rfc_tercero = "PUN010101AA1";
    l.manifiesto = "01";
    return l;
}

std::string valor_de(const char* campo) {
    int n = 0;
    for (const auto& c : CAMPOS_DIOT) {
        ++n;
        if (c.nombre == campo) return std::to_string(1000 + n);
    }
    ADD_FAILURE() << "sin campo " << campo;
    return {};
}

TEST(LineaDiot, CadaMontoEnSuPosicion) {
    // Position (from 1) → field; positions not listed are always empty.
    const std::map<int, const char*> posiciones = {
        {8, "base_16_rfn"}, {9, "devoluciones_rfn"}, {10, "base_16_rfs"}, {11, "devoluciones_rfs"},
        {12, "base_16"}, {13, "devoluciones_16"}, {14, "base_16_import_tang"}, {16, "base_16_import_intang"},
        {18, "iva_acred_rfn"}, {19, "iva_prop_rfn"}, {20, "iva_acred_rfs"}, {21, "iva_prop_rfs"},
        {22, "iva_acred_16"}, {23, "iva_prop_16"}, {24, "iva_acred_import_tang"}, {25, "iva_prop_import_tang"},
        {26, "iva_acred_import_intang"}, {27, "iva_prop_import_intang"},
        {28, "iva_noacred_prop_rfn"}, {29, "iva_noacred_req_rfn"}, {30, "iva_noacred_exento_rfn"},
        {32, "iva_noacred_prop_rfs"}, {33, "iva_noacred_req_rfs"}, {34, "iva_noacred_exento_rfs"},
        {36, "iva_noacred_prop_16"}, {37, "iva_noacred_req_16"}, {38, "iva_noacred_exento_16"},
        {40, "iva_noacred_prop_import_tang"}, {41, "iva_noacred_req_import_tang"},
        {42, "iva_noacred_exento_import_tang"},
        {44, "iva_noacred_prop_import_intang"}, {45, "iva_noacred_req_import_intang"},
        {46, "iva_noacred_exento_import_intang"},
        {48, "iva_retenido"}, {49, "base_import_exento"}, {50, "base_exento"}, {51, "base_0"},
        {52, "base_no_objeto"}, {53, "base_no_objeto_sin_est"},
    };
    const std::string linea = formatear_linea_diot(numerada());
    EXPECT_EQ(std::count(linea.begin(), linea.end(), '|'), 53);
    const auto c = campos(linea);
    ASSERT_EQ(c.size(), 54u);
    EXPECT_EQ(c[0], "04");
    EXPECT_EQ(c[1], "85");
    EXPECT_EQ(c[2], "PUN010101AA1");
    EXPECT_EQ(c[53], "01");
    for (int pos = 4; pos <= 53; ++pos) {
        auto it = posiciones.find(pos);
        EXPECT_EQ(c[pos - 1], it == posiciones.end() ? "" : valor_de(it->second)) << "posición " << pos;
    }
    // The count, the total and the per-rate IVA are for the screen only.
    for (const char* fuera : {"total_operaciones", "iva_16", "iva_8", "iva_0", "iva_exento"})
        EXPECT_EQ(std::find(c.begin(), c.end(), valor_de(fuera)), c.end()) << fuera;
    EXPECT_EQ(linea.find("999"), std::string::npos);
}

TEST(LineaDiot, ReglaDeMontos) {
    DiotLinea l;
    l.tipo_tercero = "04";
    l.tipo_operacion = "03";
    l.rfc_tercero = "PUN010101AA1";
    l.manifiesto = "01";
    l.base_16 = 1000;
    l.iva_acred_16 = 160;
    l.base_16_rfn = -5;
    l.iva_retenido = INT64_MIN;
    l.base_exento = INT64_MAX;
    l.num_cfdi = 3;
    l.total_operaciones = 1160;
    const auto c = campos(formatear_linea_diot(l));
    ASSERT_EQ(c.size(), 54u);
    EXPECT_EQ(c[7], "-5");
    EXPECT_EQ(c[11], "1000");
    EXPECT_EQ(c[21], "160");
    EXPECT_EQ(c[47], "-9223372036854775808");
    EXPECT_EQ(c[49], "9223372036854775807");
    // The positions next to them hold zeros, written as empty fields.
    for (int i : {8, 9, 10, 12, 20, 22, 46, 48, 50})
        EXPECT_EQ(c[i], "") << i;
}

TEST(LineaDiot, IdentidadPorTipoDeTercero) {
    DiotLinea l;
    l.rfc_tercero = "PUN010101AA1";
    l.id_fiscal = "98-7654321";
    l.nombre = "ACME INC";
    l.pais = "US";
    l.nacionalidad = "Estadounidense";
    l.tipo_operacion = "85";
    const std::vector<std::pair<std::string, std::vector<std::string>>> casos = {
        {"04", {"PUN010101AA1", "", "", "", ""}},
        {"05", {"", "98-7654321", "ACME INC", "US", "Estadounidense"}},
        {"15", {"", "", "", "", ""}},
        {"4", {"PUN010101AA1", "", "", "", ""}},
        {"", {"PUN010101AA1", "", "", "", ""}},
    };
    for (const auto& [tipo, identidad] : casos) {
        l.tipo_tercero = tipo;
        const auto c = campos(formatear_linea_diot(l));
        ASSERT_EQ(c.size(), 54u) << tipo;
        EXPECT_EQ(c[0], tipo);
        EXPECT_EQ(std::vector<std::string>(c.begin() + 2, c.begin() + 7), identidad) << tipo;
    }
}

TEST(LineaDiot, TextosQueRomperianElArchivo) {
    DiotLinea l;
    l.tipo_tercero = "05";
    l.tipo_operacion = "8|5";
    l.id_fiscal = "A|B";
    l.nombre = "ACME\r\nINC|";
    l.pais = "\n";
    l.nacionalidad = "ñandú";
    l.manifiesto = "0\n1";
    const std::string linea = formatear_linea_diot(l);
    EXPECT_EQ(linea.find_first_of("\r\n"), std::string::npos);
    const auto c = campos(linea);
    ASSERT_EQ(c.size(), 54u);
    EXPECT_EQ(c[1], "8 5");
    EXPECT_EQ(c[3], "A B");
    EXPECT_EQ(c[4], "ACME  INC ");
    EXPECT_EQ(c[5], " ");
    EXPECT_EQ(c[6], "ñandú");
    EXPECT_EQ(c[53], "0 1");
}

// Every control character (C0 with NUL, DEL, C1 with NEL) and the Unicode line and paragraph
// separators becomes one space in every text field, wherever it stands; the characters around the
// control ranges and every other text pass unchanged.
TEST(LineaDiot, CaracteresDeControlSonEspacios) {
    const std::vector<std::pair<std::string, bool>> casos = {  // text, whether it becomes a space
        {std::string(1, '\0'), true}, {"\x01", true}, {"\t", true}, {"\v", true}, {"\f", true},
        {"\x1B", true}, {"\x1F", true}, {"\x7F", true}, {"\xC2\x80", true}, {"\xC2\x85", true},
        {"\xC2\x9F", true}, {"\xE2\x80\xA8", true}, {"\xE2\x80\xA9", true},
        {" ", false}, {"~", false}, {"\xC2\xA0", false}, {"\xC2\xA9", false}, {"\xC3\xB1", false},
        {"\xE2\x80\xA7", false}, {"\xE2\x80\xAA", false}, {"\xEF\xBB\xBF", false}, {"\xF0\x9F\x98\x80", false},
        // Bytes that are not UTF-8 (the command's JSON never carries them) are left as they are.
        {"\xC2", false}, {"\x85", false}, {"\xE2\x80", false},
    };
    // Field (from 0) of each text member, for a foreign third party (type 05) that shows them all.
    const std::vector<std::pair<std::string DiotLinea::*, int>> textos = {
        {&DiotLinea::tipo_operacion, 1}, {&DiotLinea::id_fiscal, 3}, {&DiotLinea::nombre, 4},
        {&DiotLinea::pais, 5}, {&DiotLinea::nacionalidad, 6}, {&DiotLinea::manifiesto, 53},
    };
    for (const auto& [miembro, campo] : textos) {
        for (const auto& [c, es_control] : casos) {
            DiotLinea l;
            l.tipo_tercero = "05";
            l.*miembro = c + "A" + c + c + "B" + c;
            const std::string linea = formatear_linea_diot(l);
            const auto f = campos(linea);
            ASSERT_EQ(f.size(), 54u) << campo;
            EXPECT_EQ(f[campo], es_control ? " A  B " : l.*miembro) << campo;
            if (es_control) {
                EXPECT_EQ(linea.find(c), std::string::npos) << campo;
            }
        }
    }
    // Type 04 shows the RFC, which follows the same rule.
    DiotLinea l;
    l.tipo_tercero = "04";
    const char rfc[] = "AAA\0" "010101\xE2\x80\xA8" "AA1";
    l.rfc_tercero = std::string(rfc, sizeof rfc - 1);
    EXPECT_EQ(campos(formatear_linea_diot(l))[2], "AAA 010101 AA1");
}

TEST(TextoDiot, LineasUnidasPorUnSaltoDeLinea) {
    EXPECT_EQ(texto_diot({}), "");
    DiotLinea a;
    a.tipo_tercero = "04";
    a.rfc_tercero = "A";
    DiotLinea b = a;
    b.rfc_tercero = "B";
    const std::string una = formatear_linea_diot(a);
    EXPECT_EQ(texto_diot({a}), una);
    EXPECT_EQ(texto_diot({a, b, a}), una + "\n" + formatear_linea_diot(b) + "\n" + una);
}

}  // namespace
