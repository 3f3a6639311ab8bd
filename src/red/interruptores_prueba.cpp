/*
 * Looks up the test switches in the environment when the build includes them; otherwise the same
 * two functions report that there are none.
 */
#include "red/interruptores_prueba.h"

#include <cstdlib>

namespace corvan::red {

#if CORVAN_INTERRUPTORES_PRUEBA

bool interruptores_prueba_compilados() { return true; }

const char* interruptor_prueba(Interruptor i) {
    // Stays null for a value outside the enumeration, and then the environment is not consulted.
    const char* nombre = nullptr;
    switch (i) {
        case Interruptor::conectar_a: nombre = "CORVAN_CONNECT_TO"; break;
        case Interruptor::ca_extra: nombre = "CORVAN_CAFILE"; break;
        case Interruptor::clave_actualizacion: nombre = "CORVAN_PRUEBA_CLAVE_ACTUALIZACION"; break;
        case Interruptor::pkexec: nombre = "CORVAN_PRUEBA_PKEXEC"; break;
    }
    const char* v = nombre ? std::getenv(nombre) : nullptr;
    // The pointer belongs to the environment: copy the text to keep it.
    return v && *v ? v : nullptr;
}

#else

// The names are not even in this build's executable.
bool interruptores_prueba_compilados() { return false; }

const char* interruptor_prueba(Interruptor) { return nullptr; }

#endif

}  // namespace corvan::red
