// Records as the native half writes them (snake_case keys) and as the page sends them back.

export interface FielInfo {
  rfc: string
  rfc_representante: string | null
  nombre: string
  tipo: string
  vigente: boolean
  fecha_vencimiento: string
}

export interface TokenSat {
  token: string
  expira: string
}

export interface SolicitudResult {
  id_solicitud: string
  estado: string
  mensaje: string
}

export interface VerificacionResult {
  id_solicitud: string
  estado: string
  cod_estado_sol: string
  mensaje: string
  numero_cfdis: number
  total_paquetes: number
  paquetes: string[]
  sat_raw: string
}

export interface PaqueteResult {
  id_paquete: string
  xmls_count: number
  bytes: number
  /** XML entries that could not be written, each `"name": reason`; the rest of the package was. */
  omitidos: string[]
}

export interface SolicitudParams {
  rfc: string
  es_emitidos: boolean
  folio_uuid?: string | null
  fecha_inicio?: string | null
  fecha_fin?: string | null
  tipo_solicitud: string
  rfc_receptores: string[]
  rfc_emisor?: string | null
  tipo_comprobante?: string | null
  estado_comprobante?: string | null
  complemento?: string | null
  rfc_a_cuenta_terceros?: string | null
}

export interface SolicitudDescarga {
  id: string
  rfc: string
  tipo: string
  fecha_inicio: string
  fecha_fin: string
  estado: string
  total_paquetes: number
  paquetes_descargados: number
  xmls_procesados: number
  destino_dir: string
  created_at: string
}

export interface AppInfo {
  db_path: string
  db_size_kb: number
  total_cfdis: number
  total_nomina: number
  total_listas: number
}

export interface ImpuestoCfdi {
  tipo: string
  traslado_retencion: string
  tasa: number
  importe: number
  base_impuesto: number
}

export interface ConceptoCfdi {
  clave_prod_serv: string
  descripcion: string
  cantidad: number
  clave_unidad: string
  unidad: string | null
  valor_unitario: number
  importe: number
  descuento: number
}

export interface NominaPercepcion {
  tipo_percepcion: string
  concepto: string
  importe_gravado: number
  importe_exento: number
}

export interface NominaDeduccion {
  tipo_deduccion: string
  concepto: string
  importe: number
}

export interface NominaCfdi {
  version_nomina: string
  tipo_nomina: string
  fecha_pago: string
  fecha_inicial_pago: string
  fecha_final_pago: string
  num_dias_pagados: number
  total_percepciones: number
  total_deducciones: number
  total_otros_pagos: number
  rfc_patron: string
  curp_trabajador: string
  num_seguridad_social: string
  tipo_contrato: string
  tipo_jornada: string
  salario_base: number
  salario_diario_integrado: number
  percepciones: NominaPercepcion[]
  deducciones: NominaDeduccion[]
}

export interface PagoDocRelacionado {
  uuid_doc: string
  num_parcialidad: number
  imp_saldo_ant: number
  imp_pagado: number
  imp_saldo_insoluto: number
  moneda_dr: string
  fecha_pago: string
}

export interface Cfdi {
  uuid: string
  version: string
  tipo: string
  estatus: string
  serie: string | null
  folio: string | null
  fecha: string
  fecha_timbrado: string
  sello_cfd: string
  no_certificado_sat: string
  rfc_emisor: string
  nombre_emisor: string
  lugar_expedicion: string
  rfc_receptor: string
  nombre_receptor: string
  uso_cfdi: string
  subtotal: number
  descuento: number
  total: number
  moneda: string
  tipo_cambio: number
  metodo_pago: string | null
  forma_pago: string | null
  condiciones_pago: string | null
  impuestos: ImpuestoCfdi[]
  conceptos: ConceptoCfdi[]
  nomina: NominaCfdi | null
  pagos: PagoDocRelacionado[]
}

export interface NominaResumen {
  uuid: string
  fecha: string
  fecha_pago: string
  tipo_nomina: string
  rfc_emisor: string
  rfc_receptor: string
  nombre_receptor: string
  curp_trabajador: string
  num_seguridad_social: string
  tipo_contrato: string
  tipo_jornada: string
  num_dias_pagados: number
  salario_base: number
  salario_diario_integrado: number
  total_percepciones: number
  total_deducciones: number
  total_otros_pagos: number
  neto: number
}

export interface ReporteIvaMes {
  mes: string
  iva_trasladado: number
  iva_acreditable: number
  iva_retenido: number
  isr_retenido: number
  ieps_trasladado: number
  ieps_acreditable: number
  iva_neto: number
  total_ingresos: number
  total_egresos: number
}

export interface ConceptoDetalle {
  uuid: string
  fecha: string
  tipo_cfdi: string
  estatus: string
  serie: string
  folio: string
  rfc_emisor: string
  nombre_emisor: string
  rfc_receptor: string
  nombre_receptor: string
  moneda: string
  tipo_cambio: number
  clave_prod_serv: string
  descripcion: string
  cantidad: number
  clave_unidad: string
  unidad: string
  valor_unitario: number
  importe: number
  descuento: number
}

export interface ImpuestoDetalle {
  uuid: string
  fecha: string
  tipo_cfdi: string
  estatus: string
  rfc_emisor: string
  nombre_emisor: string
  rfc_receptor: string
  nombre_receptor: string
  subtotal: number
  total: number
  moneda: string
  tipo_impuesto: string
  traslado_retencion: string
  tasa: number
  base_impuesto: number
  importe: number
}

export interface NominaDesglosada {
  uuid: string
  fecha: string
  rfc_emisor: string
  nombre_receptor: string
  rfc_receptor: string
  curp_trabajador: string
  fecha_pago: string
  tipo_nomina: string
  version_nomina: string
  categoria: string
  tipo_concepto: string
  concepto: string
  importe_gravado: number
  importe_exento: number
  importe: number
}

export interface CfdiCancelado {
  uuid: string
  fecha: string
  tipo: string
  serie: string
  folio: string
  rfc_emisor: string
  nombre_emisor: string
  rfc_receptor: string
  nombre_receptor: string
  subtotal: number
  total: number
  moneda: string
  metodo_pago: string
}

/** A cancelled CFDI with the factor that turns its amounts into pesos (1 for pesos or no rate). */
export interface CfdiCanceladoConCambio extends CfdiCancelado {
  tipo_cambio: number
}

export interface ConciliacionPpd {
  uuid_ppd: string
  fecha: string
  serie: string
  folio: string
  rfc_emisor: string
  nombre_emisor: string
  rfc_receptor: string
  nombre_receptor: string
  total: number
  moneda: string
  total_pagado: number
  saldo_insoluto: number
  num_pagos: number
  ultimo_pago: string
  estado: string
}

/**
 * A PPD invoice with the factor that turns its amounts, and those of its payments, into pesos
 * (1 for pesos or no rate).
 */
export interface ConciliacionPpdConCambio extends ConciliacionPpd {
  tipo_cambio: number
}

export interface StatsLista {
  tipo: string
  total: number
  fecha_actualizacion: string
}

export interface AlertaCfdi {
  uuid: string
  fecha: string
  tipo_cfdi: string
  rfc_emisor: string
  nombre_emisor: string
  rfc_receptor: string
  nombre_receptor: string
  total: number
  alerta_emisor: string
  alerta_receptor: string
  sit_emisor: string
  sit_receptor: string
}

/** An alert with the currency its total is in (empty when none is stored). */
export interface AlertaCfdiConMoneda extends AlertaCfdi {
  moneda: string
}

/** One row of `verificar_rfcs`: RFC, list name, situation. */
export type RfcEnLista = [string, string, string]

/** One DIOT line; the amounts are whole pesos. Sent back to `generar_txt_diot` as received. */
export interface DiotLinea {
  tipo_tercero: string
  tipo_operacion: string
  rfc_tercero: string
  id_fiscal: string
  nombre: string
  pais: string
  nacionalidad: string
  num_cfdi: number
  total_operaciones: number
  base_16: number
  base_16_rfn: number
  base_16_rfs: number
  base_16_import_tang: number
  base_16_import_intang: number
  devoluciones_rfn: number
  devoluciones_rfs: number
  devoluciones_16: number
  base_0: number
  base_exento: number
  base_import_exento: number
  base_no_objeto: number
  base_no_objeto_sin_est: number
  iva_acred_rfn: number
  iva_acred_rfs: number
  iva_acred_16: number
  iva_acred_import_tang: number
  iva_acred_import_intang: number
  iva_prop_rfn: number
  iva_prop_rfs: number
  iva_prop_16: number
  iva_prop_import_tang: number
  iva_prop_import_intang: number
  iva_noacred_prop_rfn: number
  iva_noacred_prop_rfs: number
  iva_noacred_prop_16: number
  iva_noacred_prop_import_tang: number
  iva_noacred_prop_import_intang: number
  iva_noacred_req_rfn: number
  iva_noacred_req_rfs: number
  iva_noacred_req_16: number
  iva_noacred_req_import_tang: number
  iva_noacred_req_import_intang: number
  iva_noacred_exento_rfn: number
  iva_noacred_exento_rfs: number
  iva_noacred_exento_16: number
  iva_noacred_exento_import_tang: number
  iva_noacred_exento_import_intang: number
  iva_retenido: number
  manifiesto: string
  iva_16: number
  iva_8: number
  iva_0: number
  iva_exento: number
}
