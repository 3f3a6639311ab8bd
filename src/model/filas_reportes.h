// The rows of the tax reports, as the report screens and their workbooks receive them. Written
// once, never read back.
#pragma once

#include <cstdint>
#include <string>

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
    void serialize(EscritorJson& w) const;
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
    void serialize(EscritorJson& w) const;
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
    void serialize(EscritorJson& w) const;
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
    void serialize(EscritorJson& w) const;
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
    void serialize(EscritorJson& w) const;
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
    void serialize(EscritorJson& w) const;
};

}  // namespace corvan
