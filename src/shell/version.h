// Semantic versions as the update manifest and the configuration write them.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvan::shell {

struct Version {
    std::uint64_t mayor = 0, menor = 0, parche = 0;
    std::vector<std::string> pre;  // pre-release identifiers; build metadata is dropped
};

// A strict semantic version: "1.4.0", "2.0.0-rc.1+build.5" (numbers without leading zeros,
// pre-release and build identifiers of [0-9A-Za-z-] between dots); nullopt for anything else, a
// leading "v" included. The offered version becomes part of a file name and is shown to the user.
std::optional<Version> leer_version(std::string_view texto);

// Precedence by the semantic-versioning rules (build metadata ignored).
std::strong_ordering comparar(const Version& a, const Version& b);

}  // namespace corvan::shell
