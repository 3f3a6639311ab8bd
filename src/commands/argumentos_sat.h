// What the SAT commands share when they read their arguments: the password and the token are
// secrets, so the copies left in the call's parsed arguments are wiped when the wrapper ends.
#pragma once

#include "llamada.h"

namespace corvan::comandos {

class BorrarSecretosDeArgs {
public:
    explicit BorrarSecretosDeArgs(Llamada& l) : l_(l) {}
    ~BorrarSecretosDeArgs();
    BorrarSecretosDeArgs(const BorrarSecretosDeArgs&) = delete;
    BorrarSecretosDeArgs& operator=(const BorrarSecretosDeArgs&) = delete;

private:
    Llamada& l_;
};

}  // namespace corvan::comandos
