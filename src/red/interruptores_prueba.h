// The switches by which the tests point the program at what they made themselves: their own
// servers (where a host name leads, which extra CA is trusted), their own update key and a
// stand-in for pkexec. Each one changes whom the program trusts, so they exist only in the build
// the tests use (CMake option CORVAN_INTERRUPTORES_PRUEBA, which scripts/build sets); the release
// build that the Debian package ships is compiled without them and never reads them: whoever can
// set its environment does not choose whom it trusts.
#pragma once

namespace corvan::red {

enum class Interruptor {
    conectar_a,           // libcurl connect-to entries separated by commas
    ca_extra,             // a CA bundle trusted besides the system's
    clave_actualizacion,  // the Base64 update public key that replaces the configured one
    pkexec,               // the program that stands in for pkexec
};

// Whether this build reads the switches at all.
bool interruptores_prueba_compilados();

// The switch's value from the environment, or nullptr when it is unset or empty, and always in a
// build without the switches.
const char* interruptor_prueba(Interruptor i);

}  // namespace corvan::red
