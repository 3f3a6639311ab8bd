// Owners for the OpenSSL handles this folder uses, and the library's error text.
#pragma once

#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace corvan::sat {

struct LiberarOpenssl {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(EVP_MD* p) const { EVP_MD_free(p); }
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
    void operator()(EVP_CIPHER* p) const { EVP_CIPHER_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_SIG* p) const { X509_SIG_free(p); }
    void operator()(PKCS8_PRIV_KEY_INFO* p) const { PKCS8_PRIV_KEY_INFO_free(p); }
};

template <class T>
using PtrOpenssl = std::unique_ptr<T, LiberarOpenssl>;

// The most specific error OpenSSL queued on this thread, as its own text; the queue is emptied
// so one call's errors never leak into the next message.
std::string error_openssl(const char* si_no_hay = "error desconocido de OpenSSL");

}  // namespace corvan::sat
