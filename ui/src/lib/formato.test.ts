import { describe, expect, it, vi } from 'vitest'
import { formatoFecha, formatoMoneda, MESES, OPCIONES_MES } from './formato'

describe('formatoMoneda', () => {
  it.each([
    [1234.5, 'MXN', '$1,234.50'],
    [1234567.891, 'MXN', '$1,234,567.89'],
    [0, 'MXN', '$0.00'],
    [-250, 'MXN', '-$250.00'],
    [10, '', '$10.00'],
    [10, undefined, '$10.00'],
    [10, null, '$10.00'],
    [99.999, 'MXN', '$100.00'],
    // A payment CFDI's "XXX" ("no currency") reads as pesos, never with the generic sign "¤".
    [0, 'XXX', '$0.00'],
    [1234.5, 'XXX', '$1,234.50'],
    [0, 'xxx', '$0.00'],
    // A code written loosely is still its currency; blanks alone are none.
    [1234.5, 'mxn', '$1,234.50'],
    [1234.5, ' MXN ', '$1,234.50'],
    [1234.5, ' usd', 'USD\u00a01,234.50'],
    [10, '   ', '$10.00'],
  ])('%s %j → %s', (monto, moneda, esperado) => {
    expect(formatoMoneda(monto, moneda)).toBe(esperado)
  })

  it('never writes the generic currency sign, whatever code a CFDI carries', () => {
    // Every currency the engine knows, the ISO codes that are no money of a country (metals, funds,
    // testing, none), ones nobody issues, and the same written in lower case.
    const codigos = [
      ...Intl.supportedValuesOf('currency'),
      ...['XAG', 'XAU', 'XBA', 'XBB', 'XBC', 'XBD', 'XDR', 'XPD', 'XPT', 'XSU', 'XTS', 'XUA', 'XXX'],
      ...['ZZZ', 'QQQ', 'ABC'],
    ]
    const conSigno = [...codigos, ...codigos.map((c) => c.toLowerCase())].filter((c) => formatoMoneda(1, c).includes('¤'))
    expect(conSigno).toEqual([])
  })

  it('writes a code the locale data has no sign for as the code itself', async () => {
    // Which codes those are depends on the engine's locale data; here one is made to lack it, in a
    // fresh copy of the module, whose formatters are not made yet.
    vi.resetModules()
    const fresco = await import('./formato')
    const Original = Intl.NumberFormat
    const sinSigno = vi.spyOn(Intl, 'NumberFormat').mockImplementation(function (locales, opciones) {
      const f = new Original(locales, opciones)
      if (opciones?.currency !== 'XAU' || opciones.currencyDisplay === 'code') return f
      return {
        format: (n: number | bigint) => f.format(n).replace('XAU', '¤'),
        formatToParts: (n: number | bigint) => f.formatToParts(n).map((p) => (p.type === 'currency' ? { ...p, value: '¤' } : p)),
      } as Intl.NumberFormat
    } as typeof Intl.NumberFormat)
    try {
      expect(fresco.formatoMoneda(1234.5, 'XAU')).toBe('XAU\u00a01,234.50')
      expect(fresco.formatoMoneda(1234.5, 'USD')).toBe('USD\u00a01,234.50')
    } finally {
      sinSigno.mockRestore()
    }
  })

  it('shows another currency in the es-MX form of that currency', () => {
    const texto = formatoMoneda(1500, 'USD')
    expect(texto).toContain('1,500.00')
    expect(texto).toMatch(/USD|US\$/)
  })

  it.each([['PESOS'], ['US'], ['12X'], ['M$N']])('falls back to the plain number and the code when %s is refused', (codigo) => {
    expect(formatoMoneda(1234.5, codigo)).toBe(`1,234.50 ${codigo}`)
    expect(formatoMoneda(1234.5, ` ${codigo.toLowerCase()} `)).toBe(`1,234.50 ${codigo.toLowerCase()}`)
  })
})

describe('formatoFecha', () => {
  // The tests run in America/Mexico_City (UTC−6 all year since 2022).
  it.each([
    ['', ''],
    [null, ''],
    [undefined, ''],
    ['2024-03-15T10:20:30', '15/03/2024'],
    ['2024-03-15T23:59:59', '15/03/2024'],
    // A bare ISO date is midnight UTC: the evening before in Mexico City.
    ['2024-03-15', '14/03/2024'],
    ['Mon, 15 Mar 2027 23:30:00 +0000', '15/03/2027'],
    ['Tue, 16 Mar 2027 03:00:00 +0000', '15/03/2027'],
    ['2024-01-05T00:00:00Z', '04/01/2024'],
  ])('%s → %s', (texto, esperado) => {
    expect(formatoFecha(texto)).toBe(esperado)
  })

  it('shows a text that is no date as it came', () => {
    expect(formatoFecha('15/03/2024')).toBe('15/03/2024')
    expect(formatoFecha('pendiente')).toBe('pendiente')
  })
})

describe('MESES', () => {
  it('names the twelve months in calendar order with two-digit values', () => {
    expect(MESES).toHaveLength(12)
    expect(MESES[0]).toBe('Enero')
    expect(MESES[2]).toBe('Marzo')
    expect(MESES[11]).toBe('Diciembre')
    expect(OPCIONES_MES[0]).toEqual({ valor: '01', nombre: 'Enero' })
    expect(OPCIONES_MES[11]).toEqual({ valor: '12', nombre: 'Diciembre' })
  })
})
