// The body of an answer gathered in blocks of 1 MiB and joined once at the end into a text of
// exactly its size: a body of unknown length never grows by copies of itself, so it is never in
// memory twice over (a growing string would hold its old and its new buffer at once).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/crypto.h>

namespace corvan::red {

class CuerpoEnTrozos {
public:
    static constexpr std::size_t TROZO = std::size_t{1} << 20;

    // `secreto`: the body may hold a secret (a token), so every block is wiped before release.
    explicit CuerpoEnTrozos(bool secreto = false) : secreto_(secreto) {}
    CuerpoEnTrozos(const CuerpoEnTrozos&) = delete;
    CuerpoEnTrozos& operator=(const CuerpoEnTrozos&) = delete;
    ~CuerpoEnTrozos() {
        for (auto& t : trozos_) liberar(t);
    }

    std::size_t size() const { return total_; }
    bool empty() const { return total_ == 0; }

    // A stated length: one block of that size, so the joining costs nothing.
    void reservar(std::size_t n) {
        if (trozos_.empty()) {
            trozos_.emplace_back();
            trozos_.back().reserve(n);
        }
    }

    void agregar(std::string_view datos) {
        while (!datos.empty()) {
            if (trozos_.empty() || trozos_.back().size() == trozos_.back().capacity()) {
                trozos_.emplace_back();
                trozos_.back().reserve(TROZO);
            }
            std::string& t = trozos_.back();
            const std::size_t cabe = t.capacity() - t.size();
            const std::size_t n = datos.size() < cabe ? datos.size() : cabe;
            t.append(datos.substr(0, n));
            datos.remove_prefix(n);
            total_ += n;
        }
    }

    // The whole body; each block is released as soon as it is copied.
    std::string unir() && {
        if (trozos_.size() == 1) return std::move(trozos_.front());
        std::string out;
        out.reserve(total_);
        for (auto& t : trozos_) {
            out += t;
            liberar(t);
        }
        return out;
    }

private:
    void liberar(std::string& t) const {
        if (secreto_) OPENSSL_cleanse(t.data(), t.size());
        std::string().swap(t);
    }

    bool secreto_;
    std::vector<std::string> trozos_;
    std::size_t total_ = 0;
};

}  // namespace corvan::red
