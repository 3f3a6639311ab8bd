// The five detail workbooks: the page groups, pivots, rounds and sizes the columns itself.
import type { ConceptoDetalle, ImpuestoDetalle, NominaDesglosada } from '../../api/tipos'
import { formatoFecha } from '../../lib/formato'
import { hojaDeFilas, libroConHojas, type FilaHoja } from '../../lib/libro'
import { alCentavo } from '../comun/calculos'

const texto = (v: unknown) => (v === null || v === undefined ? '' : String(v))

/**
 * One width per column of the first record, in characters: the longer of the header and the
 * longest value of that column over every record, plus 2. No records, no widths.
 */
export function anchosColumnas(registros: readonly FilaHoja[]): number[] | undefined {
  if (registros.length === 0) return undefined
  return Object.keys(registros[0]).map(
    (k) => Math.max(k.length, ...registros.map((r) => texto(r[k]).length)) + 2,
  )
}

const hoja = (registros: FilaHoja[]) => hojaDeFilas(registros, anchosColumnas(registros))

/** A rate as the IEPS sheets write it: percent without decimals. */
export const tasaEscrita = (tasa: number) => `${Math.round(tasa * 100)}%`

export function libroConceptosFilas(filas: readonly ConceptoDetalle[]) {
  const registros: FilaHoja[] = filas.map((c) => ({
    UUID: c.uuid,
    Fecha: formatoFecha(c.fecha),
    Tipo: c.tipo_cfdi,
    Serie: c.serie,
    Folio: c.folio,
    RFC_Emisor: c.rfc_emisor,
    Emisor: c.nombre_emisor,
    RFC_Receptor: c.rfc_receptor,
    Receptor: c.nombre_receptor,
    Moneda: c.moneda,
    Tipo_Cambio: c.tipo_cambio,
    Clave_ProdServ: c.clave_prod_serv,
    Descripcion: c.descripcion,
    Cantidad: alCentavo(c.cantidad),
    Valor_Unitario: alCentavo(c.valor_unitario),
    Importe: alCentavo(c.importe),
    Descuento: alCentavo(c.descuento),
  }))
  return libroConHojas([['Conceptos', hoja(registros)]])
}

/** One row per CFDI (in the order of its first item), one column per distinct item heading. */
export function libroConceptosColumna(filas: readonly ConceptoDetalle[]) {
  const porCfdi = new Map<string, FilaHoja>()
  for (const c of filas) {
    let r = porCfdi.get(c.uuid)
    if (!r) {
      r = {
        UUID: c.uuid,
        Fecha: formatoFecha(c.fecha),
        Tipo: c.tipo_cfdi,
        RFC_Emisor: c.rfc_emisor,
        Emisor: c.nombre_emisor,
        RFC_Receptor: c.rfc_receptor,
        Receptor: c.nombre_receptor,
      }
      porCfdi.set(c.uuid, r)
    }
    // The same heading twice in one CFDI: the last item's amount stands.
    r[`[${c.clave_prod_serv}] ${c.descripcion}`.slice(0, 60)] = alCentavo(c.importe)
  }
  return libroConHojas([['Conceptos Columna', hoja([...porCfdi.values()])]])
}

export function libroImpuestos(filas: readonly ImpuestoDetalle[]) {
  const registros: FilaHoja[] = filas.map((i) => ({
    UUID: i.uuid,
    Fecha: formatoFecha(i.fecha),
    Tipo_CFDI: i.tipo_cfdi,
    RFC_Emisor: i.rfc_emisor,
    Emisor: i.nombre_emisor,
    RFC_Receptor: i.rfc_receptor,
    Receptor: i.nombre_receptor,
    Subtotal: alCentavo(i.subtotal),
    Total: alCentavo(i.total),
    Moneda: i.moneda,
    Impuesto: i.tipo_impuesto,
    Tipo: i.traslado_retencion,
    Tasa: alCentavo(i.tasa),
    Base: alCentavo(i.base_impuesto),
    Importe: alCentavo(i.importe),
  }))
  const hojas: [string, ReturnType<typeof hoja>][] = [['Todos', hoja(registros)]]
  for (const imp of ['IVA', 'ISR', 'IEPS']) {
    const de = registros.filter((r) => r.Impuesto === imp)
    if (de.length) hojas.push([imp, hoja(de)])
  }
  return libroConHojas(hojas)
}

/** The IEPS lines alone, in detail and by rate; null when there are none. */
export function libroIeps(filas: readonly ImpuestoDetalle[]) {
  const ieps = filas.filter((i) => i.tipo_impuesto === 'IEPS')
  if (ieps.length === 0) return null
  const detalle: FilaHoja[] = ieps.map((i) => ({
    UUID: i.uuid,
    Fecha: formatoFecha(i.fecha),
    RFC_Emisor: i.rfc_emisor,
    Emisor: i.nombre_emisor,
    RFC_Receptor: i.rfc_receptor,
    Receptor: i.nombre_receptor,
    Tipo: i.traslado_retencion,
    Tasa_IEPS: tasaEscrita(i.tasa),
    Base: alCentavo(i.base_impuesto),
    Importe_IEPS: alCentavo(i.importe),
  }))
  const tasas = [...new Set(ieps.map((i) => i.tasa))].sort((a, b) => a - b)
  const resumen: FilaHoja[] = tasas.map((t) => {
    const de = ieps.filter((i) => i.tasa === t)
    return {
      Tasa: tasaEscrita(t),
      Num_CFDIs: de.length,
      Base_Total: alCentavo(de.reduce((s, i) => s + i.base_impuesto, 0)),
      Importe_Total: alCentavo(de.reduce((s, i) => s + i.importe, 0)),
    }
  })
  return libroConHojas([
    ['IEPS Detalle', hoja(detalle)],
    ['IEPS por Tasa', hoja(resumen)],
  ])
}

/** Perceptions, deductions and a summary per worker; null when there is no row. */
export function libroNominaDesglosada(filas: readonly NominaDesglosada[]) {
  if (filas.length === 0) return null
  const percepciones = filas.filter((f) => f.categoria === 'Percepcion')
  const deducciones = filas.filter((f) => f.categoria === 'Deduccion')
  const comunes = (f: NominaDesglosada): FilaHoja => ({
    UUID: f.uuid,
    Fecha: formatoFecha(f.fecha),
    Fecha_Pago: formatoFecha(f.fecha_pago),
    'Tipo_Nómina': f.tipo_nomina,
    Version: f.version_nomina,
    RFC_Emisor: f.rfc_emisor,
    RFC_Trabajador: f.rfc_receptor,
    Trabajador: f.nombre_receptor,
    CURP: f.curp_trabajador,
  })
  const hojas: [string, ReturnType<typeof hoja>][] = []
  if (percepciones.length)
    hojas.push([
      'Percepciones',
      hoja(
        percepciones.map((f) => ({
          ...comunes(f),
          Tipo_Percepcion: f.tipo_concepto,
          Concepto: f.concepto,
          Importe_Gravado: alCentavo(f.importe_gravado),
          Importe_Exento: alCentavo(f.importe_exento),
          Total: alCentavo(f.importe_gravado + f.importe_exento),
        })),
      ),
    ])
  if (deducciones.length)
    hojas.push([
      'Deducciones',
      hoja(
        deducciones.map((f) => ({
          ...comunes(f),
          Tipo_Deduccion: f.tipo_concepto,
          Concepto: f.concepto,
          Importe: alCentavo(f.importe),
        })),
      ),
    ])
  const trabajadores = new Map<string, { nombre: string; percepciones: number; deducciones: number }>()
  for (const f of filas) {
    if (f.categoria !== 'Percepcion' && f.categoria !== 'Deduccion') continue
    let t = trabajadores.get(f.rfc_receptor)
    if (!t) trabajadores.set(f.rfc_receptor, (t = { nombre: f.nombre_receptor, percepciones: 0, deducciones: 0 }))
    if (f.categoria === 'Percepcion') t.percepciones += f.importe_gravado + f.importe_exento
    else t.deducciones += f.importe
  }
  hojas.push([
    'Resumen Trabajadores',
    hoja(
      [...trabajadores].map(([rfc, t]) => ({
        RFC_Trabajador: rfc,
        Trabajador: t.nombre,
        Total_Percepciones: alCentavo(t.percepciones),
        Total_Deducciones: alCentavo(t.deducciones),
        Neto: alCentavo(t.percepciones - t.deducciones),
      })),
    ),
  ])
  return libroConHojas(hojas)
}
