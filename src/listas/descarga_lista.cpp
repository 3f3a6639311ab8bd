/*
 * Downloads a list and turns the answer into its text or an error message. descargar_texto_lista
 * settles how the transfer ended before it looks at the body. texto_de_respuesta then judges the
 * body by its first characters: a web page is refused, a ZIP archive is searched for its list, and
 * anything else is decoded directly.
 */
#include "listas/descarga_lista.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "listas/codificacion.h"
#include "listas/lector_lista.h"
#include "listas/obtener_https.h"
#include "sat/transporte.h"
#include "sat/zip.h"
#include "texto/windows_1252.h"

namespace corvan::listas {

namespace {

constexpr std::string_view TEXTO_PAGINA_WEB =
    "El SAT devolvió una página web en lugar del archivo CSV. La URL puede haber cambiado o el servidor no "
    "está disponible. Usa 'CSV local' para importar el archivo manualmente.";

bool es_continuacion(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// At most `n` bytes of `s`, cut back to the start of a character.
std::string_view inicio_de(std::string_view s, std::size_t n) {
    // Past this test s[n] exists. If it continues a character, the cut moves back: "añ" cut to 2
    // bytes gives "a", since ñ takes bytes 1 and 2.
    if (s.size() <= n) return s;
    while (n > 0 && es_continuacion(s[n])) --n;
    return s.substr(0, n);
}

// The start of the body as text, for the web-page test.
std::string vista_previa(std::string_view cuerpo) {
    std::size_t n = cuerpo.size() < 200 ? cuerpo.size() : 200;
    // A character split by the cut would leave broken UTF-8 at the end, and the preview could then
    // be decoded as windows-1252.
    if (n < cuerpo.size())
        while (n > 0 && es_continuacion(cuerpo[n])) --n;
    std::string previa = texto_utf8_o_windows_1252(std::string(cuerpo.substr(0, n)));
    // recortar does not count the byte order mark as white space, so left in place it would hide
    // the '<' of a web page.
    std::string_view v(previa);
    while (v.starts_with("\xEF\xBB\xBF")) v.remove_prefix(3);
    return std::string(recortar(v));
}

Res<std::string> texto_de_zip(std::string_view cuerpo) {
    auto zip = sat::ArchivoZip::abrir(cuerpo);
    if (!zip) return fallo(zip.error());
    for (std::size_t i = 0; i < zip->size(); ++i) {
        const std::string& nombre = zip->entradas()[i].nombre;
        // Entries passed over by their name are never opened, so their method or damage cannot
        // stop the list; the one read fails on either.
        if (!nombre.ends_with(".csv") && !nombre.ends_with(".txt")) continue;
        // The first entry with a fitting name decides the result: if it cannot be read or decoded,
        // later ones are not tried.
        auto datos = zip->leer(i);
        if (!datos) return fallo(datos.error());
        return texto_de_lista(std::move(*datos));
    }
    return fallo("No se encontró un CSV dentro del ZIP del SAT");
}

}  // namespace

Res<std::string> texto_de_respuesta(std::string cuerpo) {
    const std::string previa = vista_previa(cuerpo);
    if (!previa.empty() && previa.front() == '<')
        return fallo(std::string(TEXTO_PAGINA_WEB) + "\nPrimeras letras recibidas: " +
                     std::string(inicio_de(previa, 80)));
    if (cuerpo.size() >= 2 && cuerpo.starts_with("PK")) return texto_de_zip(cuerpo);
    return texto_de_lista(std::move(cuerpo));
}

std::uint64_t limite_lista() {
    if (const char* v = std::getenv("CORVAN_PRUEBA_LIMITE_LISTA")) {
        std::uint64_t n = 0;
        const std::string_view t(v);
        // The whole value must be a number: "1000" lowers the limit, while "1000x", an empty value
        // or one too large for 64 bits leaves it as it is.
        const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        // Only ever lowered, never raised.
        if (ec == std::errc() && p == t.data() + t.size() && n < LIMITE_LISTA) return n;
    }
    return LIMITE_LISTA;
}

std::string texto_lista_excede(std::uint64_t limite) {
    return "El SAT respondió con un archivo de más de " + std::to_string(limite) + " bytes";
}

Res<std::string> descargar_texto_lista(const std::string& url, std::uint64_t limite) {
    auto r = obtener_https(url, AGENTE_LISTAS, std::chrono::seconds(120), limite);
    if (!r) return fallo(r.error());
    if (r->excedido) return fallo(texto_lista_excede(limite));
    if (r->estado == 0) return fallo("Error al conectar con el SAT: " + r->error.value_or("sin respuesta"));
    // Tested before the transfer's own error, so an HTTP failure is reported by its status even
    // when both are present.
    if (r->estado < 200 || r->estado > 299)
        return fallo("El SAT respondió con error: HTTP " + sat::estado_http_con_frase(static_cast<int>(r->estado)));
    // With a 2xx status the body may still have been cut short, and a partial list must not pass
    // for a whole one.
    if (r->error) return fallo(*r->error);
    return texto_de_respuesta(std::move(r->cuerpo));
}

}  // namespace corvan::listas
