/*
 * Builds the tables that pair a command name with the handler the bridge calls for it. File writes
 * run on the bridge's serial worker and updater work on the application's pool, while restart runs
 * on whichever thread calls it. The handlers keep references to the bridge, the path scope and the
 * updater, so those objects must outlive the tables.
 */
#include "shell/enchufes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "archivo_temporal.h"
#include "destino_escritura.h"
#include "shell/escritura.h"
#include "shell/minisign.h"

namespace corvan::shell {

namespace fs = std::filesystem;

namespace {

struct ArgsEscribir {
    std::string path;
    std::string data;
    static Res<ArgsEscribir> deserialize(const json& v) {
        ArgsEscribir a;
        const CampoLector campos[] = {campo_lector("path", a.path), campo_lector("data", a.data)};
        if (auto e = leer_registro(v, "WriteFileArgs", campos)) return fallo(*e);
        return a;
    }
};

struct ArgsDescarga {
    std::int64_t id = 0;
    std::int64_t canal = 0;
    static Res<ArgsDescarga> deserialize(const json& v) {
        ArgsDescarga a;
        const CampoLector campos[] = {campo_lector("id", a.id), campo_lector("canal", a.canal)};
        if (auto e = leer_registro(v, "DownloadArgs", campos)) return fallo(*e);
        // Both numbers are cast to unsigned later, so a negative one is refused here: -1 would
        // turn into 18446744073709551615.
        if (a.id < 0 || a.canal < 0) return fallo("`id` and `canal` are whole numbers from 0 up");
        return a;
    }
};

// Every descriptor but the standard three is closed by the exec, so the database, the display
// connection and the web processes' sockets do not leak into the new program.
void cerrar_al_ejecutar() {
#ifdef SYS_close_range
    // This sets the close-on-exec flag and closes nothing yet, so after a failed exec the
    // descriptors still work and the call can be answered. The loop below does the same where the
    // system call is missing or fails.
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
    if (DIR* d = ::opendir("/proc/self/fd")) {
        const int propio = ::dirfd(d);
        while (dirent* e = ::readdir(d)) {
            const int fd = std::atoi(e->d_name);
            // The entries "." and ".." read as 0 through atoi and drop out with the standard
            // three; the listing's own descriptor is skipped because closedir closes it.
            if (fd > 2 && fd != propio) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        ::closedir(d);
    }
}

// Why nothing may be written at `ruta`, in the plug-in's words.
std::string texto_rechazo_escritura(const std::string& ruta, const RechazoDestino& r) {
    const std::string que = "failed to open file at path: " + ruta;
    switch (r.motivo) {
        case RechazoDestino::Motivo::carpeta:
            return error_os(que, EISDIR);
        case RechazoDestino::Motivo::no_es_archivo:
            return que + ": not a regular file";
        case RechazoDestino::Motivo::sistema:
            return error_os(que, r.numero);
        default:
            // The page writes only texts this way (the DIOT's); its workbooks are written natively.
            return *texto_rechazo_destino(r, "el texto");
    }
}

// The file a write to `ruta` replaces (links followed), in its folder held open.
Res<DestinoEscritura> destino_de(const std::string& ruta) {
    auto d = resolver_destino(ruta);
    if (!d) return fallo(texto_rechazo_escritura(ruta, d.error()));
    return std::move(*d);
}

}  // namespace

std::string error_args_enchufe(const Llamada& l, const std::string& razon) {
    return "invalid args for command " + l.peticion.comando + ": " + razon;
}

Res<void> escribir_archivo(const AlcanceRutas& alcance, const std::string& ruta, std::string_view datos) {
    // The scope is asked first, so a refused path creates, removes and writes nothing.
    if (!alcance.permitido(fs::path(ruta))) return fallo("forbidden path: " + ruta);
    auto destino = destino_de(ruta);
    if (!destino) return fallo(destino.error());
    // As the workbooks are written: beside the file replaced, in its folder held open, put in its
    // place only when whole, with its mode; what an earlier write killed on its way left there
    // goes first.
    limpiar_restos(destino->carpeta.get());
    auto t = ArchivoTemporal::crear(destino->carpeta.get(), 0666, true);
    if (!t) return fallo(error_os("failed to open file at path: " + ruta, t.error()));
    if (!escribir_todo(t->fd(), datos)) return fallo(error_os("failed to write file at path: " + ruta, errno));
    // The target may change while the bytes are being written, so it is checked once more right
    // before the rename; a refusal here leaves the existing file as it was.
    if (auto r = recomprobar_destino(*destino); !r) return fallo(texto_rechazo_escritura(ruta, r.error()));
    if (auto r = t->reemplazar(destino->nombre); !r)
        return fallo(error_os("failed to write file at path: " + ruta, r.error()));
    return {};
}

ComandosEnchufe comandos_fs(Puente& puente, AlcanceRutas& alcance) {
    ComandosEnchufe c;
    c.emplace_back("write_file", [&puente, &alcance](Llamada&& l) {
        puente.serie().lanzar([&alcance, l = std::move(l)]() mutable {
            auto args = leer_args_enchufe<ArgsEscribir>(l);
            if (!args) return responder_error(l, args.error());
            // A relative path would depend on the process's working directory, so it is refused
            // before decoding.
            if (!fs::path(args->path).is_absolute())
                return responder_error(l, "forbidden path: " + args->path + " (the path must be absolute)");
            auto bytes = de_base64(args->data);
            if (!bytes) return responder_error(l, error_args_enchufe(l, "`data` is not Base64 text"));
            args->data.clear();
            auto r = escribir_archivo(alcance, args->path, *bytes);
            if (!r) return responder_error(l, r.error());
            responder(l, Res<Nada>(Nada{}));
        });
    });
    return c;
}

ComandosEnchufe comandos_proceso(fs::path ejecutable, std::vector<std::string> argumentos) {
    ComandosEnchufe c;
    c.emplace_back("restart", [ejecutable, argumentos](Llamada&& l) {
        // exec discards the stdio buffers with the old process image, so pending output has to go
        // out first.
        std::fflush(stdout);
        std::fflush(stderr);
        cerrar_al_ejecutar();
        std::vector<char*> argv;
        // The pointers borrow the strings captured by the handler, which stay alive through execv;
        // the null added after them ends the list.
        for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ejecutable.c_str(), argv.data());
        // Reached only when execv fails: on success the new program has taken over and this call
        // gets no answer.
        responder_error(l, error_os("failed to restart " + ejecutable.string(), errno));
    });
    return c;
}

ComandosEnchufe comandos_actualizador(Puente& puente, Actualizador& actualizador, EmisorEventos emitir) {
    ComandosEnchufe c;
    c.emplace_back("check", [&puente, &actualizador](Llamada&& l) {
        puente.app().pool().lanzar([&actualizador, l = std::move(l)]() mutable {
            responder(l, actualizador.comprobar());
        });
    });
    c.emplace_back("download_and_install", [&puente, &actualizador, emitir](Llamada&& l) {
        // Read before queueing, so bad arguments are answered without taking a pool thread.
        auto args = leer_args_enchufe<ArgsDescarga>(l);
        if (!args) return responder_error(l, args.error());
        puente.app().pool().lanzar([&actualizador, emitir, a = *args, l = std::move(l)]() mutable {
            const auto canal = static_cast<std::uint64_t>(a.canal);
            // The event callback holds `emitir` and `canal` by reference, so it may be used only
            // until this task ends.
            auto r = actualizador.descargar_e_instalar(static_cast<std::uint64_t>(a.id),
                                                       [&](std::string evento) { emitir(canal, std::move(evento)); });
            if (!r) return responder_error(l, r.error());
            responder(l, Res<Nada>(Nada{}));
        });
    });
    return c;
}

fs::path ruta_ejecutable() {
    std::error_code ec;
    // With the error_code overload a failed read does not throw and the caller gets an empty path.
    // Linux appends " (deleted)" to this link once the file is unlinked or replaced, so read it
    // before an update.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

}  // namespace corvan::shell
