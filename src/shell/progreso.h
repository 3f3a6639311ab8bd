// The pieces of a download grouped into progress events a few times a second: libcurl hands over
// a piece every few kilobytes, the page redraws its banner on each event, and a fast download of
// hundreds of megabytes would send it tens of thousands.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace corvan::shell {

class AgrupadorProgreso {
public:
    using Reloj = std::chrono::steady_clock;

    explicit AgrupadorProgreso(Reloj::duration intervalo = std::chrono::milliseconds(250)) : intervalo_(intervalo) {}

    // Adds `n` bytes received at `ahora`. Answers the bytes to report now: those gathered since the
    // last report, when the first piece arrives or `intervalo` has passed since the last report.
    std::optional<std::uint64_t> agregar(std::uint64_t n, Reloj::time_point ahora) {
        pendiente_ += n;
        if (informado_ && ahora - ultimo_ < intervalo_) return std::nullopt;
        informado_ = true;
        ultimo_ = ahora;
        return tomar();
    }

    // What was gathered and not reported yet, at the end of the download.
    std::optional<std::uint64_t> resto() {
        if (!pendiente_) return std::nullopt;
        return tomar();
    }

private:
    std::uint64_t tomar() {
        const std::uint64_t n = pendiente_;
        pendiente_ = 0;
        return n;
    }

    Reloj::duration intervalo_;
    bool informado_ = false;
    Reloj::time_point ultimo_{};
    std::uint64_t pendiente_ = 0;
};

}  // namespace corvan::shell
