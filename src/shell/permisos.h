// What the window's page may ask of the plug-ins: the table of allowed plug-in commands and the
// scopes of paths and URLs those commands may touch.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvan::shell {

struct PermisoEnchufe {
    std::string_view enchufe;
    std::span<const std::string_view> comandos;
};

class TablaPermisos {
public:
    explicit TablaPermisos(std::span<const PermisoEnchufe> filas) : filas_(filas) {}
    bool permitido(std::string_view enchufe, std::string_view comando) const;

private:
    std::span<const PermisoEnchufe> filas_;
};

// Glob matching: `**` matches any text, `*` and `?` any text or character but, when
// `separador` is set, never across a '/'.
bool coincide_glob(std::string_view patron, std::string_view texto, bool separador);

// The paths the file-system plug-in may touch: the allowed patterns ("$HOME", "$HOME/**", …)
// with their variables replaced, plus every path the user chose in a save dialog. Paths are
// compared after resolving "." and ".." and every symbolic link that exists, so neither a
// "../" nor a link inside the home folder leads out of it.
class AlcanceRutas {
public:
    // `variables` maps "HOME", "DOCUMENT", … to folders; a pattern whose variable has no folder
    // is left out.
    AlcanceRutas(std::span<const std::string_view> patrones, const std::map<std::string, std::string>& variables);

    bool permitido(const std::filesystem::path& ruta) const;
    void agregar(const std::filesystem::path& ruta);

    // The folders of the current user for the variables of the patterns.
    static std::map<std::string, std::string> variables_usuario();

private:
    std::vector<std::string> patrones_;
    mutable std::mutex m_;
    std::vector<std::string> elegidas_;
};

// The URLs the opener may hand to the desktop ("mailto:*", "https://*", …).
class AlcanceUrls {
public:
    explicit AlcanceUrls(std::span<const std::string_view> patrones) : patrones_(patrones) {}
    bool permitido(std::string_view url) const;

private:
    std::span<const std::string_view> patrones_;
};

}  // namespace corvan::shell
