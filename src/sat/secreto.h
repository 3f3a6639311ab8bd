// Buffers that hold secrets (the e.firma password, key file bytes, decrypted keys and the
// material derived from them). Every buffer they ever allocate is wiped before it goes back to
// the heap, including the old buffers a growing vector leaves behind, so no path — early
// return, error or exception — leaves a copy in freed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/crypto.h>

namespace corvan::sat {

template <class T>
struct AsignadorSecreto {
    using value_type = T;
    AsignadorSecreto() noexcept = default;
    template <class U>
    AsignadorSecreto(const AsignadorSecreto<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        OPENSSL_cleanse(p, n * sizeof(T));
        std::allocator<T>{}.deallocate(p, n);
    }
    template <class U>
    bool operator==(const AsignadorSecreto<U>&) const noexcept { return true; }
};

using BytesSecretos = std::vector<std::uint8_t, AsignadorSecreto<std::uint8_t>>;

// Wipes a plain string that held a secret (its whole capacity, short-string buffer included)
// and leaves it empty.
inline void borrar_texto(std::string& s) {
    s.resize(s.capacity());
    OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

// A password held for the length of one call. Not copyable or movable: it lives in one place
// and is wiped there, short-string buffer included.
class TextoSecreto {
public:
    explicit TextoSecreto(std::string_view v) : s_(v.data(), v.size()) {}
    // Takes the text over and wipes the caller's copy.
    explicit TextoSecreto(std::string& origen) : s_(origen.data(), origen.size()) { borrar_texto(origen); }
    ~TextoSecreto() {
        s_.resize(s_.capacity());
        OPENSSL_cleanse(s_.data(), s_.size());
    }
    TextoSecreto(const TextoSecreto&) = delete;
    TextoSecreto& operator=(const TextoSecreto&) = delete;

    std::string_view vista() const { return {s_.data(), s_.size()}; }

private:
    std::basic_string<char, std::char_traits<char>, AsignadorSecreto<char>> s_;
};

inline std::span<const std::uint8_t> como_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace corvan::sat
