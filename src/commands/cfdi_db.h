// The bodies of the CFDI import and storage commands, callable without the command layer (the
// benchmark and the tests drive them directly as well as through the dispatcher). Files and
// folders are read in parsear_cfdis.cpp, CFDIs stored in guardar_cfdis.cpp and read back in
// obtener_cfdis.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/lista_cfdis.h"
#include "estado_app.h"
#include "llamada.h"
#include "model/cfdi.h"
#include "model/nomina_resumen.h"

namespace corvan {

// Reads a whole file as UTF-8 text into `buf` (its capacity is reused); the error is the
// system's description ("stream did not contain valid UTF-8" for other encodings).
Res<void> leer_texto_utf8(const std::string& ruta, std::string& buf);

Res<Cfdi> parsear_xml(const std::string& ruta);

// Every *.xml file of the folder (not its sub-folders) that reads and parses, in listing order.
// Each skipped file writes one "[parsear_directorio] path: reason" line to standard error and,
// when `omitidos` is given, appends "path: reason" to it (the path shown as UTF-8); `rutas`, when
// given, receives the path of each CFDI returned, in the same order.
Res<std::vector<Cfdi>> parsear_directorio(const std::string& dir, std::vector<std::string>* omitidos = nullptr,
                                          std::vector<std::string>* rutas = nullptr);
// The same as the command's reply, the JSON list of the records, each written as its turn comes.
// With `con_omitidos`, {"cfdis":[...],"omitidos":[...]}: the list, and each file left out as
// "\"name\": reason", so the page can name what a download brought but could not be read.
Res<TextoJson> parsear_directorio_json(const std::string& dir, bool con_omitidos = false);

// What a folder import did: CFDIs stored for the first time, CFDIs whose stored copy was
// replaced, and the files left out with their reason ("path: reason"), so the user can be told.
// Written as [nuevos, actualizados, [omitidos...]].
struct ResultadoImportacion {
    std::uint64_t nuevos = 0;
    std::uint64_t actualizados = 0;
    std::vector<std::string> omitidos;
    void serialize(EscritorJson& w) const;
    bool operator==(const ResultadoImportacion&) const = default;
};

Res<std::uint64_t> guardar_cfdis(EstadoApp& estado, const std::vector<Cfdi>& cfdis);
// The plain case of the command: each CFDI stored as it is read from the `cfdis` argument's text,
// all in one transaction, so no list of records is ever built. Gives up (nullopt, nothing stored)
// on anything else: no text, an argument that does not read plainly, a failure while storing;
// then the command reads the argument whole and saves it with guardar_cfdis.
std::optional<std::uint64_t> guardar_cfdis_de_texto(EstadoApp& estado, const Peticion& p);
Res<ResultadoImportacion> reimportar_directorio(EstadoApp& estado, const std::string& dir);

// Every stored CFDI's header, newest first, as the JSON list of Cfdi records; with `rfc`, only the
// CFDIs it issued or received.
// Within `rango`, only the CFDIs of those days.
Res<TextoJson> obtener_cfdis(EstadoApp& estado, const std::optional<std::string>& rfc = std::nullopt,
                             const DiasLista& rango = {});
Res<Cfdi> obtener_cfdi_detalle(EstadoApp& estado, const std::string& uuid);
Res<std::vector<NominaResumen>> obtener_nomina(EstadoApp& estado, const std::string& rfc, const std::string& anio);

// The `cfdis` argument of guardar_cfdis.
Res<std::vector<Cfdi>> leer_arg_cfdis(const Peticion& p);

}  // namespace corvan
