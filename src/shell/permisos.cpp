#include "shell/permisos.h"

#include <system_error>

#include <glib.h>

namespace corvan::shell {

namespace fs = std::filesystem;

bool TablaPermisos::permitido(std::string_view enchufe, std::string_view comando) const {
    for (const auto& f : filas_) {
        if (f.enchufe != enchufe) continue;
        for (auto c : f.comandos)
            if (c == comando) return true;
    }
    return false;
}

bool coincide_glob(std::string_view p, std::string_view t, bool separador) {
    // The patterns are a handful of characters with one or two stars: plain recursion is enough.
    if (p.empty()) return t.empty();
    if (p.starts_with("**")) {
        for (std::size_t k = 0; k <= t.size(); ++k)
            if (coincide_glob(p.substr(2), t.substr(k), separador)) return true;
        return false;
    }
    if (p.front() == '*') {
        for (std::size_t k = 0; k <= t.size(); ++k) {
            if (coincide_glob(p.substr(1), t.substr(k), separador)) return true;
            if (k < t.size() && separador && t[k] == '/') break;
        }
        return false;
    }
    if (t.empty()) return false;
    if (p.front() == '?') return !(separador && t.front() == '/') && coincide_glob(p.substr(1), t.substr(1), separador);
    return p.front() == t.front() && coincide_glob(p.substr(1), t.substr(1), separador);
}

namespace {

// The absolute, lexically normal form with every existing link resolved; empty when the path is
// not absolute.
std::string forma_canonica(const fs::path& ruta) {
    if (!ruta.is_absolute()) return {};
    std::error_code ec;
    fs::path p = ruta.lexically_normal();
    fs::path c;
    // weakly_canonical leaves a dangling link at the end unresolved, and creating the file
    // through it would write wherever it points: follow it by hand.
    for (int saltos = 0;; ++saltos) {
        c = fs::weakly_canonical(p, ec);
        if (ec) return {};
        if (!fs::is_symlink(fs::symlink_status(c, ec))) break;
        if (saltos == 40) return {};
        const fs::path destino = fs::read_symlink(c, ec);
        if (ec) return {};
        p = (destino.is_absolute() ? destino : c.parent_path() / destino).lexically_normal();
    }
    std::string s = c.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

AlcanceRutas::AlcanceRutas(std::span<const std::string_view> patrones,
                           const std::map<std::string, std::string>& variables) {
    for (std::string_view p : patrones) {
        if (p.empty() || p.front() != '$') {
            patrones_.emplace_back(p);
            continue;
        }
        const auto fin = p.find('/');
        const std::string var(p.substr(1, fin == std::string_view::npos ? std::string_view::npos : fin - 1));
        auto it = variables.find(var);
        if (it == variables.end() || it->second.empty()) continue;
        std::string base = forma_canonica(it->second);
        if (base.empty()) continue;
        if (base == "/") base.clear();  // "/" + "/**" must read "/**"
        // Built in place with chars: GCC 12 warns falsely (-Wrestrict) of the same joined from
        // temporaries and of a literal assigned to the stored pattern.
        if (fin != std::string_view::npos) base += p.substr(fin);
        if (base.empty()) base.push_back('/');
        patrones_.push_back(std::move(base));
    }
}

bool AlcanceRutas::permitido(const fs::path& ruta) const {
    const std::string c = forma_canonica(ruta);
    if (c.empty()) return false;
    for (const auto& p : patrones_)
        if (coincide_glob(p, c, true)) return true;
    std::lock_guard l(m_);
    for (const auto& e : elegidas_)
        if (e == c) return true;
    return false;
}

void AlcanceRutas::agregar(const fs::path& ruta) {
    std::string c = forma_canonica(ruta);
    if (c.empty()) return;
    std::lock_guard l(m_);
    elegidas_.push_back(std::move(c));
}

std::map<std::string, std::string> AlcanceRutas::variables_usuario() {
    std::map<std::string, std::string> v;
    if (const char* h = g_get_home_dir()) v["HOME"] = h;
    const std::pair<const char*, GUserDirectory> especiales[] = {
        {"DOCUMENT", G_USER_DIRECTORY_DOCUMENTS},
        {"DOWNLOAD", G_USER_DIRECTORY_DOWNLOAD},
        {"DESKTOP", G_USER_DIRECTORY_DESKTOP},
    };
    for (const auto& [nombre, d] : especiales)
        if (const char* s = g_get_user_special_dir(d)) v[nombre] = s;
    return v;
}

bool AlcanceUrls::permitido(std::string_view url) const {
    for (auto p : patrones_)
        if (coincide_glob(p, url, false)) return true;
    return false;
}

}  // namespace corvan::shell
