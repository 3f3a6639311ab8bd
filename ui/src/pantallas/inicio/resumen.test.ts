import { describe, expect, it } from 'vitest'
import type { Cfdi } from '../../api/tipos'
import { diasParaVencer, resumenMes, saludo } from './resumen'

const YO = 'YO010101AAA'
const cfdi = (c: Partial<Cfdi>): Cfdi =>
  ({ fecha: '2025-06-10T12:00:00', tipo: 'Ingreso', estatus: 'Vigente', rfc_emisor: 'OTRO010101AAA', rfc_receptor: YO, total: 0, moneda: 'MXN', ...c }) as Cfdi

describe('resumenMes', () => {
  it('adds issued and received invoices in pesos, credit notes negative, payroll either way; cancelled ones only count', () => {
    const r = resumenMes(
      [
        cfdi({ rfc_emisor: YO, rfc_receptor: 'C1', total: 1000 }), // issued: income
        cfdi({ total: 300 }), // received: expense
        cfdi({ rfc_emisor: YO, rfc_receptor: 'C2', total: 500, estatus: 'Cancelado' }),
        cfdi({ tipo: 'Nomina', rfc_emisor: YO, rfc_receptor: 'EMP', total: 200 }),
        cfdi({ tipo: 'Nomina', total: 50 }), // a payroll receipt of the RFC as worker
        cfdi({ tipo: 'Egreso', rfc_emisor: YO, rfc_receptor: 'C3', total: 70 }), // a credit note issued
        cfdi({ tipo: 'Pago', total: 9 }),
        cfdi({ tipo: 'Ingreso', total: 100, moneda: 'USD', tipo_cambio: 18 }), // 1,800 pesos
        cfdi({ fecha: '2025-05-31T23:59:59', rfc_emisor: YO, total: 4000 }), // previous month
        cfdi({ rfc_emisor: 'A', rfc_receptor: 'B', total: 4000 }), // another taxpayer's
      ],
      YO,
      '2025-06',
    )
    // Issued 1,000 less the credit note of 70; received 300 and 100 USD at 18.
    expect(r).toEqual({ total: 8, ingresos: 930, gastos: 2100, nomina: 250, cancelados: 1, saldoNeto: -1420 })
  })

  it('an empty list gives zeros', () => {
    expect(resumenMes([], YO, '2025-06')).toEqual({ total: 0, ingresos: 0, gastos: 0, nomina: 0, cancelados: 0, saldoNeto: 0 })
  })
})

describe('diasParaVencer', () => {
  const ahora = new Date('2025-06-15T10:00:00-06:00')
  it.each([
    ['Wed, 16 Jul 2025 06:00:00 +0000', 31], // midnight in Mexico City 31 days on
    ['Tue, 15 Jul 2025 06:00:00 +0000', 30],
    ['Mon, 23 Jun 2025 06:00:00 +0000', 8],
    ['Sun, 22 Jun 2025 06:00:00 +0000', 7],
    ['Sun, 15 Jun 2025 23:00:00 +0000', 1], // later today
    ['Sun, 15 Jun 2025 06:00:00 +0000', 0], // today's midnight
    ['Fri, 13 Jun 2025 18:00:00 +0000', -1],
  ])('%s is %i days away', (texto, dias) => {
    expect(diasParaVencer(texto, ahora)).toBe(dias)
  })
  it('gives nothing for a text that is no date', () => {
    expect(diasParaVencer('nunca', ahora)).toBeNull()
  })
})

describe('greeting and month', () => {
  it.each([
    ['11:59', 'Buenos días'],
    ['12:00', 'Buenas tardes'],
    ['18:59', 'Buenas tardes'],
    ['19:00', 'Buenas noches'],
    ['00:00', 'Buenos días'],
  ])('at %s says %s', (hora, texto) => {
    expect(saludo(new Date(`2025-06-15T${hora}:00`))).toBe(texto)
  })
  it('adds the first word of the holder name', () => {
    expect(saludo(new Date('2025-06-15T20:00:00'), 'Juana Pérez García')).toBe('Buenas noches, Juana')
  })
})
