import { describe, expect, it } from 'vitest'
import type { ConciliacionPpdConCambio } from '../../api/tipos'
import { anchos, columnasMoneda, hojas } from '../../../pruebas/releerLibro'
import { antiguedad, conteos, filasMostradas, libroConciliacion, montoDeEstado } from './calculos'

const ppd = (x: Partial<ConciliacionPpdConCambio>): ConciliacionPpdConCambio => ({
  uuid_ppd: 'U',
  fecha: '2025-06-01T10:00:00',
  serie: '',
  folio: '',
  rfc_emisor: 'E',
  nombre_emisor: 'Emisor',
  rfc_receptor: 'R',
  nombre_receptor: 'Receptor',
  total: 0,
  moneda: 'MXN',
  total_pagado: 0,
  saldo_insoluto: 0,
  num_pagos: 0,
  ultimo_pago: '',
  estado: 'Pendiente',
  tipo_cambio: 1,
  ...x,
})

// The clock: 15 June 2025, 10:00 in Mexico City.
const AHORA = new Date('2025-06-15T10:00:00-06:00')

describe('PPD reconciliation', () => {
  const filas = [
    ppd({ uuid_ppd: 'A', estado: 'Pagado', total: 100, total_pagado: 100 }),
    ppd({ uuid_ppd: 'B', estado: 'Parcial', total: 200, total_pagado: 50, saldo_insoluto: 150, fecha: '2024-01-01T00:00:00' }),
    ppd({ uuid_ppd: 'C', estado: 'Pendiente', total: 300, saldo_insoluto: 300, moneda: 'USD', tipo_cambio: 17 }),
    ppd({ uuid_ppd: 'D', estado: 'Pendiente', total: 10, saldo_insoluto: 0.0005 }),
    ppd({ uuid_ppd: 'E', estado: 'Otro', total: 1 }),
  ]

  it('counts by state and filters the rows shown only', () => {
    expect(conteos(filas)).toEqual({ Pagado: 1, Parcial: 1, Pendiente: 2 })
    expect(filasMostradas(filas, 'Pagado').map((f) => f.uuid_ppd)).toEqual(['A'])
    expect(filasMostradas(filas, '').map((f) => f.uuid_ppd)).toEqual(['A', 'B', 'C', 'D', 'E'])
  })

  it('state cards: Pendiente sums the open balance, the others the invoiced total, in pesos (USD at its rate)', () => {
    expect(montoDeEstado(filas, 'Pagado')).toBe(100)
    expect(montoDeEstado(filas, 'Parcial')).toBe(200)
    expect(montoDeEstado(filas, 'Pendiente')).toBe(5100.0005)
  })

  it.each([
    ['30 days and some hours ago', '2025-05-16T08:00:00', 0],
    ['31 days ago', '2025-05-15T10:00:00', 1],
    ['60 days ago', '2025-04-16T10:00:00', 1],
    ['61 days ago', '2025-04-15T09:00:00', 2],
    ['90 days ago', '2025-03-17T10:00:00', 2],
    ['91 days ago', '2025-03-16T10:00:00', 3],
    ['in the future', '2025-07-01T10:00:00', 0],
  ])('a Pendiente invoice dated %s falls in tile %i', (_, fecha, tramo) => {
    const t = antiguedad([ppd({ fecha, saldo_insoluto: 7 })], AHORA)
    expect(t.map((x) => x.cuenta)).toEqual([0, 1, 2, 3].map((i) => (i === tramo ? 1 : 0)))
    expect(t[tramo].saldo).toBe(7)
  })

  it('ages no Parcial or Pagado invoice', () => {
    const t = antiguedad([ppd({ estado: 'Parcial', saldo_insoluto: 5, fecha: '2020-01-01T00:00:00' }), ppd({ estado: 'Pagado' })], AHORA)
    expect(t.map((x) => x.cuenta)).toEqual([0, 0, 0, 0])
    expect(t.map((x) => x.etiqueta)).toEqual(['≤ 30 días', '31–60 días', '61–90 días', '> 90 días'])
  })

  it('the workbook holds the rows shown, stored values, unrounded amounts and the widths', () => {
    const libro = libroConciliacion(filasMostradas(filas, 'Pendiente'))
    const h = hojas(libro)['Conciliación PPD']
    expect(h[0]).toEqual([
      'UUID', 'Fecha', 'Serie', 'Folio', 'RFC Emisor', 'Emisor', 'RFC Receptor', 'Receptor', 'Total Factura', 'Moneda',
      'Total Pagado', 'Saldo Insoluto', 'Núm. Pagos', 'Último Pago', 'Estado',
    ])
    expect(h.slice(1).map((r) => [r[0], r[8], r[9], r[11], r[14]])).toEqual([
      ['C', 300, 'USD', 300, 'Pendiente'],
      ['D', 10, 'MXN', 0.0005, 'Pendiente'],
    ])
    expect(anchos(libro, 'Conciliación PPD')).toEqual([38, 12, 6, 8, 14, 30, 14, 30, 14, 6, 14, 14, 10, 12, 10])
    expect(columnasMoneda(libro, 'Conciliación PPD')).toEqual(['Total Factura', 'Total Pagado', 'Saldo Insoluto'])
  })
})
