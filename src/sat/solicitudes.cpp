/*
 * Builds the signed SOAP envelopes that request a download, check on it and fetch a package. Each
 * builder prepares an escaped attribute list and hands it to one shared routine, which writes the
 * request twice: once as standalone text to sign, and once inside the envelope with the signature
 * added. The two copies must agree, or the signature would not match what is sent. A signing error
 * goes back to the caller and no envelope is produced.
 */
#include "sat/solicitudes.h"

#include <algorithm>

#include "sat/firma.h"

namespace corvan::sat {

namespace {

// Declares the des prefix on the Envelope, so the operation element inside can use it without
// declaring it again.
std::string abrir_sobre() {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
                    "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:des=\"";
    s += NS_DESCARGA;
    s += "\" xmlns:xd=\"http://www.w3.org/2000/09/xmldsig#\"><s:Header/><s:Body>";
    return s;
}
constexpr std::string_view CERRAR_SOBRE = "</s:Body></s:Envelope>";

// One operation: signs `<op xmlns:des=…><req attrs>inner</req></op>` and writes the envelope with
// the signature as the request element's last child.
Res<std::string> operacion_firmada(std::string_view operacion, std::string_view peticion, std::string_view atributos,
                                   std::string_view interior, std::span<const std::uint8_t> certificado,
                                   const LlavePrivada& llave) {
    // Shared by the signed text and the envelope so that the request's name, attributes and
    // content are byte for byte the same in both. An edit made to only one copy would break the
    // signature.
    auto abrir_peticion = [&](std::string& s) {
        s += '<';
        s += peticion;
        s += ' ';
        s += atributos;
        s += '>';
        s += interior;
    };
    auto cerrar = [&](std::string& s) {
        s += "</";
        s += peticion;
        s += "></";
        s += operacion;
        s += '>';
    };
    // The text to sign stands alone, with no Envelope around it, so the operation has to declare
    // the des prefix itself.
    std::string firmada = "<";
    firmada += operacion;
    firmada += " xmlns:des=\"";
    firmada += NS_DESCARGA;
    firmada += "\">";
    abrir_peticion(firmada);
    cerrar(firmada);

    auto firma = firmar_xml(firmada, certificado, llave);
    if (!firma) return fallo(firma.error());

    std::string sobre = abrir_sobre();
    sobre += '<';
    sobre += operacion;
    sobre += '>';
    abrir_peticion(sobre);
    // The signature goes in after the request's content and before its closing tag. It is absent
    // from the signed text, since it cannot cover itself.
    sobre += *firma;
    cerrar(sobre);
    sobre += CERRAR_SOBRE;
    return sobre;
}

// Only the value is escaped; names are written as given and must already be valid XML names. A
// value of A&B under the name Folio gives Folio="A&amp;B".
std::string par(std::string_view nombre, std::string_view valor) {
    std::string s(nombre);
    s += "=\"";
    s += escapar_xml(valor);
    s += '"';
    return s;
}

}  // namespace

std::string escapar_xml(std::string_view texto) {
    std::string out;
    out.reserve(texto.size());
    // One pass gives the same result as the four replacements in turn: only the ampersand's
    // own replacement contains a character the later ones would touch, and it comes first.
    for (char c : texto) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// An empty list gives an empty string, which the caller uses to leave out the surrounding
// RfcReceptores element.
std::string construir_rfc_receptores(const std::vector<std::string>& rfcs) {
    std::string s;
    for (const auto& r : rfcs) {
        s += "<des:RfcReceptor>";
        s += escapar_xml(r);
        s += "</des:RfcReceptor>";
    }
    return s;
}

Res<std::pair<std::string, std::string>> construir_solicitud_descarga(const SolicitudParams& params,
                                                                      std::span<const std::uint8_t> certificado,
                                                                      const LlavePrivada& llave) {
    std::string accion(NS_DESCARGA);
    accion += "/ISolicitaDescargaService/";
    // A folio takes precedence: the dates, type and other filters in params are ignored once it is
    // present.
    if (params.folio_uuid) {
        const std::string atributos = par("Folio", *params.folio_uuid) + " " + par("RfcSolicitante", params.rfc);
        auto sobre = operacion_firmada("des:SolicitaDescargaFolio", "des:solicitud", atributos, "", certificado, llave);
        if (!sobre) return fallo(sobre.error());
        return std::pair{accion + "SolicitaDescargaFolio", std::move(*sobre)};
    }
    const bool emitidos = params.es_emitidos;
    std::vector<std::pair<std::string_view, std::string>> pares;
    // Missing dates are still written, as empty attributes, unlike the optional filters below,
    // which are left out when empty.
    pares.emplace_back("FechaFinal", params.fecha_fin.value_or(""));
    pares.emplace_back("FechaInicial", params.fecha_inicio.value_or(""));
    // The same RFC appears twice: as the requester, and as issuer or receiver depending on the
    // direction asked for.
    pares.emplace_back(emitidos ? "RfcEmisor" : "RfcReceptor", params.rfc);
    pares.emplace_back("RfcSolicitante", params.rfc);
    pares.emplace_back("TipoSolicitud", params.tipo_solicitud);
    auto opcional = [&](std::string_view nombre, const std::optional<std::string>& v) {
        if (v && !v->empty()) pares.emplace_back(nombre, *v);
    };
    opcional("Complemento", params.complemento);
    // Not given means current CFDIs only; given as empty text means no filter at all.
    opcional("EstadoComprobante", params.estado_comprobante ? params.estado_comprobante : std::string("Vigente"));
    // For issued CFDIs this attribute was already added from params.rfc, and XML does not allow an
    // attribute twice on one element.
    if (!emitidos) opcional("RfcEmisor", params.rfc_emisor);
    opcional("RfcACuentaTerceros", params.rfc_a_cuenta_terceros);
    opcional("TipoComprobante", params.tipo_comprobante);
    // Orders the attributes by name, as Canonical XML does for names without a prefix.
    // EstadoComprobante, added after the dates, thus ends up before FechaFinal. The two-attribute
    // requests in this file skip the sort because their pairs are already written in that order.
    std::stable_sort(pares.begin(), pares.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string atributos;
    for (const auto& [nombre, valor] : pares) {
        if (!atributos.empty()) atributos += ' ';
        atributos += par(nombre, valor);
    }
    std::string receptores;
    // Receivers are listed only for issued CFDIs; for received ones params.rfc_receptores is
    // ignored.
    if (emitidos) {
        const std::string items = construir_rfc_receptores(params.rfc_receptores);
        if (!items.empty()) receptores = "<des:RfcReceptores>" + items + "</des:RfcReceptores>";
    }
    // Serves both as the element name, with the des prefix, and as the end of the SOAP action,
    // without it, so the two cannot drift apart.
    const std::string_view operacion = emitidos ? "SolicitaDescargaEmitidos" : "SolicitaDescargaRecibidos";
    auto sobre = operacion_firmada(std::string("des:") + std::string(operacion), "des:solicitud", atributos,
                                   receptores, certificado, llave);
    if (!sobre) return fallo(sobre.error());
    accion += operacion;
    return std::pair{std::move(accion), std::move(*sobre)};
}

// Returns the envelope alone; unlike the download request, the SOAP action is left to the caller.
Res<std::string> construir_verificacion(std::string_view id_solicitud, std::string_view rfc,
                                        std::span<const std::uint8_t> certificado, const LlavePrivada& llave) {
    const std::string atributos = par("IdSolicitud", id_solicitud) + " " + par("RfcSolicitante", rfc);
    return operacion_firmada("des:VerificaSolicitudDescarga", "des:solicitud", atributos, "", certificado, llave);
}

Res<std::string> construir_peticion_paquete(std::string_view id_paquete, std::string_view rfc,
                                            std::span<const std::uint8_t> certificado, const LlavePrivada& llave) {
    const std::string atributos = par("IdPaquete", id_paquete) + " " + par("RfcSolicitante", rfc);
    // The request element here is peticionDescarga, not the solicitud used by the other
    // operations.
    return operacion_firmada("des:PeticionDescargaMasivaTercerosEntrada", "des:peticionDescarga", atributos, "",
                             certificado, llave);
}

}  // namespace corvan::sat
