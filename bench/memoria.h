// Peak resident memory of a benchmark step, read by the process itself (Linux: writing 5 to
// clear_refs resets VmHWM, the peak resident set size).
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

namespace medida {

// Starts a new step: the peak is reset to what is resident now.
inline void reiniciar_pico() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A "VmXXX:" line of /proc/self/status, in MiB.
inline double estado_mib(const std::string& campo) {
    std::ifstream f("/proc/self/status");
    std::string linea;
    while (std::getline(f, linea))
        if (linea.rfind(campo, 0) == 0) return std::stod(linea.substr(campo.size())) / 1024.0;
    return 0;
}

// The peak resident memory since the last reset, in MiB.
inline double pico_mib() { return estado_mib("VmHWM:"); }

// What is resident now, in MiB.
inline double residente_mib() { return estado_mib("VmRSS:"); }

}  // namespace medida
