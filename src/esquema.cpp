/*
 * Holds the SQL that brings the SQLite database to the shape the program expects: the schema
 * script, one added column and a clean-up of stale download requests. The script comes first,
 * since the other two work on solicitud_descarga, which it creates. The script and the clean-up
 * can be run again without harm; the added column cannot be added twice.
 */
#include "esquema.h"

namespace corvan {

// IF NOT EXISTS leaves a table that is already there as it is, so a column added to a CREATE TABLE
// here reaches new databases only; older ones need an ALTER of their own. SQLite enforces the
// REFERENCES clauses only on a connection with foreign_keys on; then a cfdi row must go in before
// its children and, with no cascade, come out after them. pago_documento.uuid_doc has no such
// clause, so a payment can name a document that is not stored. Dates are text, so a range on fecha
// follows time only if they are written year first with fixed widths.
const char* const ESQUEMA_SQL = R"SQL(
CREATE TABLE IF NOT EXISTS cfdi (
    uuid TEXT PRIMARY KEY,
    tipo TEXT NOT NULL,
    estatus TEXT NOT NULL DEFAULT 'Vigente',
    version TEXT,
    fecha TEXT,
    fecha_timbrado TEXT,
    rfc_emisor TEXT,
    nombre_emisor TEXT,
    rfc_receptor TEXT,
    nombre_receptor TEXT,
    uso_cfdi TEXT,
    subtotal REAL,
    descuento REAL DEFAULT 0,
    total REAL,
    moneda TEXT DEFAULT 'MXN',
    tipo_cambio REAL DEFAULT 1,
    metodo_pago TEXT,
    forma_pago TEXT,
    condiciones_pago TEXT,
    lugar_expedicion TEXT,
    serie TEXT,
    folio TEXT,
    xml_raw TEXT,
    xml_path TEXT,
    duplicado INTEGER DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS impuesto_cfdi (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid_cfdi TEXT NOT NULL REFERENCES cfdi(uuid),
    tipo TEXT NOT NULL,
    traslado_retencion TEXT NOT NULL,
    tasa REAL,
    importe REAL,
    base_impuesto REAL
);
CREATE TABLE IF NOT EXISTS concepto_cfdi (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid_cfdi TEXT NOT NULL REFERENCES cfdi(uuid),
    clave_prod_serv TEXT,
    descripcion TEXT,
    cantidad REAL,
    clave_unidad TEXT,
    unidad TEXT,
    valor_unitario REAL,
    importe REAL,
    descuento REAL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS nomina_cfdi (
    uuid_cfdi TEXT PRIMARY KEY REFERENCES cfdi(uuid),
    version_nomina TEXT,
    tipo_nomina TEXT,
    fecha_pago TEXT,
    fecha_inicial_pago TEXT,
    fecha_final_pago TEXT,
    num_dias_pagados REAL,
    total_percepciones REAL,
    total_deducciones REAL,
    total_otros_pagos REAL,
    rfc_patron TEXT,
    curp_trabajador TEXT,
    num_seguridad_social TEXT,
    tipo_contrato TEXT,
    tipo_jornada TEXT,
    salario_base REAL,
    salario_diario_integrado REAL
);
CREATE TABLE IF NOT EXISTS nomina_percepcion (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid_cfdi TEXT NOT NULL REFERENCES cfdi(uuid),
    tipo_percepcion TEXT,
    concepto TEXT,
    importe_gravado REAL DEFAULT 0,
    importe_exento REAL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS nomina_deduccion (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid_cfdi TEXT NOT NULL REFERENCES cfdi(uuid),
    tipo_deduccion TEXT,
    concepto TEXT,
    importe REAL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS lista_negra (
    rfc TEXT NOT NULL,
    tipo TEXT NOT NULL,
    situacion TEXT,
    fecha_pub TEXT,
    fecha_actualizacion TEXT DEFAULT (datetime('now')),
    PRIMARY KEY (rfc, tipo)
);
CREATE TABLE IF NOT EXISTS solicitud_descarga (
    id TEXT PRIMARY KEY,
    rfc TEXT NOT NULL,
    tipo TEXT NOT NULL,
    fecha_inicio TEXT NOT NULL,
    fecha_fin TEXT NOT NULL,
    estado TEXT DEFAULT 'Pendiente',
    total_paquetes INTEGER DEFAULT 0,
    paquetes_descargados INTEGER DEFAULT 0,
    xmls_procesados INTEGER DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS pago_documento (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid_cfdi_pago TEXT NOT NULL REFERENCES cfdi(uuid),
    uuid_doc TEXT NOT NULL,
    num_parcialidad INTEGER DEFAULT 1,
    imp_saldo_ant REAL DEFAULT 0,
    imp_pagado REAL DEFAULT 0,
    imp_saldo_insoluto REAL DEFAULT 0,
    moneda_dr TEXT DEFAULT 'MXN',
    fecha_pago TEXT
);
CREATE INDEX IF NOT EXISTS idx_pago_doc ON pago_documento(uuid_doc);
CREATE TABLE IF NOT EXISTS configuracion (
    clave TEXT PRIMARY KEY,
    valor TEXT NOT NULL,
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_cfdi_fecha ON cfdi(fecha);
-- Reports ask for one taxpayer's period: these let them read only that slice, and tell a
-- cancelled CFDI from a valid one without reading its row. They begin with the RFC, so they
-- serve every search by RFC alone as well, and the indexes on the RFC alone, which only cost
-- every insert and lure the planner away from the date range, are dropped.
CREATE INDEX IF NOT EXISTS idx_cfdi_emisor_fecha ON cfdi(rfc_emisor, fecha, estatus);
CREATE INDEX IF NOT EXISTS idx_cfdi_receptor_fecha ON cfdi(rfc_receptor, fecha, estatus);
DROP INDEX IF EXISTS idx_cfdi_rfc_emisor;
DROP INDEX IF EXISTS idx_cfdi_rfc_receptor;
CREATE INDEX IF NOT EXISTS idx_cfdi_tipo ON cfdi(tipo);
CREATE INDEX IF NOT EXISTS idx_cfdi_estatus ON cfdi(estatus);
CREATE INDEX IF NOT EXISTS idx_impuesto_cfdi_uuid ON impuesto_cfdi(uuid_cfdi);
CREATE INDEX IF NOT EXISTS idx_concepto_cfdi_uuid ON concepto_cfdi(uuid_cfdi);
CREATE INDEX IF NOT EXISTS idx_nomina_percepcion_uuid ON nomina_percepcion(uuid_cfdi);
CREATE INDEX IF NOT EXISTS idx_nomina_deduccion_uuid ON nomina_deduccion(uuid_cfdi);
CREATE INDEX IF NOT EXISTS idx_pago_documento_uuid ON pago_documento(uuid_cfdi_pago);
)SQL";

// SQLite has no IF NOT EXISTS for a column, so a second run fails with a duplicate column error
// that the caller has to expect. New databases need this statement too, as the CREATE TABLE above
// lacks destino_dir. Rows already present read the default.
const char* const MIGRACION_DESTINO_DIR =
    "ALTER TABLE solicitud_descarga ADD COLUMN destino_dir TEXT DEFAULT '';";

// Both sides of the comparison are UTC text in the format of datetime(), the default of
// created_at, so text order is time order. Run at noon on the 10th, the limit is noon on the 7th:
// an unfinished request made a second earlier becomes 'Error', one made exactly at noon stays.
const char* const LIMPIEZA_SOLICITUDES_VIEJAS =
    "UPDATE solicitud_descarga SET estado = 'Error' "
    "WHERE estado NOT IN ('Terminada', 'Error') "
    "AND created_at < datetime('now', '-72 hours')";

}  // namespace corvan
