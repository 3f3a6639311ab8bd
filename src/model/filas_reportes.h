// The rows of the tax reports, as the report screens and their workbooks receive them. Written
// once, never read back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "model/json.h"

namespace corvan {

// One month of the IVA/ISR report.
struct ReporteIvaMes {
    std::string mes;  // YYYY-MM
    double iva_trasladado = 0;
    double iva_acreditable = 0;
    double iva_retenido = 0;
    double isr_retenido = 0;
    double ieps_trasladado = 0;
    double ieps_acreditable = 0;
    double iva_neto = 0;
    double total_ingresos = 0;
    double total_egresos = 0;
    static constexpr std::string_view NOMBRE = "ReporteIvaMes";
    static constexpr auto campos() {
        using Tabla = ReporteIvaMes;
        return std::tuple{
            CORVAN_CAMPO(mes), CORVAN_CAMPO(iva_trasladado), CORVAN_CAMPO(iva_acreditable),
            CORVAN_CAMPO(iva_retenido), CORVAN_CAMPO(isr_retenido), CORVAN_CAMPO(ieps_trasladado),
            CORVAN_CAMPO(ieps_acreditable), CORVAN_CAMPO(iva_neto), CORVAN_CAMPO(total_ingresos),
            CORVAN_CAMPO(total_egresos)};
    }
};

// One line item with its CFDI's header data.
struct ConceptoDetalle {
    std::string uuid;
    std::string fecha;
    std::string tipo_cfdi;
    std::string estatus;
    std::string serie;
    std::string folio;
    std::string rfc_emisor;
    std::string nombre_emisor;
    std::string rfc_receptor;
    std::string nombre_receptor;
    std::string moneda;
    double tipo_cambio = 0;
    std::string clave_prod_serv;
    std::string descripcion;
    double cantidad = 0;
    std::string clave_unidad;
    std::string unidad;
    double valor_unitario = 0;
    double importe = 0;
    double descuento = 0;
    static constexpr std::string_view NOMBRE = "ConceptoDetalle";
    static constexpr auto campos() {
        using Tabla = ConceptoDetalle;
        return std::tuple{
            CORVAN_CAMPO(uuid), CORVAN_CAMPO(fecha), CORVAN_CAMPO(tipo_cfdi), CORVAN_CAMPO(estatus),
            CORVAN_CAMPO(serie), CORVAN_CAMPO(folio), CORVAN_CAMPO(rfc_emisor), CORVAN_CAMPO(nombre_emisor),
            CORVAN_CAMPO(rfc_receptor), CORVAN_CAMPO(nombre_receptor), CORVAN_CAMPO(moneda),
            CORVAN_CAMPO(tipo_cambio), CORVAN_CAMPO(clave_prod_serv), CORVAN_CAMPO(descripcion),
            CORVAN_CAMPO(cantidad), CORVAN_CAMPO(clave_unidad), CORVAN_CAMPO(unidad),
            CORVAN_CAMPO(valor_unitario), CORVAN_CAMPO(importe), CORVAN_CAMPO(descuento)};
    }
};

// One document-level tax line with its CFDI's header data.
struct ImpuestoDetalle {
    std::string uuid;
    std::string fecha;
    std::string tipo_cfdi;
    std::string estatus;
    std::string rfc_emisor;
    std::string nombre_emisor;
    std::string rfc_receptor;
    std::string nombre_receptor;
    double subtotal = 0;
    double total = 0;
    std::string moneda;
    std::string tipo_impuesto;
    std::string traslado_retencion;
    double tasa = 0;
    double base_impuesto = 0;
    double importe = 0;
    static constexpr std::string_view NOMBRE = "ImpuestoDetalle";
    static constexpr auto campos() {
        using Tabla = ImpuestoDetalle;
        return std::tuple{
            CORVAN_CAMPO(uuid), CORVAN_CAMPO(fecha), CORVAN_CAMPO(tipo_cfdi), CORVAN_CAMPO(estatus),
            CORVAN_CAMPO(rfc_emisor), CORVAN_CAMPO(nombre_emisor), CORVAN_CAMPO(rfc_receptor),
            CORVAN_CAMPO(nombre_receptor), CORVAN_CAMPO(subtotal), CORVAN_CAMPO(total), CORVAN_CAMPO(moneda),
            CORVAN_CAMPO(tipo_impuesto), CORVAN_CAMPO(traslado_retencion), CORVAN_CAMPO(tasa),
            CORVAN_CAMPO(base_impuesto), CORVAN_CAMPO(importe)};
    }
};

// One perception or deduction of a payroll receipt. The worker's name comes before the RFC.
struct NominaDesglosada {
    std::string uuid;
    std::string fecha;
    std::string rfc_emisor;
    std::string nombre_receptor;
    std::string rfc_receptor;
    std::string curp_trabajador;
    std::string fecha_pago;
    std::string tipo_nomina;
    std::string version_nomina;
    std::string categoria;  // "Percepcion" | "Deduccion"
    std::string tipo_concepto;
    std::string concepto;
    double importe_gravado = 0;
    double importe_exento = 0;
    double importe = 0;
    static constexpr std::string_view NOMBRE = "NominaDesglosada";
    static constexpr auto campos() {
        using Tabla = NominaDesglosada;
        return std::tuple{
            CORVAN_CAMPO(uuid), CORVAN_CAMPO(fecha), CORVAN_CAMPO(rfc_emisor), CORVAN_CAMPO(nombre_receptor),
            CORVAN_CAMPO(rfc_receptor), CORVAN_CAMPO(curp_trabajador), CORVAN_CAMPO(fecha_pago),
            CORVAN_CAMPO(tipo_nomina), CORVAN_CAMPO(version_nomina), CORVAN_CAMPO(categoria),
            CORVAN_CAMPO(tipo_concepto), CORVAN_CAMPO(concepto), CORVAN_CAMPO(importe_gravado),
            CORVAN_CAMPO(importe_exento), CORVAN_CAMPO(importe)};
    }
};

// One cancelled CFDI.
struct CfdiCancelado {
    std::string uuid;
    std::string fecha;
    std::string tipo;
    std::string serie;
    std::string folio;
    std::string rfc_emisor;
    std::string nombre_emisor;
    std::string rfc_receptor;
    std::string nombre_receptor;
    double subtotal = 0;
    double total = 0;
    std::string moneda;
    std::string metodo_pago;
    static constexpr std::string_view NOMBRE = "CfdiCancelado";
    static constexpr auto campos() {
        using Tabla = CfdiCancelado;
        return std::tuple{
            CORVAN_CAMPO(uuid), CORVAN_CAMPO(fecha), CORVAN_CAMPO(tipo), CORVAN_CAMPO(serie),
            CORVAN_CAMPO(folio), CORVAN_CAMPO(rfc_emisor), CORVAN_CAMPO(nombre_emisor),
            CORVAN_CAMPO(rfc_receptor), CORVAN_CAMPO(nombre_receptor), CORVAN_CAMPO(subtotal),
            CORVAN_CAMPO(total), CORVAN_CAMPO(moneda), CORVAN_CAMPO(metodo_pago)};
    }
};

// A cancelled CFDI with the factor that turns its amounts into pesos (its exchange rate; 1 for a
// rate absent or zero), for a caller that sums the list in pesos as the reports do.
struct CfdiCanceladoConCambio : CfdiCancelado {
    double tipo_cambio = 1;
    static constexpr std::string_view NOMBRE = "CfdiCanceladoConCambio";
    static constexpr auto campos() {
        using Tabla = CfdiCanceladoConCambio;
        return std::tuple_cat(CfdiCancelado::campos(), std::tuple{CORVAN_CAMPO(tipo_cambio)});
    }
};

// One PPD invoice with what its payment complements report.
struct ConciliacionPpd {
    std::string uuid_ppd;
    std::string fecha;
    std::string serie;
    std::string folio;
    std::string rfc_emisor;
    std::string nombre_emisor;
    std::string rfc_receptor;
    std::string nombre_receptor;
    double total = 0;
    std::string moneda;
    double total_pagado = 0;
    double saldo_insoluto = 0;
    std::uint32_t num_pagos = 0;
    std::string ultimo_pago;
    std::string estado;  // "Pagado" | "Parcial" | "Pendiente"
    static constexpr std::string_view NOMBRE = "ConciliacionPpd";
    static constexpr auto campos() {
        using Tabla = ConciliacionPpd;
        return std::tuple{
            CORVAN_CAMPO(uuid_ppd), CORVAN_CAMPO(fecha), CORVAN_CAMPO(serie), CORVAN_CAMPO(folio),
            CORVAN_CAMPO(rfc_emisor), CORVAN_CAMPO(nombre_emisor), CORVAN_CAMPO(rfc_receptor),
            CORVAN_CAMPO(nombre_receptor), CORVAN_CAMPO(total), CORVAN_CAMPO(moneda),
            CORVAN_CAMPO(total_pagado), CORVAN_CAMPO(saldo_insoluto), CORVAN_CAMPO(num_pagos),
            CORVAN_CAMPO(ultimo_pago), CORVAN_CAMPO(estado)};
    }
};

// A PPD invoice with the factor that turns its amounts, and those of its payments, into pesos
// (its exchange rate; 1 for a rate absent or zero), for a caller that sums the list in pesos.
struct ConciliacionPpdConCambio : ConciliacionPpd {
    double tipo_cambio = 1;
    static constexpr std::string_view NOMBRE = "ConciliacionPpdConCambio";
    static constexpr auto campos() {
        using Tabla = ConciliacionPpdConCambio;
        return std::tuple_cat(ConciliacionPpd::campos(), std::tuple{CORVAN_CAMPO(tipo_cambio)});
    }
};

}  // namespace corvan
