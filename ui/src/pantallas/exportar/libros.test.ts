import { describe, expect, it } from 'vitest'
import type { ConceptoDetalle, ImpuestoDetalle, NominaDesglosada } from '../../api/tipos'
import { anchos, hojas } from '../../../pruebas/releerLibro'
import {
  anchosColumnas,
  libroConceptosColumna,
  libroConceptosFilas,
  libroIeps,
  libroImpuestos,
  libroNominaDesglosada,
} from './libros'

const concepto = (x: Partial<ConceptoDetalle>): ConceptoDetalle => ({
  uuid: 'U1', fecha: '2025-03-15T10:00:00', tipo_cfdi: 'Ingreso', estatus: 'Vigente', serie: 'A', folio: '1', rfc_emisor: 'EMI',
  nombre_emisor: 'Emisor', rfc_receptor: 'REC', nombre_receptor: 'Receptor', moneda: 'MXN', tipo_cambio: 1.123456,
  clave_prod_serv: '01010101', descripcion: 'Servicio', cantidad: 1, clave_unidad: 'E48', unidad: 'Servicio', valor_unitario: 0,
  importe: 0, descuento: 0, ...x,
})

const impuesto = (x: Partial<ImpuestoDetalle>): ImpuestoDetalle => ({
  uuid: 'U1', fecha: '2025-03-15T10:00:00', tipo_cfdi: 'Ingreso', estatus: 'Vigente', rfc_emisor: 'EMI', nombre_emisor: 'Emisor',
  rfc_receptor: 'REC', nombre_receptor: 'Receptor', subtotal: 100, total: 116, moneda: 'MXN', tipo_impuesto: 'IVA',
  traslado_retencion: 'Traslado', tasa: 0.16, base_impuesto: 100, importe: 16, ...x,
})

const nomina = (x: Partial<NominaDesglosada>): NominaDesglosada => ({
  uuid: 'N1', fecha: '2025-03-15T10:00:00', rfc_emisor: 'PAT', nombre_receptor: 'Ana', rfc_receptor: 'ANA', curp_trabajador: 'CURPANA',
  fecha_pago: '2025-03-15', tipo_nomina: 'O', version_nomina: '1.2', categoria: 'Percepcion', tipo_concepto: '001',
  concepto: 'Sueldo', importe_gravado: 0, importe_exento: 0, importe: 0, ...x,
})

describe('column widths', () => {
  it('take the longer of header and values, numbers in plain form, missing as empty, plus 2; first record only', () => {
    expect(anchosColumnas([{ UUID: 'abc', Importe: 1234.56, Otra: null }, { UUID: 'abcdefgh', Importe: 5, Extra: 'no cuenta' }])).toEqual([10, 9, 6])
    expect(anchosColumnas([])).toBeUndefined()
  })
})

describe('items', () => {
  it('one row per item, amounts to cents, the exchange rate as received, dates formatted', () => {
    const libro = libroConceptosFilas([concepto({ cantidad: 2.345, valor_unitario: 10.005, importe: 1.004, descuento: 0.125 })])
    const h = hojas(libro).Conceptos
    expect(h[0]).toEqual([
      'UUID', 'Fecha', 'Tipo', 'Serie', 'Folio', 'RFC_Emisor', 'Emisor', 'RFC_Receptor', 'Receptor', 'Moneda', 'Tipo_Cambio',
      'Clave_ProdServ', 'Descripcion', 'Cantidad', 'Valor_Unitario', 'Importe', 'Descuento',
    ])
    expect(h[1]).toEqual(['U1', '15/03/2025', 'Ingreso', 'A', '1', 'EMI', 'Emisor', 'REC', 'Receptor', 'MXN', 1.123456, '01010101', 'Servicio', 2.35, 10.01, 1, 0.13])
    expect(anchos(libro, 'Conceptos')?.slice(0, 3)).toEqual([6, 12, 9])
  })

  it('pivots one row per CFDI; a repeated heading keeps the last amount; only the first CFDI columns get widths', () => {
    const libro = libroConceptosColumna([
      concepto({ uuid: 'U1', clave_prod_serv: '111', descripcion: 'Tornillo', importe: 10 }),
      concepto({ uuid: 'U1', clave_prod_serv: '111', descripcion: 'Tornillo', importe: 12.345 }),
      concepto({ uuid: 'U2', clave_prod_serv: '222', descripcion: 'x'.repeat(80), importe: 5 }),
      concepto({ uuid: 'U2', clave_prod_serv: '111', descripcion: 'Tornillo', importe: 1 }),
    ])
    const h = hojas(libro)['Conceptos Columna']
    const largo = `[222] ${'x'.repeat(54)}`
    expect(h[0]).toEqual(['UUID', 'Fecha', 'Tipo', 'RFC_Emisor', 'Emisor', 'RFC_Receptor', 'Receptor', '[111] Tornillo', largo])
    expect(h[1].slice(7)).toEqual([12.35, null])
    expect(h[2].slice(7)).toEqual([1, 5])
    expect(anchos(libro, 'Conceptos Columna')).toHaveLength(8)
  })

  it('an empty answer still gives a workbook whose sheet has no cell', () => {
    expect(hojas(libroConceptosFilas([]))).toEqual({ Conceptos: [] })
  })
})

describe('taxes', () => {
  const filas = [
    impuesto({ tipo_impuesto: 'IEPS', tasa: 0.265, base_impuesto: 100.005, importe: 26.5 }),
    impuesto({ tipo_impuesto: 'ISR', traslado_retencion: 'Retencion', tasa: 0.1, importe: 10 }),
    impuesto({ tipo_impuesto: 'IVA', importe: 16 }),
    impuesto({ uuid: 'U2', tipo_impuesto: 'IEPS', tasa: 0.08, base_impuesto: 50, importe: 4 }),
    impuesto({ uuid: 'U3', tipo_impuesto: 'IEPS', tasa: 0.265, base_impuesto: 10, importe: 2.65, traslado_retencion: 'Retencion' }),
  ]

  it('a sheet with every line, then one per tax that has lines; the rate to cents', () => {
    const h = hojas(libroImpuestos(filas))
    expect(Object.keys(h)).toEqual(['Todos', 'IVA', 'ISR', 'IEPS'])
    expect(h.Todos[0]).toEqual(['UUID', 'Fecha', 'Tipo_CFDI', 'RFC_Emisor', 'Emisor', 'RFC_Receptor', 'Receptor', 'Subtotal', 'Total', 'Moneda', 'Impuesto', 'Tipo', 'Tasa', 'Base', 'Importe'])
    expect(h.Todos[1].slice(10)).toEqual(['IEPS', 'Traslado', 0.27, 100.01, 26.5])
    expect(h.IEPS).toHaveLength(4)
    expect(Object.keys(hojas(libroImpuestos(filas.slice(2, 3))))).toEqual(['Todos', 'IVA'])
    expect(hojas(libroImpuestos([]))).toEqual({ Todos: [] })
  })

  it('IEPS by rate: ascending exact rates written as whole percents, lines counted, sums to cents', () => {
    const libro = libroIeps(filas)!
    const h = hojas(libro)
    expect(Object.keys(h)).toEqual(['IEPS Detalle', 'IEPS por Tasa'])
    expect(h['IEPS Detalle'][0]).toEqual(['UUID', 'Fecha', 'RFC_Emisor', 'Emisor', 'RFC_Receptor', 'Receptor', 'Tipo', 'Tasa_IEPS', 'Base', 'Importe_IEPS'])
    expect(h['IEPS Detalle'][1].slice(6)).toEqual(['Traslado', '27%', 100.01, 26.5])
    expect(h['IEPS por Tasa']).toEqual([
      ['Tasa', 'Num_CFDIs', 'Base_Total', 'Importe_Total'],
      ['8%', 1, 50, 4],
      ['27%', 2, 110.01, 29.15],
    ])
    expect(libroIeps(filas.slice(1, 3))).toBeNull()
  })
})

describe('payroll breakdown', () => {
  it('splits perceptions and deductions and sums per worker in order of first appearance', () => {
    const libro = libroNominaDesglosada([
      nomina({ rfc_receptor: 'BETO', nombre_receptor: 'Beto', importe_gravado: 1000.004, importe_exento: 0.004 }),
      nomina({ rfc_receptor: 'ANA', importe_gravado: 500, importe_exento: 100 }),
      nomina({ rfc_receptor: 'BETO', nombre_receptor: 'Alberto', categoria: 'Deduccion', tipo_concepto: '002', concepto: 'ISR', importe: 120.335 }),
    ])!
    const h = hojas(libro)
    expect(Object.keys(h)).toEqual(['Percepciones', 'Deducciones', 'Resumen Trabajadores'])
    expect(h.Percepciones[0]).toEqual([
      'UUID', 'Fecha', 'Fecha_Pago', 'Tipo_Nómina', 'Version', 'RFC_Emisor', 'RFC_Trabajador', 'Trabajador', 'CURP', 'Tipo_Percepcion',
      'Concepto', 'Importe_Gravado', 'Importe_Exento', 'Total',
    ])
    // A bare payment date is midnight UTC: the evening before in Mexico City.
    expect(h.Percepciones[1]).toEqual(['N1', '15/03/2025', '14/03/2025', 'O', '1.2', 'PAT', 'BETO', 'Beto', 'CURPANA', '001', 'Sueldo', 1000, 0, 1000.01])
    expect(h.Deducciones[0].slice(9)).toEqual(['Tipo_Deduccion', 'Concepto', 'Importe'])
    expect(h.Deducciones[1].slice(9)).toEqual(['002', 'ISR', 120.34])
    expect(h['Resumen Trabajadores']).toEqual([
      ['RFC_Trabajador', 'Trabajador', 'Total_Percepciones', 'Total_Deducciones', 'Neto'],
      ['BETO', 'Beto', 1000.01, 120.34, 879.67],
      ['ANA', 'Ana', 600, 0, 600],
    ])
  })

  it('deductions only: no perceptions sheet and a negative net; no rows at all: nothing', () => {
    const h = hojas(libroNominaDesglosada([nomina({ categoria: 'Deduccion', importe: 50 })])!)
    expect(Object.keys(h)).toEqual(['Deducciones', 'Resumen Trabajadores'])
    expect(h['Resumen Trabajadores'][1]).toEqual(['ANA', 'Ana', 0, 50, -50])
    expect(libroNominaDesglosada([])).toBeNull()
  })
})
