import { describe, expect, it } from 'vitest'
import type { CfdiCancelado, ReporteIvaMes } from '../../api/tipos'
import { anchos, columnasMoneda, hojas } from '../../../pruebas/releerLibro'
import { libroCanceladas, libroIva, sentidoNeto, sumasIva } from './calculos'

const mes = (m: string, x: Partial<ReporteIvaMes> = {}): ReporteIvaMes => ({
  mes: m,
  total_ingresos: 0,
  total_egresos: 0,
  iva_trasladado: 0,
  iva_acreditable: 0,
  iva_retenido: 0,
  isr_retenido: 0,
  ieps_trasladado: 0,
  ieps_acreditable: 0,
  iva_neto: 0,
  ...x,
})

describe('IVA/ISR report', () => {
  it.each([
    [0.004, 'cero'],
    [-0.004, 'cero'],
    [-0.009999, 'cero'],
    [0.01, 'pagar'],
    [-0.01, 'favor'],
    [1200, 'pagar'],
  ] as const)('a net IVA of %s reads %s', (x, s) => expect(sentidoNeto(x)).toBe(s))

  it('sums every column', () => {
    const s = sumasIva([mes('2025-01', { iva_neto: 0.1, total_ingresos: 10 }), mes('2025-02', { iva_neto: 0.2, ieps_trasladado: 3 })])
    expect(s.iva_neto).toBeCloseTo(0.3, 12)
    expect([s.total_ingresos, s.ieps_trasladado, s.isr_retenido]).toEqual([10, 3, 0])
  })

  it('writes the months in the order received and a TOTAL row of the unrounded sums', () => {
    const libro = libroIva(
      [
        mes('2025-03', { total_ingresos: 1000.005, iva_trasladado: 160.004, iva_neto: -0.002 }),
        mes('2025-01', { total_ingresos: 0.001, iva_trasladado: 0.003, iva_neto: -0.002 }),
        mes('2025-13', { isr_retenido: 5 }),
      ],
      '2025',
    )
    const h = hojas(libro)
    expect(Object.keys(h)).toEqual(['IVA-ISR 2025'])
    const filas = h['IVA-ISR 2025']
    expect(filas[0]).toEqual([
      'Mes', 'Período', 'Ingresos (total)', 'Egresos (total)', 'IVA Trasladado', 'IVA Acreditable', 'IVA Retenido',
      'ISR Retenido', 'IEPS Trasladado', 'IEPS Acreditable', 'IVA Neto a Pagar',
    ])
    expect(filas[1]).toEqual(['Marzo', '2025-03', 1000.005, 0, 160.004, 0, 0, 0, 0, 0, -0.002])
    expect(filas[2].slice(0, 2)).toEqual(['Enero', '2025-01'])
    expect(filas[3].slice(0, 2)).toEqual(['2025-13', '2025-13'])
    expect(filas[4].slice(0, 2)).toEqual(['TOTAL', ''])
    expect(filas[4][2]).toBe(1000.005 + 0.001)
    expect(filas[4][4]).toBe(160.004 + 0.003)
    expect(filas[4][7]).toBe(5)
    expect(filas[4][10]).toBe(-0.004)
    expect(anchos(libro, 'IVA-ISR 2025')).toEqual([14, 10, 16, 16, 16, 16, 14, 14, 16, 16, 18])
    // Every amount shows two decimals; the values themselves stay unrounded.
    expect(columnasMoneda(libro, 'IVA-ISR 2025')).toEqual(filas[0].slice(2))
  })
})

describe('cancelled CFDIs workbook', () => {
  it('one row per CFDI with the stored date and the column widths', () => {
    const c: CfdiCancelado = {
      uuid: 'U-1', fecha: '2025-02-03T10:00:00', tipo: 'Ingreso', serie: 'A', folio: '12', rfc_emisor: 'E', nombre_emisor: 'Emisor',
      rfc_receptor: 'R', nombre_receptor: 'Receptor', subtotal: 100, total: 116.5, moneda: 'USD', metodo_pago: 'PPD',
    }
    const libro = libroCanceladas([c])
    const h = hojas(libro).Canceladas
    expect(h[0]).toEqual(['UUID', 'Fecha', 'Tipo', 'Serie', 'Folio', 'RFC Emisor', 'Emisor', 'RFC Receptor', 'Receptor', 'Subtotal', 'Total', 'Moneda', 'Método Pago'])
    expect(h[1]).toEqual(['U-1', '2025-02-03T10:00:00', 'Ingreso', 'A', '12', 'E', 'Emisor', 'R', 'Receptor', 100, 116.5, 'USD', 'PPD'])
    expect(anchos(libro, 'Canceladas')).toEqual([38, 12, 8, 6, 8, 14, 30, 14, 30, 12, 12, 6, 12])
    expect(columnasMoneda(libro, 'Canceladas')).toEqual(['Subtotal', 'Total'])
  })
})
