// How this copy of the program was installed, and the hand-over of a verified Debian package to
// the system's package installer. A copy installed from the package belongs to the package
// manager: it is updated by installing the next package, never by writing over its files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"

namespace corvan::shell {

inline constexpr std::string_view RUTA_PKEXEC = "/usr/bin/pkexec";
inline constexpr std::string_view RUTA_APT_GET = "/usr/bin/apt-get";

enum class FormaInstalacion { ejecutable, paquete };

// dpkg's database folder as dpkg itself finds it: DPKG_ADMINDIR, else /var/lib/dpkg.
std::filesystem::path dir_dpkg();

// `paquete` when dpkg's file list of the package corvan (ADMINDIR/info/corvan.list) names
// `ejecutable`, by path or as the same file; `ejecutable` otherwise.
FormaInstalacion forma_instalacion(const std::filesystem::path& ejecutable, const std::filesystem::path& admindir);

// The update manifest's platform key: "linux-x86_64" for the executable, "linux-x86_64-deb" for
// the package (the architecture is the build's).
std::string clave_plataforma(std::string_view plataforma, FormaInstalacion forma);

// PKEXEC /usr/bin/apt-get install -y DEB: apt resolves whatever new dependency the package has,
// and pkexec asks the desktop for an administrator's consent, the only question asked.
std::vector<std::string> orden_instalar_paquete(std::string_view pkexec, const std::filesystem::path& deb);

// Writes `datos` (a package whose signature was verified) as a .deb file in a new folder of the
// temporary directory, runs the installer through `pkexec` and waits for it; the file and its
// folder are removed whatever happens. A missing pkexec or a refused consent is an error, and
// nothing is installed.
Res<void> instalar_paquete(std::string_view datos, std::string_view version, std::string_view pkexec);

}  // namespace corvan::shell
