import { describe, expect, it } from 'vitest'
import { nombreMes, periodoAnterior, periodoDe, tituloPeriodo } from './periodos'

describe('months and periods', () => {
  it.each([
    ['2025-01', 'Enero'],
    ['2025-12', 'Diciembre'],
    ['2025-13', '2025-13'],
    ['2025-', '2025-'],
    ['2025', '2025'],
  ])('nombreMes(%j) is %j', (p, n) => expect(nombreMes(p)).toBe(n))

  it.each([
    ['2025-05', 'Mayo 2025'],
    ['2024-12', 'Diciembre 2024'],
    ['2025-13', '13 2025'],
    ['', ''],
  ])('titles %j as %j', (p, t) => expect(tituloPeriodo(p)).toBe(t))

  // The tests run in America/Mexico_City: the local month, not the UTC one.
  it.each([
    ['2025-03-01T00:30:00', '2025-03', '2025-02'],
    ['2025-01-15T10:00:00', '2025-01', '2024-12'],
    ['2025-06-15T10:00:00', '2025-06', '2025-05'],
    ['2025-03-31T23:59:00', '2025-03', '2025-02'],
  ])('on %s the period is %s and the one before %s', (hoy, este, anterior) => {
    expect(periodoDe(new Date(hoy))).toBe(este)
    expect(periodoAnterior(new Date(hoy))).toBe(anterior)
  })
})
