// The updater: asks the update server for its manifest, offers a version newer than this one,
// downloads the artifact for this platform and install form with progress events, verifies its
// minisign signature and installs it: a standalone executable is replaced in place, a copy
// installed from the Debian package gets the next package through the system's installer.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "model/json.h"
#include "shell/configuracion.h"
#include "shell/instalador_paquete.h"
#include "shell/minisign.h"
#include "shell/version.h"

namespace corvan::shell {

// What the page learns of an offered update; `id` is the handle of the download request.
struct DescripcionActualizacion {
    std::uint64_t id = 0;
    std::string version;
    std::string version_actual;
    std::optional<std::string> notas;
    std::optional<std::string> fecha;
    void serialize(EscritorJson& w) const;
};

// An update as the manifest offers it for this platform.
struct Oferta {
    std::string version;
    std::optional<std::string> notas;
    std::optional<std::string> fecha;
    std::string url;
    std::string firma;  // Base64 of the minisign signature file
};

// "linux-x86_64", "linux-aarch64": this build's platform; clave_plataforma adds the install form.
std::string_view plataforma_actual();

// Reads a manifest: nullopt when its version is not newer than `actual`; an error when it is
// malformed or offers a newer version without an artifact for `plataforma`.
Res<std::optional<Oferta>> leer_manifiesto(std::string_view texto, const Version& actual, std::string_view plataforma);

// Writes `datos` beside `destino` and renames it over `destino`, keeping its permission bits: the
// file is either the old or the new one, never a mix.
Res<void> instalar_ejecutable(const std::filesystem::path& destino, std::string_view datos);

class Actualizador {
public:
    // Fails when the settings are unusable (no HTTPS endpoint, a key that does not read). The
    // install form is that of `ejecutable` (dpkg's database at dir_dpkg()).
    static Res<std::unique_ptr<Actualizador>> crear(const ConfigActualizador& config, std::string_view version_actual,
                                                   std::filesystem::path ejecutable);

    FormaInstalacion forma() const { return forma_; }

    Res<std::optional<DescripcionActualizacion>> comprobar();

    // `emitir` receives each progress event as JSON text, in order, before this returns.
    Res<void> descargar_e_instalar(std::uint64_t id, const std::function<void(std::string)>& emitir);

private:
    Actualizador() = default;
    std::vector<std::string> endpoints_;
    ClavePublica clave_;
    Version actual_;
    std::string version_actual_;
    std::filesystem::path ejecutable_;
    FormaInstalacion forma_ = FormaInstalacion::ejecutable;
    std::string pkexec_;
    std::mutex m_;
    std::map<std::uint64_t, Oferta> ofertas_;
    std::uint64_t siguiente_id_ = 1;
    std::mutex instalando_;
};

}  // namespace corvan::shell
