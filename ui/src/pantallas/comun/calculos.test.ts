import { describe, expect, it } from 'vitest'
import { hoyUtc, serieFolio, totalEnPesos } from './calculos'

describe('shared rules', () => {
  it('dates file names in UTC: after 18:00 in Mexico City it is already tomorrow', () => {
    expect(hoyUtc(new Date('2025-06-15T17:59:00-06:00'))).toBe('2025-06-15')
    expect(hoyUtc(new Date('2025-06-15T18:00:00-06:00'))).toBe('2025-06-16')
  })

  it.each([
    ['A', '12', 'A-12'],
    ['', '12', '12'],
    [null, null, '—'],
    ['', '', '—'],
  ])('serie %j and folio %j read %j', (s, f, t) => expect(serieFolio(s, f)).toBe(t))
})

describe('totalEnPesos', () => {
  // The rule of the tax reports: the document's own rate, 1 for none or 0, credit notes negative.
  it.each([
    ['Ingreso', 116, 1, 116],
    ['Ingreso', 100, 17.5, 1750],
    ['Ingreso', 100, 0, 100],
    ['Egreso', 11.6, 17.5, -203],
    ['Egreso', 58, 1, -58],
    ['Nomina', 21500, 1, 21500],
  ] as const)('%s of %s at %s is %s pesos', (tipo, total, tipo_cambio, pesos) => {
    expect(totalEnPesos({ tipo, total, tipo_cambio })).toBeCloseTo(pesos, 9)
  })
})
