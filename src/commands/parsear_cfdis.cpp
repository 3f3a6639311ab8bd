// CFDI files and folders: one file as UTF-8 text, one CFDI read from its file, a folder's CFDIs
// as records or as the JSON list the page is answered with.
#include "commands/cfdi_db.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cfdi/leer_cfdi_archivo.h"
#include "commands/comandos.h"
#include "commands/lectura_directorio.h"
#include "texto/utf8.h"

namespace corvan {

namespace {

std::string descripcion_errno(int e) { return std::system_category().message(e); }

// The largest CFDI file read. Real ones stay far below (a global invoice with thousands of items
// is a few megabytes); the limit keeps a stray huge file from taking the machine's memory.
constexpr std::size_t LIMITE_ARCHIVO = std::size_t{256} << 20;
constexpr const char* TEXTO_DEMASIADO_GRANDE = "file too large (the limit is 256 MiB)";

}  // namespace

Res<void> leer_texto_utf8(const std::string& ruta, std::string& buf) {
    // Non-blocking, so a FIFO that someone named *.xml cannot stall an import; regular files
    // read the same either way.
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fallo(descripcion_errno(errno));
    struct Cierre {
        int fd;
        ~Cierre() { ::close(fd); }
    } cierre{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fallo(descripcion_errno(errno));
    // A folder is read like a file and fails with the system's own text; devices and pipes have no
    // end to read to.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return fallo("not a regular file");
    const std::size_t esperado = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    if (esperado > LIMITE_ARCHIVO) return fallo(TEXTO_DEMASIADO_GRANDE);
    buf.resize(esperado + 1);  // one byte more to see the end without a second system call
    std::size_t leido = 0;
    for (;;) {
        if (leido == buf.size()) {
            if (buf.size() > LIMITE_ARCHIVO) return fallo(TEXTO_DEMASIADO_GRANDE);
            buf.resize(buf.size() * 2 + 4096);
        }
        const ssize_t n = ::read(fd, buf.data() + leido, buf.size() - leido);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            buf.clear();
            return fallo(descripcion_errno(e));
        }
        if (n == 0) break;
        leido += static_cast<std::size_t>(n);
    }
    buf.resize(leido);
    if (leido > LIMITE_ARCHIVO) return fallo(TEXTO_DEMASIADO_GRANDE);
    if (!es_utf8_valido(buf)) {
        buf.clear();
        return fallo("stream did not contain valid UTF-8");
    }
    return {};
}

Res<Cfdi> parsear_xml(const std::string& ruta) {
    auto c = leer_cfdi_archivo(ruta);
    if (!c) return fallo(c.error().al_leer ? "No se pudo leer " + ruta + ": " + c.error().texto : c.error().texto);
    return std::move(*c);
}

Res<std::vector<Cfdi>> parsear_directorio(const std::string& dir, std::vector<std::string>* omitidos,
                                          std::vector<std::string>* rutas) {
    auto archivos = listar_xml(dir);
    if (!archivos) return fallo(archivos.error());
    std::vector<Cfdi> cfdis;
    leer_en_orden(*archivos, [&](std::size_t i, CfdiLeido&& c) {
        if (!c) {
            std::string texto = omision((*archivos)[i], c.error().texto);
            if (omitidos) omitidos->push_back(std::move(texto));
            return true;
        }
        c->estatus = "Vigente";
        cfdis.push_back(std::move(*c));
        if (rutas) rutas->push_back(std::move((*archivos)[i]));
        return true;
    });
    return cfdis;
}

Res<TextoJson> parsear_directorio_json(const std::string& dir, bool con_omitidos) {
    auto archivos = listar_xml(dir);
    if (!archivos) return fallo(archivos.error());
    // Each record becomes its text as soon as its turn comes and is dropped; the texts are joined
    // into a reply allocated once, each released as it is copied. The folder's documents are so
    // never held twice over, as records and as text.
    std::vector<std::string> partes;
    EscritorJson omitidos;
    omitidos.abrir_lista();
    leer_en_orden(*archivos, [&](std::size_t i, CfdiLeido&& c) {
        if (!c) {
            const std::string& ruta = (*archivos)[i];
            omision(ruta, c.error().texto);
            // Named as the folder holds it, as a package names the entries it could not write.
            if (con_omitidos)
                omitidos.texto("\"" + utf8_para_mostrar(ruta.substr(ruta.rfind('/') + 1)) + "\": " + c.error().texto);
            return true;
        }
        c->estatus = "Vigente";
        // Room for about the file's size: a record's text seldom passes its document's, so a huge
        // one is not grown by copies of itself (one that does pass it grows as usual).
        struct stat st {};
        const std::size_t tam = ::stat((*archivos)[i].c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
        EscritorJson w(std::max<std::size_t>(2048, tam + 4096));
        escribir(w, *c);
        partes.push_back(std::move(w).str());
        return true;
    });
    // With the files left out, the list is the `cfdis` member of {"cfdis":[...],"omitidos":[...]}.
    omitidos.cerrar_lista();
    const std::string antes = con_omitidos ? "{\"cfdis\":[" : "[";
    const std::string despues = con_omitidos ? "],\"omitidos\":" + omitidos.str() + "}" : "]";
    std::size_t total = antes.size() + despues.size() + (partes.empty() ? 0 : partes.size() - 1);
    for (const auto& t : partes) total += t.size();
    TextoJson out;
    // Filled from its end: the texts written last lie at the top of the heap, so each one released
    // goes back to the system at once instead of leaving a hole below the ones still held.
    // The size asked for, not the one handed in: GCC 12's library hands in the grown capacity
    // instead when a string first outgrows its inline buffer with fewer than 30 bytes (an empty
    // list with its files left out), and the text would start with that many stray bytes.
    out.texto.resize_and_overwrite(total, [&](char* b, std::size_t) {
        std::size_t fin = total - despues.size();
        std::copy(despues.begin(), despues.end(), b + fin);
        for (std::size_t k = partes.size(); k-- > 0;) {
            fin -= partes[k].size();
            std::copy(partes[k].begin(), partes[k].end(), b + fin);
            std::string().swap(partes[k]);
            if (k > 0) b[--fin] = ',';
        }
        std::copy(antes.begin(), antes.end(), b + fin - antes.size());
        return total;
    });
    return out;
}

// ---------------------------------------------------------------------------------------------
// Wrappers

namespace comandos {

void parsear_xml(Llamada& l) {
    CORVAN_LEER(ruta, leer_arg_ruta(l.peticion, "xmlPath"));
    responder(l, ::corvan::parsear_xml(ruta));
}

void parsear_directorio(Llamada& l) {
    CORVAN_LEER(dir, leer_arg_ruta(l.peticion, "dirPath"));
    CORVAN_LEER(con_omitidos, leer_arg_opcional<bool>(l.peticion, "conOmitidos"));
    responder(l, parsear_directorio_json(dir, con_omitidos.value_or(false)));
}

}  // namespace comandos

}  // namespace corvan
