/*
 * Turns the answers of the three download steps into results or error texts, using the text
 * searches of respuesta_sat.h and keeping nothing between calls. A request that the SAT reports as
 * failed, rejected or expired during verification is still a successful return with its estado
 * set, while an unexpected code or an unreadable value is a failure. Callers therefore have to
 * check both. Failures worded here quote a shortened excerpt of the answer.
 */
#include "sat/respuestas_descarga.h"

#include <cstdio>
#include <optional>

#include "sat/base64_estricto.h"
#include "sat/fiel.h"
#include "sat/respuesta_sat.h"

namespace corvan::sat {

namespace {

// Codes not listed, including the "Desconocido" used when CodEstatus is missing, get the generic
// text.
std::string texto_estatus_solicitud(std::string_view cod) {
    if (cod == "5000") return "Solicitud recibida con éxito";
    if (cod == "5002") return "Límite de solicitudes diarias agotado para este RFC (máx. 20/día). Intenta mañana.";
    if (cod == "5003") return "Tope máximo de CFDIs por solicitud excedido. Reduce el rango de fechas.";
    if (cod == "5004") return "No se encontró información para los parámetros dados.";
    if (cod == "5005") return "Solicitud duplicada — ya existe una solicitud pendiente con estos parámetros.";
    return "Error desconocido del servicio SAT.";
}

constexpr const char* MENSAJE_ERROR_INTERNO =
    "El SAT reportó un error interno al procesar la solicitud. Intenta con un rango de fechas más corto (ej. 1 mes) "
    "o espera unos minutos antes de reintentar.";
constexpr const char* MENSAJE_RECHAZADA =
    "Solicitud rechazada por el SAT. Causas más comunes: (1) solicitud duplicada — ya existe una pendiente con los "
    "mismos parámetros, espera a que termine o usa 'Reanudar'; (2) límite diario agotado — el SAT permite máx. 20 "
    "solicitudes/día por RFC; (3) el rango de fechas excede lo permitido.";
constexpr const char* MENSAJE_EXPIRADA =
    "Solicitud expirada. El SAT solo conserva las solicitudes ~72 horas. Inicia una nueva descarga.";
constexpr const char* MENSAJE_5004 =
    "Solicitud expirada: el SAT solo conserva las solicitudes ~72 horas. Inicia una nueva descarga.";

// One line, written at once.
void diagnostico(const std::string& linea) {
    std::fwrite(linea.data(), 1, linea.size(), stderr);
    std::fflush(stderr);
}

// An answer with a value outside what the SAT writes: the attribute, the value as it came (cut
// short) and the excerpt of the answer every SAT error carries.
std::string respuesta_no_valida(std::string_view atributo, std::string_view valor, std::string_view motivo,
                                std::string_view r) {
    return "Respuesta del SAT no válida: " + std::string(atributo) + "=\"" + std::string(recortar_respuesta(valor, 40)) +
           "\" " + std::string(motivo) + " | Respuesta: " + std::string(recortar_respuesta(r, 500));
}

}  // namespace

Res<SolicitudResult> leer_respuesta_solicitud(std::string_view r) {
    // A missing id and an empty one are treated alike, and both end in the failure below.
    const std::string id = buscar_atributo(r, "IdSolicitud").value_or("");
    const std::string cod = buscar_atributo(r, "CodEstatus").value_or("Desconocido");
    std::string mensaje_sat;
    // Mensaje wins whenever the attribute is present, even if empty; faultstring is consulted only
    // when there is no such attribute.
    if (auto m = buscar_atributo(r, "Mensaje")) mensaje_sat = std::move(*m);
    else if (auto f = buscar_elemento(r, "faultstring")) mensaje_sat = std::string(*f);
    std::string mensaje = "[" + cod + "] " + texto_estatus_solicitud(cod);
    // The id alone decides success. The status code does not affect the outcome and travels in the
    // result for the caller to read.
    if (!id.empty()) return SolicitudResult{id, cod, std::move(mensaje)};
    return fallo(mensaje + " | SAT: " + mensaje_sat + " | Respuesta: " + std::string(recortar_respuesta(r, 800)));
}

std::optional<std::uint32_t> leer_numero_cfdis(std::string_view t) {
    // Only one plus is dropped, so "+" alone becomes empty and is refused next, and "++5" fails at
    // the digit check.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
        // Checking after every digit keeps n within 32 bits before the next multiplication, so the
        // 64-bit arithmetic cannot overflow however long the text is. 4294967295 passes and
        // 4294967296 is refused.
        if (n > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

Res<VerificacionResult> leer_respuesta_verificacion(std::string_view r, std::string_view id_solicitud) {
    const std::string cod = buscar_atributo(r, "CodEstatus").value_or("");
    const std::string mensaje_sat = buscar_atributo(r, "Mensaje").value_or("");
    // Kept as an optional because a missing state is accepted below, while one that is present but
    // empty is refused.
    const std::optional<std::string> estado_presente = buscar_atributo(r, "EstadoSolicitud");
    const std::string estado_sol = estado_presente.value_or("");
    VerificacionResult v;
    v.id_solicitud = std::string(id_solicitud);
    if (cod == "5000") {
        // A state or a count the SAT never writes means the answer cannot be trusted: taking it
        // as "in progress" or as zero CFDIs would hide that from the accountant.
        const auto numero_presente = buscar_atributo(r, "NumeroCFDIs");
        // Stays zero when the attribute is missing; a count that is present but unreadable is a
        // failure instead.
        std::uint32_t numero_cfdis = 0;
        if (numero_presente) {
            const auto n = leer_numero_cfdis(*numero_presente);
            if (!n) return fallo(respuesta_no_valida("NumeroCFDIs", *numero_presente, "no es un número de CFDIs", r));
            numero_cfdis = *n;
        }
        // These defaults stand when no state was sent; the switch below overrides them.
        v.estado = "EnProceso";
        v.mensaje = mensaje_sat;
        if (estado_presente) {
            const std::string_view e = *estado_presente;
            // The length is tested first, so an empty value is never indexed and "10" is refused
            // instead of being read as state 1.
            if (e.size() != 1 || e[0] < '1' || e[0] > '6')
                return fallo(respuesta_no_valida("EstadoSolicitud", e, "no es un estado de solicitud conocido", r));
            switch (e[0]) {
                case '1': v.estado = "Aceptada"; break;
                case '2': v.estado = "EnProceso"; break;
                case '3': v.estado = "Terminada"; break;
                // States 4, 5 and 6 replace the SAT's own message with a fixed explanation; 1, 2
                // and 3 keep it. Both 4 and 6 give "Error", so only cod_estado_sol and the message
                // tell them apart.
                case '4': v.estado = "Error"; v.mensaje = MENSAJE_ERROR_INTERNO; break;
                case '5': v.estado = "Rechazada"; v.mensaje = MENSAJE_RECHAZADA; break;
                case '6': v.estado = "Error"; v.mensaje = MENSAJE_EXPIRADA; break;
            }
        }
        constexpr std::string_view ABRE = "<IdsPaquetes>", CIERRA = "</IdsPaquetes>";
        // Each IdsPaquetes element holds one package id, so the search resumes after every closing
        // tag; two elements give two entries in paquetes. An opening tag with no closing tag ends
        // the loop and keeps the ids already found.
        for (std::size_t pos = 0;;) {
            const std::size_t a = r.find(ABRE, pos);
            if (a == std::string_view::npos) break;
            const std::size_t c = r.find(CIERRA, a + ABRE.size());
            if (c == std::string_view::npos) break;
            v.paquetes.emplace_back(recortar_espacios(r.substr(a + ABRE.size(), c - a - ABRE.size())));
            pos = c + CIERRA.size();
        }
        v.numero_cfdis = numero_cfdis;
        // Counted from the ids actually collected, not taken from an attribute of the answer, so
        // it matches paquetes.
        v.total_paquetes = static_cast<std::uint32_t>(v.paquetes.size());
        v.cod_estado_sol = estado_sol;
        v.sat_raw = std::string(recortar_respuesta(r, 600));
        diagnostico("[verificacion] id=" + v.id_solicitud + " estado=" + v.estado + " cod=" + estado_sol +
                    " msg=" + v.mensaje + " num_cfdis=" + std::to_string(v.numero_cfdis) +
                    " paquetes=" + std::to_string(v.total_paquetes) + " | raw=" + v.sat_raw + "\n");
        return v;
    }
    const std::string fault(buscar_elemento(r, "faultstring").value_or(""));
    // This code is a final outcome for the request, so it is returned as a result in state "Error"
    // and not as a failure. The counts and the package list are left as VerificacionResult
    // initialises them.
    if (cod == "5004") {
        diagnostico("[verificacion] 5004 definitivo — solicitud expirada o inexistente. id=" + v.id_solicitud + "\n");
        v.estado = "Error";
        v.cod_estado_sol = "5004";
        v.mensaje = MENSAJE_5004;
        v.sat_raw = std::string(recortar_respuesta(r, 400));
        return v;
    }
    // Mensaje and the fault text each bring their own trailing space, so leaving either out does
    // not leave a double gap before the excerpt.
    return fallo("Error del servicio SAT (CodEstatus=" + cod + "): " + (mensaje_sat.empty() ? "" : mensaje_sat + " ") +
                 (fault.empty() ? "" : "Fault: " + fault + " ") + "| Respuesta: " +
                 std::string(recortar_respuesta(r, 500)));
}

Res<std::string> leer_respuesta_paquete(std::string respuesta) {
    // This view covers the parameter's own buffer, which the decoding below overwrites. Anything
    // needed from the answer, error excerpts included, has to be read before that step.
    const std::string_view r(respuesta);
    const std::string cod = buscar_atributo(r, "CodEstatus").value_or("");
    // A missing CodEstatus reads as empty and so fails here too.
    if (cod != "5000") {
        const std::string mensaje = buscar_atributo(r, "Mensaje").value_or("");
        return fallo("Error al descargar paquete: " + cod + " - " + mensaje + " | Respuesta SAT: " +
                     std::string(recortar_respuesta(r, 500)));
    }
    const auto paquete = buscar_elemento(r, "Paquete");
    // The trimmed text still points into respuesta, so its distance from the start is the offset
    // the in-place decoder needs. An absent element gives a view with no data pointer; the empty
    // check that follows must come before that subtraction.
    const std::string_view texto = paquete ? recortar_espacios(*paquete) : std::string_view();
    if (texto.empty())
        return fallo("No se encontró el paquete ZIP en la respuesta del SAT. Respuesta: " +
                     std::string(recortar_respuesta(r, 500)));
    // The archive takes the answer's place: a package is never in memory twice.
    if (auto d = decodificar_base64_en_sitio(respuesta, static_cast<std::size_t>(texto.data() - r.data()), texto.size()); !d)
        return fallo(d.error());
    // By now the string holds the decoded archive, not XML.
    return respuesta;
}

}  // namespace corvan::sat
