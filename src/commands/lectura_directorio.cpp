#include "commands/lectura_directorio.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>

#include "texto/utf8.h"

namespace corvan {

namespace fs = std::filesystem;

namespace {

std::string descripcion_errno(int e) { return std::system_category().message(e); }

// The text after the last dot of a file name; a name whose only dot leads has none.
bool extension_xml(std::string_view nombre) {
    const auto p = nombre.rfind('.');
    if (p == std::string_view::npos || p == 0) return false;
    return nombre.substr(p + 1) == "xml";
}

struct CierreDir {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Files above this size are read one at a time: a reader's working memory follows its largest
// token, so several huge documents read at once would multiply the peak for no gain.
constexpr std::uint64_t GRANDE_PARA_PARALELO = 8u << 20;

std::uint64_t tamano(const std::string& ruta) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// The hand-over between the reading threads and the one that takes the documents in order.
class Turnos {
public:
    Turnos(const std::vector<std::string>& archivos, const LectorCfdi& leer)
        : archivos_(archivos), leer_(leer), leidos_(archivos.size()) {}

    // One reading thread: takes the next file in listing order, waits for room ahead of the
    // document awaited, reads it and leaves it in its place.
    void trabajar() {
        std::unique_lock l(m_);
        while (!parar_ && siguiente_ < archivos_.size()) {
            const std::size_t i = siguiente_++;
            l.unlock();
            const std::uint64_t tam = tamano(archivos_[i]);
            l.lock();
            // The document awaited is always read, so the hand-over never stalls.
            cv_.wait(l, [&] {
                return parar_ || i == entregado_ ||
                       (i < entregado_ + DOCUMENTOS_ADELANTE && adelante_ + tam <= BYTES_ADELANTE);
            });
            if (parar_) return;
            adelante_ += tam;
            l.unlock();
            CfdiLeido c = leer(archivos_[i], tam);
            l.lock();
            leidos_[i].emplace(std::move(c), tam);
            cv_.notify_all();
        }
    }

    // The outcome of file i (i = 0, 1, … in turn), once a reading thread has left it.
    CfdiLeido tomar(std::size_t i) {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return leidos_[i].has_value(); });
        CfdiLeido c = std::move(leidos_[i]->first);
        adelante_ -= leidos_[i]->second;
        leidos_[i].reset();
        entregado_ = i + 1;
        cv_.notify_all();
        return c;
    }

    void parar() {
        std::lock_guard l(m_);
        parar_ = true;
        cv_.notify_all();
    }

private:
    CfdiLeido leer(const std::string& ruta, std::uint64_t tam) {
        if (tam <= GRANDE_PARA_PARALELO) return leer_(ruta);
        std::lock_guard g(uno_grande_);
        return leer_(ruta);
    }

    const std::vector<std::string>& archivos_;
    const LectorCfdi& leer_;
    std::mutex m_;
    std::condition_variable cv_;
    std::size_t siguiente_ = 0;
    std::size_t entregado_ = 0;
    std::uint64_t adelante_ = 0;  // bytes of the files being read or waiting, by their size on disk
    bool parar_ = false;
    std::vector<std::optional<std::pair<CfdiLeido, std::uint64_t>>> leidos_;
    std::mutex uno_grande_;
};

}  // namespace

Res<std::vector<std::string>> listar_xml(const std::string& dir) {
    std::error_code ec;
    const auto estado = fs::status(dir, ec);
    if (ec || !fs::exists(estado)) return fallo("Directorio no encontrado: " + dir);
    std::unique_ptr<DIR, CierreDir> d(::opendir(dir.c_str()));
    if (!d) return fallo(descripcion_errno(errno));
    std::vector<std::string> archivos;
    const fs::path base(dir);
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d.get());
        if (!e) {
            if (errno != 0) return fallo(descripcion_errno(errno));
            break;
        }
        const std::string_view nombre(e->d_name);
        if (nombre == "." || nombre == ".." || !extension_xml(nombre)) continue;
        archivos.push_back((base / e->d_name).string());
    }
    return archivos;
}

void leer_en_orden(const std::vector<std::string>& archivos, const std::function<bool(std::size_t, CfdiLeido&&)>& tomar,
                   const LectorCfdi& leer) {
    // A folder of a month's CFDIs is thousands of small files, each read on its own: they are read
    // on several threads while this one takes them in listing order, so the outcome is the same as
    // reading them one after another.
    const std::size_t hilos =
        std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, (archivos.size() + 63) / 64});
    Turnos turnos(archivos, leer);
    std::vector<std::jthread> lectores;
    if (hilos > 1) {
        try {
            for (std::size_t h = 0; h < hilos; ++h) lectores.emplace_back([&] { turnos.trabajar(); });
        } catch (const std::system_error&) {
            // No thread to be had: what the threads started do not take, this one reads itself.
        }
    }
    for (std::size_t i = 0; i < archivos.size(); ++i) {
        CfdiLeido c = lectores.empty() ? leer(archivos[i]) : turnos.tomar(i);
        if (!tomar(i, std::move(c))) break;
    }
    turnos.parar();
}

std::string omision(const std::string& ruta, const std::string& razon) {
    // A file name is bytes; the message is text the page parses as JSON.
    std::string texto = utf8_para_mostrar(ruta) + ": " + razon;
    // One line per file, whatever the file's name or the document put in the text.
    std::string linea = texto;
    for (char& c : linea)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    std::fprintf(stderr, "[parsear_directorio] %s\n", linea.c_str());
    return texto;
}

}  // namespace corvan
