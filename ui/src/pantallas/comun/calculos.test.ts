import { describe, expect, it } from 'vitest'
import { alCentavo, hoyUtc, nombreMes, serieFolio } from './calculos'

describe('shared rules', () => {
  it.each([
    [0.125, 0.13],
    [-0.125, -0.12], // halves upward, also below zero
    [2.345, 2.35],
    [10, 10],
  ])('alCentavo(%s) is %s', (x, y) => expect(alCentavo(x)).toBe(y))

  it.each([
    ['2025-01', 'Enero'],
    ['2025-12', 'Diciembre'],
    ['2025-13', '2025-13'],
    ['2025-', '2025-'],
    ['2025', '2025'],
  ])('nombreMes(%j) is %j', (p, n) => expect(nombreMes(p)).toBe(n))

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
