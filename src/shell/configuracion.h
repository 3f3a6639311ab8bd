// The application's fixed configuration: identity, the one window, the updater's settings, the
// permissions of the window's page, the window icon and the embedded front end. Built once, on the
// start-up thread, and never changed.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/permisos.h"
#include "shell/recursos.h"

namespace corvan::shell {

inline constexpr std::string_view NOMBRE_PRODUCTO = "Corvan";
inline constexpr std::string_view VERSION_APP = "1.3.1";
inline constexpr std::string_view IDENTIFICADOR = "com.corvan.app";
inline constexpr std::string_view DESCRIPCION_PAQUETE = "Corvan - Administrador de CFDIs para el SAT";
inline constexpr std::string_view AUTORES_PAQUETE = "Corvan";
inline constexpr std::string_view NOMBRE_PAQUETE = "corvan";

// The page's own origin; everything else is foreign to the window.
inline constexpr std::string_view ESQUEMA = "app";
inline constexpr std::string_view ORIGEN = "app://localhost";

struct ConfigVentana {
    std::string_view etiqueta = "main";
    std::string_view url = "index.html";
    std::string_view titulo = "Corvan";
    int ancho = 1280, alto = 800;
    int ancho_min = 900, alto_min = 600;
    bool redimensionable = true, maximizable = true, minimizable = true, cerrable = true;
    bool decoraciones = true, visible = true, foco = true;
    bool pantalla_completa = false, maximizada = false, siempre_encima = false;
    bool arrastrar_soltar = true;
    bool atajos_zoom = false;
    bool incognito = false;  // storage is kept between runs: the page's e.firma list lives there
};

struct ConfigActualizador {
    std::vector<std::string> endpoints;
    std::string pubkey;             // Base64 of a minisign public-key file
    std::string modo_instalacion;   // "passive"
};

inline constexpr int LADO_ICONO = 32;
using IconoRgba = std::array<unsigned char, LADO_ICONO * LADO_ICONO * 4>;

// The window icon, rendered when the program is built from the same drawing as the icons of the
// installed package (empaque/com.corvan.app.svg).
extern const IconoRgba ICONO_VENTANA;

struct ContextoApp {
    std::vector<ConfigVentana> ventanas;
    ConfigActualizador actualizador;
    // The one capability: granted to these windows, for their own page only.
    std::vector<std::string_view> ventanas_con_permiso;
    TablaPermisos permisos;
    std::span<const std::string_view> alcance_fs;
    std::span<const std::string_view> alcance_opener;
    IconoRgba icono;
    ConjuntoRecursos recursos;
};

// Throws std::runtime_error when the compiled-in configuration is unusable (no entry page, a
// window without a page): the start-up thread reports it and the process ends.
ContextoApp construir_contexto();

// The same with another asset set (tests).
ContextoApp construir_contexto(ConjuntoRecursos recursos);

}  // namespace corvan::shell
