/*
 * Sets an environment variable while an object lives; its destructor restores the earlier value,
 * or unsets the variable if there was none.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// A variable of the environment for one test, put back afterwards.
class Entorno {
public:
    Entorno(const char* nombre, const std::string& valor) : nombre_(nombre) {
        // Copied before setenv, which may invalidate the string getenv returned.
        if (const char* v = std::getenv(nombre)) previo_ = v;
        ::setenv(nombre, valor.c_str(), 1);
    }
    ~Entorno() {
        if (previo_) ::setenv(nombre_, previo_->c_str(), 1);
        else ::unsetenv(nombre_);
    }
    Entorno(const Entorno&) = delete;
    Entorno& operator=(const Entorno&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object.
    const char* nombre_;
    std::optional<std::string> previo_;
};
