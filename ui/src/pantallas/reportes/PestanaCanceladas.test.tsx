import { beforeEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, render, screen } from '@testing-library/react'

vi.mock('../../api/comandos', () => ({ obtenerCanceladas: vi.fn(), guardarLibro: vi.fn() }))

import { obtenerCanceladas } from '../../api/comandos'
import type { CanceladasEnColumnas } from '../../api/listaCanceladas'
import type { CfdiCanceladoConCambio } from '../../api/tipos'
import { useFielStore } from '../../estado/fielStore'
import { COMPARTIDOS_CANCELADAS, enColumnas } from '../../pruebas/columnas'
import { ALTO_FILA_DOBLE } from '../comun/filasVirtuales'
import { PestanaCanceladas } from './PestanaCanceladas'

const pedir = vi.mocked(obtenerCanceladas)
const YO = 'YO010101AAA'

const cancelada = (n: number, c: Partial<CfdiCanceladoConCambio> = {}): CfdiCanceladoConCambio => ({
  uuid: `U-${n}`,
  fecha: '2025-06-10T12:00:00',
  tipo: 'Ingreso',
  serie: 'A',
  folio: String(n),
  rfc_emisor: YO,
  nombre_emisor: 'YO MISMO',
  rfc_receptor: 'CLI010101AAA',
  nombre_receptor: 'CLIENTE',
  subtotal: 100,
  total: 116,
  moneda: 'MXN',
  metodo_pago: 'PUE',
  tipo_cambio: 1,
  ...c,
})

const consultar = async (filas: CfdiCanceladoConCambio[]) => {
  pedir.mockResolvedValue(enColumnas(filas, [...COMPARTIDOS_CANCELADAS]) as unknown as CanceladasEnColumnas)
  render(<PestanaCanceladas />)
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Consultar' })))
}
const caja = () => document.querySelector<HTMLElement>('[data-prueba="caja-tabla-canceladas"]')!
const filasDibujadas = () => [...document.querySelectorAll('[data-prueba="tabla-canceladas"] tbody tr:not([data-relleno])')]
const folios = () => filasDibujadas().map((tr) => tr.children[2].textContent)
const relleno = () => [...document.querySelectorAll<HTMLElement>('[data-relleno] td')].reduce((s, td) => s + parseFloat(td.style.height), 0)
const resumen = () => document.querySelector('[data-prueba="resumen-canceladas"]')?.textContent

beforeEach(() => {
  vi.resetAllMocks()
  useFielStore.setState({ rfcActivo: YO, fielInfo: null, fieles: [] })
})

describe('Canceladas, a long list', () => {
  it('draws only the rows in view of thousands, keeps the height of the rest, and follows the scroll', async () => {
    const N = 3_000
    await consultar(Array.from({ length: N }, (_, i) => cancelada(i)))
    expect(pedir).toHaveBeenCalledWith(YO, '', '')
    expect(resumen()).toMatch(/^3,000 CFDIs cancelados · Monto total: /)

    // jsdom lays nothing out: the box counts as tall as the window (768 px), 15 rows, plus the margin below.
    const alVer = folios()
    expect(alVer.length).toBeLessThan(40)
    expect(alVer[0]).toBe('A-0')
    expect(alVer).toEqual(alVer.map((_, k) => `A-${k}`))
    // The undrawn rows still take their room, so the scroll bar spans the whole list.
    expect(relleno() + filasDibujadas().length * ALTO_FILA_DOBLE).toBe(N * ALTO_FILA_DOBLE)

    for (const desde of [1_234, N - 10]) {
      await act(async () => {
        caja().scrollTop = desde * ALTO_FILA_DOBLE
        caja().dispatchEvent(new Event('scroll'))
      })
      const vistos = folios()
      expect(vistos.length).toBeLessThan(40)
      expect(vistos).toContain(`A-${desde}`)
      expect(vistos).not.toContain('A-0')
      expect(relleno() + vistos.length * ALTO_FILA_DOBLE).toBe(N * ALTO_FILA_DOBLE)
    }
    // At the bottom the last row is drawn and nothing is left below it.
    expect(folios().at(-1)).toBe(`A-${N - 1}`)
  })
})

describe('Canceladas, Monto total', () => {
  it.each([
    { caso: 'pesos only', filas: [cancelada(1), cancelada(2, { total: 1000.5 })], monto: '$1,116.50' },
    // A dollar invoice at its own rate; a rate stored as 0 counts as 1, as everywhere else.
    { caso: 'a dollar invoice', filas: [cancelada(1), cancelada(2, { total: 100, moneda: 'USD', tipo_cambio: 17.5 })], monto: '$1,866.00' },
    { caso: 'a rate of zero', filas: [cancelada(1, { total: 10, moneda: 'EUR', tipo_cambio: 0 })], monto: '$10.00' },
    // The total of the cancelled documents as they were issued: a credit note adds its amount too.
    { caso: 'a credit note in dollars', filas: [cancelada(1, { tipo: 'Egreso', total: 10, moneda: 'USD', tipo_cambio: 20 })], monto: '$200.00' },
  ])('$caso: $monto', async ({ filas, monto }) => {
    await consultar(filas)
    expect(resumen()).toBe(`${filas.length} CFDIs cancelados · Monto total: ${monto}`)
  })

  it('leaves each row its own amounts, written in its own currency', async () => {
    await consultar([
      cancelada(7, { subtotal: 90, total: 100, moneda: 'USD', tipo_cambio: 17.5 }),
      cancelada(8),
      // A payment: its zero in "XXX" reads as a peso zero, and its column still says what it carries.
      cancelada(9, { tipo: 'Pago', subtotal: 0, total: 0, moneda: 'XXX', metodo_pago: '' }),
    ])
    const celdas = filasDibujadas().map((f) => [...f.children].map((td) => td.textContent).slice(5))
    expect(celdas).toEqual([
      ['USD\u00a090.00', 'USD\u00a0100.00', 'USD', 'PUE'],
      ['$100.00', '$116.00', 'MXN', 'PUE'],
      ['$0.00', '$0.00', 'XXX', '—'],
    ])
  })

  it('groups the count as the invoices list does', async () => {
    await consultar(Array.from({ length: 29_836 }, (_, k) => cancelada(k, { total: 1 })))
    expect(resumen()).toBe('29,836 CFDIs cancelados · Monto total: $29,836.00')
  })
})
