/*
 * Reads the newest queued error before clearing the queue, since clearing first would leave
 * nothing but the caller's fallback text to report.
 */
#include "sat/openssl_util.h"

#include <openssl/err.h>

namespace corvan::sat {

std::string error_openssl(const char* si_no_hay) {
    const unsigned long e = ERR_peek_last_error();
    std::string texto;
    if (e == 0) {
        texto = si_no_hay;
    } else {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        texto = buf;
    }
    ERR_clear_error();
    return texto;
}

}  // namespace corvan::sat
