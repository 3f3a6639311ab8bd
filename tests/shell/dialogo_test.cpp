/*
 * Tests how the page's file-dialog options are turned into what a native dialog needs: JSON into
 * optional fields, an extension into a file pattern, and a default path into a starting folder and
 * a proposed name.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/dialogo.h"

using namespace corvan;
using namespace corvan::shell;

namespace {

TEST(Dialogo, OpcionesDeLaPagina) {
    // The forms the page sends: an open-file dialog with a filter, a folder with a start folder,
    // a save dialog with a proposed name.
    auto abrir = OpcionesDialogo::deserialize(json::parse(
        R"({"title":"Seleccionar certificado .cer","filters":[{"name":"Certificado FIEL","extensions":["cer"]}],"multiple":false})"));
    ASSERT_TRUE(abrir) << abrir.error();
    EXPECT_EQ(abrir->title, "Seleccionar certificado .cer");
    ASSERT_TRUE(abrir->filters);
    ASSERT_EQ(abrir->filters->filtros.size(), 1u);
    EXPECT_EQ(abrir->filters->filtros[0].name, "Certificado FIEL");
    EXPECT_EQ(abrir->filters->filtros[0].extensions, std::vector<std::string>{"cer"});
    // A key the page leaves out stays unset, which is distinct from being sent as false.
    EXPECT_FALSE(abrir->directory);

    auto carpeta = OpcionesDialogo::deserialize(json::parse(R"({"title":"Carpeta de XMLs","directory":true,"defaultPath":"/home/ana/xml"})"));
    ASSERT_TRUE(carpeta);
    EXPECT_EQ(carpeta->directory, true);
    EXPECT_FALSE(carpeta->filters);
    EXPECT_EQ(carpeta->defaultPath, "/home/ana/xml");

    auto vacio = OpcionesDialogo::deserialize(json::object());
    ASSERT_TRUE(vacio);
    EXPECT_FALSE(vacio->title);

    // Errors inside a nested filter surface as the error of the whole options object.
    EXPECT_EQ(OpcionesDialogo::deserialize(json::parse(R"({"filters":[{"name":"Excel"}]})")).error(), "missing field `extensions`");
    EXPECT_EQ(OpcionesDialogo::deserialize(json::parse(R"({"directory":"sí"})")).error(),
              "invalid type: string \"sí\", expected a boolean");
}

TEST(Dialogo, PatronDeExtension) {
    // Each letter becomes a class with both cases, so FIEL.CER also matches. A leading dot is
    // dropped, digits stay as they are, and an asterisk is bracketed so that it matches only
    // itself.
    EXPECT_EQ(patron_extension("cer"), "*.[cC][eE][rR]");
    EXPECT_EQ(patron_extension(".xlsx"), "*.[xX][lL][sS][xX]");
    EXPECT_EQ(patron_extension("7z"), "*.7[zZ]");
    EXPECT_EQ(patron_extension("a*b"), "*.[aA][*][bB]");
}

TEST(Dialogo, InicioDelDialogo) {
    // The flag tells whether a folder is being chosen. Without it a bare name becomes the proposed
    // name alone, and a path is split at its last slash.
    const auto nombre = inicio_dialogo("corvan_respaldo_2025-05-01.db", false);
    EXPECT_FALSE(nombre.carpeta);
    EXPECT_EQ(nombre.nombre, "corvan_respaldo_2025-05-01.db");
    const auto ruta = inicio_dialogo("/home/ana/Documentos/DIOT_AAA010101AAA_2025-04.txt", false);
    EXPECT_EQ(ruta.carpeta, "/home/ana/Documentos");
    EXPECT_EQ(ruta.nombre, "DIOT_AAA010101AAA_2025-04.txt");
    const auto tmp = std::filesystem::temp_directory_path().string();
    const auto existente = inicio_dialogo(tmp, false);  // an existing folder is where to start
    EXPECT_EQ(existente.carpeta, tmp);
    EXPECT_FALSE(existente.nombre);
    // When choosing a folder, the whole path is the start and its last part is not taken as a
    // name.
    EXPECT_EQ(inicio_dialogo("/home/ana/xml", true).carpeta, "/home/ana/xml");
    // Empty text counts as no default path.
    EXPECT_FALSE(inicio_dialogo("", false).carpeta);
    EXPECT_FALSE(inicio_dialogo(std::nullopt, true).carpeta);
}

}  // namespace
