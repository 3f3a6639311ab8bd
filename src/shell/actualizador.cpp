/*
 * Finds, downloads and installs a newer version of the program. crear checks the configuration and
 * fixes the key, the running version and the form of installation; comprobar then asks the
 * endpoints in turn, has leer_manifiesto judge the answer and stores an accepted offer under a new
 * id. descargar_e_instalar needs that id, so a check has to come first; it fetches the artifact
 * into memory, verifies it and hands it to the package installer or to instalar_ejecutable. m_
 * guards the stored offers and the id counter, while instalando_ is held for a whole download and
 * installation.
 */
#include "shell/actualizador.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "red/interruptores_prueba.h"
#include "shell/artefacto.h"
#include "shell/escritura.h"
#include "shell/http.h"
#include "shell/progreso.h"

namespace corvan::shell {

namespace fs = std::filesystem;

namespace {

// Both limits are in bytes and go to http_get as limite_bytes: 1 << 20 is 1,048,576 (1 MiB) and
// 512 << 20 is 536,870,912 (512 MiB).
constexpr std::size_t LIMITE_MANIFIESTO = 1 << 20;
constexpr std::size_t LIMITE_ARTEFACTO = std::size_t{512} << 20;

struct ArtefactoManifiesto {
    std::string url;
    std::string signature;
    static Res<ArtefactoManifiesto> deserialize(const json& v) {
        ArtefactoManifiesto a;
        const CampoLector campos[] = {campo_lector("url", a.url), campo_lector("signature", a.signature)};
        if (auto e = leer_registro(v, "Artefacto", campos)) return fallo(*e);
        return a;
    }
};

// Holds only the fields common to all platforms; leer_manifiesto looks up "platforms" in the raw
// JSON, and only once the version proves newer.
struct Manifiesto {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    static Res<Manifiesto> deserialize(const json& v) {
        Manifiesto m;
        const CampoLector campos[] = {campo_lector("version", m.version), campo_lector("notes", m.notes),
                                      campo_lector("pub_date", m.pub_date)};
        if (auto e = leer_registro(v, "Manifiesto", campos)) return fallo(*e);
        return m;
    }
};

}  // namespace

void DescripcionActualizacion::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "id", id);
    campo(w, "version", version);
    campo(w, "currentVersion", version_actual);
    campo(w, "body", notas);
    campo(w, "date", fecha);
    w.cerrar_objeto();
}

std::string_view plataforma_actual() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#else
    return "linux-unknown";
#endif
}

// An empty optional means there is nothing newer, while an error means the manifest cannot be
// used.
Res<std::optional<Oferta>> leer_manifiesto(std::string_view texto, const Version& actual, std::string_view plataforma) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // line turns into an error.
    const json v = json::parse(texto, nullptr, false);
    if (v.is_discarded()) return fallo("invalid update manifest: not JSON");
    Manifiesto m;
    if (auto e = leer_valor(v, m)) return fallo("invalid update manifest: " + *e);
    const auto ofrecida = leer_version(m.version);
    if (!ofrecida) return fallo("invalid update manifest: `" + m.version + "` is not a semantic version");
    // Only a strictly greater version counts: with 1.4.0 running, both 1.4.0 and 1.3.9 give an
    // empty optional. This comes before the platform lookup, so an up-to-date program gets no
    // error from a manifest that lacks its platform.
    if (comparar(*ofrecida, actual) != std::strong_ordering::greater) return std::optional<Oferta>();

    const auto plataformas = v.find("platforms");
    if (plataformas == v.end() || !plataformas->is_object())
        return fallo("invalid update manifest: missing field `platforms`");
    const auto entrada = plataformas->find(plataforma);
    if (entrada == plataformas->end())
        return fallo("the update manifest offers no artifact for " + std::string(plataforma));
    ArtefactoManifiesto a;
    if (auto e = leer_valor(*entrada, a)) return fallo("invalid update manifest: " + *e);
    if (!a.url.starts_with("https://")) return fallo("invalid update manifest: the artifact URL is not HTTPS");
    return std::optional<Oferta>(Oferta{m.version, m.notes, m.pub_date, a.url, a.signature});
}

// Writes a temporary file beside the target and renames it over the old one, so the path holds
// either the old program or the complete new one, and a running process keeps its old file.
Res<void> instalar_ejecutable(const fs::path& destino, std::string_view datos) {
    const std::string que = "cannot replace the executable " + destino.string();
    struct stat st{};
    mode_t modo = 0755;
    if (::stat(destino.c_str(), &st) == 0) modo = st.st_mode & 07777;
    // It must be in the target's own directory because rename cannot cross file systems.
    std::string plantilla = (destino.parent_path() / (".corvan-nuevo-XXXXXX")).string();
    const int fd = ::mkostemp(plantilla.data(), O_CLOEXEC);
    if (fd < 0) return fallo(error_os(que, errno));
    // The error number arrives by value, read before close and unlink can overwrite errno.
    auto abandonar = [&](int err) {
        ::close(fd);
        ::unlink(plantilla.c_str());
        return fallo(error_os(que, err));
    };
    if (!escribir_todo(fd, datos)) return abandonar(errno);
    // mkostemp creates the file with mode 0600, so without this the new program would not be
    // executable.
    if (::fchmod(fd, modo) != 0) return abandonar(errno);
    // The contents must reach the disk before the rename, or a power cut could leave the final
    // name on an incomplete file.
    if (::fsync(fd) != 0) return abandonar(errno);
    // After a failed close the descriptor must not be closed again, so this path does its own
    // clean-up instead of calling abandonar.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(plantilla.c_str());
        return fallo(error_os(que, err));
    }
    if (::rename(plantilla.c_str(), destino.c_str()) != 0) {
        const int err = errno;
        ::unlink(plantilla.c_str());
        return fallo(error_os(que, err));
    }
    // The rename itself must survive a power cut.
    if (const int dir = ::open(destino.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

Res<std::unique_ptr<Actualizador>> Actualizador::crear(const ConfigActualizador& config, std::string_view version_actual,
                                                      fs::path ejecutable) {
    std::unique_ptr<Actualizador> a(new Actualizador());
    if (config.endpoints.empty()) return fallo("the updater has no endpoint");
    for (const auto& e : config.endpoints)
        if (!e.starts_with("https://")) return fallo("the updater's endpoint " + e + " is not HTTPS");
    a->endpoints_ = config.endpoints;
    std::string clave = config.pubkey;
    if (const char* prueba = red::interruptor_prueba(red::Interruptor::clave_actualizacion)) clave = prueba;
    auto c = leer_clave_publica(clave);
    if (!c) return fallo("the updater's public key is not usable: " + c.error());
    a->clave_ = *c;
    const auto v = leer_version(version_actual);
    if (!v) return fallo("the application's version " + std::string(version_actual) + " is not a semantic version");
    a->actual_ = *v;
    a->version_actual_ = version_actual;
    // The form has to be worked out before the next line moves the path away.
    a->forma_ = forma_instalacion(ejecutable, dir_dpkg());
    a->ejecutable_ = std::move(ejecutable);
    const char* pkexec = red::interruptor_prueba(red::Interruptor::pkexec);
    a->pkexec_ = pkexec ? pkexec : std::string(RUTA_PKEXEC);
    return a;
}

// A failed request or an unexpected status moves on to the next endpoint, and the last such error
// is returned if none answers. A 204, or a 200 whether its manifest is good or bad, ends the
// search.
Res<std::optional<DescripcionActualizacion>> Actualizador::comprobar() {
    std::string ultimo_error;
    for (const auto& endpoint : endpoints_) {
        PeticionHttp p{.url = endpoint, .tiempo_total_s = 30, .limite_bytes = LIMITE_MANIFIESTO};
        auto r = http_get(p);
        if (!r) {
            ultimo_error = r.error();
            continue;
        }
        if (r->estado == 204) return std::optional<DescripcionActualizacion>();
        if (r->estado != 200) {
            ultimo_error = "the update server answered " + endpoint + " with HTTP status " + std::to_string(r->estado);
            continue;
        }
        auto oferta = leer_manifiesto(r->cuerpo, actual_, clave_plataforma(plataforma_actual(), forma_));
        if (!oferta) return fallo(oferta.error());
        if (!*oferta) return std::optional<DescripcionActualizacion>();
        std::lock_guard l(m_);
        const std::uint64_t id = siguiente_id_++;
        // The description copies its fields from the offer before the next line moves the offer
        // into the map.
        DescripcionActualizacion d{id, (*oferta)->version, version_actual_, (*oferta)->notas, (*oferta)->fecha};
        ofertas_.emplace(id, std::move(**oferta));
        return std::optional<DescripcionActualizacion>(std::move(d));
    }
    return fallo(ultimo_error);
}

Res<void> Actualizador::descargar_e_instalar(std::uint64_t id, const std::function<void(std::string)>& emitir) {
    Oferta oferta;
    {
        std::lock_guard l(m_);
        auto it = ofertas_.find(id);
        if (it == ofertas_.end()) return fallo("no update with id " + std::to_string(id) + ": check for updates first");
        // Copying the offer lets m_ go before the download, so comprobar is not blocked meanwhile.
        // The entry stays in the map, so the same id can be used again after a failure.
        oferta = it->second;
    }
    std::lock_guard una_a_la_vez(instalando_);

    bool iniciado = false;
    // Emits Started at most once, whichever caller gets here first; contentLength is left out when
    // the total is unknown.
    auto iniciar = [&](std::optional<std::uint64_t> total) {
        if (iniciado) return;
        iniciado = true;
        EscritorJson w;
        w.abrir_objeto();
        campo(w, "event", "Started");
        w.clave("data");
        w.abrir_objeto();
        if (total) campo(w, "contentLength", *total);
        w.cerrar_objeto();
        w.cerrar_objeto();
        emitir(std::move(w).str());
    };
    auto progreso = [&](std::uint64_t n) {
        emitir("{\"event\":\"Progress\",\"data\":{\"chunkLength\":" + std::to_string(n) + "}}");
    };
    AgrupadorProgreso agrupador;
    PeticionHttp p{.url = oferta.url, .limite_bytes = LIMITE_ARTEFACTO};
    p.al_recibir = [&](std::string_view pieza, std::optional<std::uint64_t> total) {
        iniciar(total);
        // Not every piece produces a Progress event: one goes out only when agregar returns a
        // count, and resto is asked for what remains after the download.
        if (auto n = agrupador.agregar(pieza.size(), AgrupadorProgreso::Reloj::now())) progreso(*n);
    };
    auto r = http_get(p);
    if (!r) return fallo(r.error());
    if (r->estado != 200)
        return fallo("the update server answered " + oferta.url + " with HTTP status " + std::to_string(r->estado));
    // Covers a download that delivered no pieces, such as an empty body: Started still goes out,
    // with contentLength 0, ahead of Finished.
    iniciar(std::optional<std::uint64_t>(r->cuerpo.size()));
    if (auto n = agrupador.resto()) progreso(*n);
    // Finished refers to the download alone; verification and installation come later and report
    // through the return value.
    emitir("{\"event\":\"Finished\"}");

    // The signature is checked over the whole body before anything is installed, and the comment
    // it yields is what comprobar_artefacto compares with the offered version and the form of
    // installation.
    const auto comentario = verificar_firma(clave_, r->cuerpo, oferta.firma);
    if (!comentario) return fallo(comentario.error());
    if (auto a = comprobar_artefacto(*comentario, r->cuerpo, oferta.version, forma_); !a) return a;
    if (forma_ == FormaInstalacion::paquete) return instalar_paquete(r->cuerpo, oferta.version, pkexec_);
    return instalar_ejecutable(ejecutable_, r->cuerpo);
}

}  // namespace corvan::shell
