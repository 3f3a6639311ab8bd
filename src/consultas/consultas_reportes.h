// The statements of the read-only report commands, each with the text parameters it is bound
// to, in one place so that their query plans can be checked together.
//
// A report asks for one taxpayer's period, so each statement reaches its CFDIs through the
// indexes that begin with the RFC and the date, (rfc_emisor, fecha) and (rfc_receptor, fecha),
// with the period as a range of text on fecha: a function of fecha would hide it from the
// index and make every report read the whole database. A taxpayer found as issuer or receiver
// is one OR of two ranges, each complete, so that each side runs on its own index.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvan {

struct Consulta {
    std::string sql;
    std::vector<std::string> parametros;  // bound as text parameters 1, 2, ... in this order
};

// The dates of a year ("2024") or a month ("2024-03") as a half-open text range. The CFDI
// dates are ISO texts, so they are those that begin with the period and a hyphen: from
// "2024-" up to "2024." ("." is the character after "-"). A text that is not a four-digit
// year, or a year, a hyphen and a month 01 to 12, gives the empty range.
struct RangoFechas {
    std::string desde, hasta;
};
RangoFechas rango_de_anio(std::string_view anio);
RangoFechas rango_de_mes(std::string_view periodo);

// The end date of the cancelled-CFDI filter made the last second of its day: trailing
// "T00:00:00" and then trailing "T23:59:59" are taken off, and "T23:59:59" is put on.
std::string fin_de_dia(std::string fecha_fin);

// The optional taxpayer and year shared by the PPD reconciliation and the export details, as
// the whole condition of a WHERE clause on the valid CFDIs `c`: an empty RFC means every RFC and
// an empty year every year. With a filter the status test is written `+c.estatus`, so that the
// planner takes the RFC or the date index rather than the status one, which holds nearly every
// row; without one the status index is as good a way through everything as any.
//
// The same CFDIs are also given as `lados`, conditions on disjoint sets: with an RFC, those it
// issued and those it received without issuing them; without one, the whole condition. Each side
// of a taxpayer walks its own (RFC, fecha) index in date order, so a statement that joins one
// select per side with UNION ALL under an ORDER BY led by the date merges the sides as they come
// and sorts only the CFDIs of one instant, where one ORDER BY over the OR sorts every row before
// giving the first.
struct FiltroExportacion {
    std::string texto;
    std::vector<std::string> lados;
    std::vector<std::string> parametros;  // bound as ?1, ?2, ... in this order
};
FiltroExportacion filtro_exportacion(const std::string& rfc, const std::string& anio);

Consulta consulta_reporte_iva(const std::string& rfc, const std::string& anio);
Consulta consulta_anios_disponibles(const std::string& rfc);
Consulta consulta_diot(const std::string& rfc, const std::string& periodo);
// With `con_tipo_cambio`, each row ends with the factor that turns its amounts into pesos.
Consulta consulta_canceladas(const std::string& rfc, const std::string& fecha_inicio, const std::string& fecha_fin,
                             bool con_tipo_cambio = false);
// With `con_tipo_cambio`, each row ends with the factor that turns its amounts into pesos.
Consulta consulta_conciliacion_ppd(const std::string& rfc, const std::string& anio, bool con_tipo_cambio = false);
Consulta consulta_conceptos_detalle(const std::string& rfc, const std::string& anio);
Consulta consulta_impuestos_detalle(const std::string& rfc, const std::string& anio);
Consulta consulta_nomina_desglosada(const std::string& rfc, const std::string& anio);
// The same rows for a workbook: each text but the date passed, inside each select and so before
// the rows are sorted, through `recorte`, the name of an SQL function of one argument registered
// on the connection (empty: texts whole). The workbooks give one that keeps of a text only what a
// cell can show, so that neither the sorter nor the reader holds a text of megabytes. The date
// stays whole: it leads the order, which is then read from its index. Columns keep their names.
Consulta consulta_conceptos_detalle(const std::string& rfc, const std::string& anio, std::string_view recorte);
Consulta consulta_impuestos_detalle(const std::string& rfc, const std::string& anio, std::string_view recorte);
Consulta consulta_nomina_desglosada(const std::string& rfc, const std::string& anio, std::string_view recorte);
// Whether the IEPS workbook, or the payroll-detail one, of the same filter has any line to write:
// one row holding 1 as soon as the first line is found, 0 when there is none.
Consulta consulta_hay_ieps(const std::string& rfc, const std::string& anio);
Consulta consulta_hay_nomina_desglosada(const std::string& rfc, const std::string& anio);
Consulta consulta_nomina(const std::string& rfc, const std::string& anio);

}  // namespace corvan
