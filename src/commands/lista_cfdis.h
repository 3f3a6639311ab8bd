// The invoice list as the page asks for it: a date range over the (RFC, date) indexes, and a
// compact form that carries each repeated text once.
#pragma once

#include <optional>
#include <string>

#include "db.h"
#include "estado_app.h"
#include "llamada.h"

namespace corvan {

// Days as YYYY-MM-DD, both included; an empty end is open.
struct DiasLista {
    std::string desde;
    std::string hasta;
    bool vacio() const { return desde.empty() && hasta.empty(); }
};

// The `fechaInicio` and `fechaFin` arguments; a text that is no YYYY-MM-DD date fails naming it.
Res<DiasLista> leer_dias_lista(const Peticion& p);

// The list's query over `columnas`, newest first: every CFDI, or those `rfc` issued or received
// (?1), within the range (?2 and ?3 when it has them).
std::string sql_lista_cfdis(const std::string& columnas, bool con_rfc, const DiasLista& rango);
// The count of that query's rows.
std::string sql_cuenta_cfdis(bool con_rfc, const DiasLista& rango);
Res<void> vincular_lista_cfdis(Sentencia& s, const std::optional<std::string>& rfc, const DiasLista& rango);

// The list in the compact form of forma_columnas.h, with the fields its screens read.
Res<TextoJson> obtener_cfdis_columnas(EstadoApp& estado, const std::optional<std::string>& rfc,
                                      const DiasLista& rango);

}  // namespace corvan
