#include "cfdi/leer_cfdi_archivo.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "cfdi/leer_cfdi_xml.h"
#include "sat/archivo.h"
#include "texto/utf8.h"

namespace corvan {

namespace {

constexpr const char* TEXTO_DEMASIADO_GRANDE = "file too large (the limit is 256 MiB)";
constexpr const char* TEXTO_NO_UTF8 = "stream did not contain valid UTF-8";
constexpr const char* TEXTO_VACIO = "archivo vacío";

std::string descripcion_errno(int e) { return std::system_category().message(e); }

// The length a lead byte announces; 1 for anything that cannot lead (the check then fails).
std::size_t largo_anunciado(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// Bytes of a file that is being read, checked as they pass.
class FuenteArchivo : public xml::FuenteXml {
public:
    explicit FuenteArchivo(int fd) : fd_(fd) {}

    std::size_t leer(char* destino, std::size_t n) override {
        if (fallo_) return 0;
        for (;;) {
            const ssize_t k = ::read(fd_, destino, n);
            if (k < 0) {
                if (errno == EINTR) continue;
                fallo_ = descripcion_errno(errno);
                return 0;
            }
            if (k == 0) {
                if (!validador_.terminar()) fallo_ = TEXTO_NO_UTF8;
                return 0;
            }
            leidos_ += static_cast<std::uint64_t>(k);
            if (leidos_ > LIMITE_ARCHIVO_CFDI) {
                fallo_ = TEXTO_DEMASIADO_GRANDE;
                return 0;
            }
            if (!validador_.agregar(std::string_view(destino, static_cast<std::size_t>(k)))) {
                fallo_ = TEXTO_NO_UTF8;
                return 0;
            }
            return static_cast<std::size_t>(k);
        }
    }

    // Reads what is left, so a fault further on in the file is still found.
    void agotar() {
        char resto[65536];
        while (leer(resto, sizeof resto) > 0) {
        }
    }

    const std::optional<std::string>& fallo() const { return fallo_; }
    std::uint64_t leidos() const { return leidos_; }

private:
    int fd_;
    ValidadorUtf8 validador_;
    std::uint64_t leidos_ = 0;
    std::optional<std::string> fallo_;
};

}  // namespace

bool ValidadorUtf8::agregar(std::string_view p) {
    if (pendiente_ > 0) {
        // Completes the character cut at the end of the previous piece.
        const std::size_t quiere = largo_anunciado(static_cast<unsigned char>(guardado_[0]));
        while (pendiente_ < quiere && !p.empty()) {
            guardado_[pendiente_++] = p.front();
            p.remove_prefix(1);
        }
        if (pendiente_ < quiere) return true;
        if (!es_utf8_valido(std::string_view(guardado_, pendiente_))) return false;
        pendiente_ = 0;
    }
    // A character cut at the end waits for the next piece.
    std::size_t corte = p.size();
    for (std::size_t atras = 1; atras <= 3 && atras <= p.size(); ++atras) {
        const auto c = static_cast<unsigned char>(p[p.size() - atras]);
        if (c < 0x80) break;
        if (c >= 0xC0) {
            if (largo_anunciado(c) > atras) corte = p.size() - atras;
            break;
        }
    }
    if (!es_utf8_valido(p.substr(0, corte))) return false;
    pendiente_ = p.size() - corte;
    std::copy(p.begin() + static_cast<std::ptrdiff_t>(corte), p.end(), guardado_);
    return true;
}

std::expected<Cfdi, FalloCfdiArchivo> leer_cfdi_archivo(const std::string& ruta) {
    auto fd = sat::abrir_para_leer(ruta);
    // A folder passes the opening and fails on the first read with the system's own text.
    if (!fd)
        return std::unexpected(
            FalloCfdiArchivo{true, fd.error() == 0 ? sat::TEXTO_NO_ES_ARCHIVO : descripcion_errno(fd.error())});
    struct stat st {};
    std::size_t bloque = 65536;
    if (::fstat(fd->get(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (static_cast<std::uint64_t>(st.st_size) > LIMITE_ARCHIVO_CFDI)
            return std::unexpected(FalloCfdiArchivo{true, TEXTO_DEMASIADO_GRANDE});
        // A usual CFDI fits in one block with a byte to spare, so one read reaches its end.
        bloque = std::clamp<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 4096, 65536);
    }
    FuenteArchivo fuente(fd->get());
    auto c = leer_cfdi_xml(fuente, bloque);
    if (!c) fuente.agotar();
    if (fuente.fallo()) return std::unexpected(FalloCfdiArchivo{true, *fuente.fallo()});
    // Not a document without a UUID: there is no document at all (a download cut short, a file
    // created and never written), and the reason should say so.
    if (!c && fuente.leidos() == 0) return std::unexpected(FalloCfdiArchivo{true, TEXTO_VACIO});
    if (!c) return std::unexpected(FalloCfdiArchivo{false, std::move(c.error())});
    return std::move(*c);
}

}  // namespace corvan
