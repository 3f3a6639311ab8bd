import { describe, expect, it } from 'vitest'
import { formatoFecha, formatoMoneda } from '../../lib/formato'
import { anchoMono, anchoPalabras, FORMA_FECHA, FORMA_MONTO_CON_MONEDA, MAYOR_MONTO } from './anchos'

describe('the widest forms columns are sized for', () => {
  it('no currency writes the largest amount longer than the form the columns hold', () => {
    for (const moneda of ['MXN', 'USD', 'EUR', 'JPY', 'XXX', 'AMD', 'ZZZ', '', null])
      expect([...formatoMoneda(MAYOR_MONTO, moneda)].length, String(moneda)).toBeLessThanOrEqual([...FORMA_MONTO_CON_MONEDA].length)
  })

  it('every date is written in as many characters as the form', () => {
    for (const texto of ['2020-08-08T08:08:08', '2024-12-31T23:59:59', '2025-01-01', 'Thu, 01 Jan 2015 10:00:00 -0600'])
      expect(formatoFecha(texto)).toHaveLength(FORMA_FECHA.length)
  })
})

describe('widths in whole pixels', () => {
  it.each([
    // text, px, tracking em → px: an advance of 0.6 em rounded up to whole pixels, less the tracking
    ['00/00/0000', 13, -0.025, 77],
    ['00/00/0000', 12, 0, 80],
    ['USD 9,999,999,999.99', 13, -0.025, 154],
  ])('%s at %d px with %d em of tracking takes %d px', (texto, px, espaciado, ancho) => {
    expect(anchoMono(texto, px, espaciado)).toBe(ancho)
  })

  it('a column of words is as wide as its longest word', () => {
    expect(anchoPalabras(['Pago', 'Cancelado', 'Vigente'], 12)).toBe(9 * 8)
  })
})
