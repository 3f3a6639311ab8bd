// The reconciliation screen sums in pesos, each invoice and its payments at the invoice's exchange
// rate, while each row keeps its amounts in its own currency; its counts are grouped.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { act, render } from '@testing-library/react'

vi.mock('../../api/comandos', () => ({ obtenerConciliacionPpd: vi.fn(), obtenerAniosDisponibles: vi.fn(), guardarLibro: vi.fn() }))

import { obtenerAniosDisponibles, obtenerConciliacionPpd } from '../../api/comandos'
import type { ConciliacionPpdConCambio } from '../../api/tipos'
import { useFielStore } from '../../estado/fielStore'
import { PaginaConciliacion } from './PaginaConciliacion'

const pedir = vi.mocked(obtenerConciliacionPpd)
const YO = 'YO010101AAA'

const ppd = (x: Partial<ConciliacionPpdConCambio>): ConciliacionPpdConCambio => ({
  uuid_ppd: 'U',
  fecha: '2025-06-01T10:00:00',
  serie: 'A',
  folio: '1',
  rfc_emisor: YO,
  nombre_emisor: 'YO MISMO',
  rfc_receptor: 'CLI010101AAA',
  nombre_receptor: 'CLIENTE',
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

const mostrar = async (filas: ConciliacionPpdConCambio[]) => {
  pedir.mockResolvedValue(filas)
  render(<PaginaConciliacion />)
  await act(async () => {})
}
const texto = (prueba: string) => document.querySelector(`[data-prueba="${prueba}"]`)?.textContent
const lineaTotales = () => [...document.querySelectorAll('[data-prueba="linea-totales"] > span')].map((s) => s.textContent)
const tarjetas = () => [...document.querySelectorAll('[data-prueba="tarjetas-estado"] > div')].map((t) => t.textContent)
const tramos = () => [...document.querySelectorAll('[data-prueba="antiguedad"] .grid > div')].map((t) => t.textContent)
const celdas = () =>
  [...document.querySelectorAll('[data-prueba="tabla-ppd"] tbody tr:not([data-relleno])')].map((tr) =>
    [...tr.children].map((td) => td.textContent),
  )
const opciones = () => [...document.querySelectorAll('select[aria-label="Estado"] option')].map((o) => o.textContent)

beforeEach(() => {
  vi.resetAllMocks()
  vi.mocked(obtenerAniosDisponibles).mockResolvedValue(['2025'])
  useFielStore.setState({ rfcActivo: YO, fielInfo: null, fieles: [] })
})

describe('Conciliación PPD, sums in pesos', () => {
  it('asks for each invoice’s exchange rate', async () => {
    await mostrar([])
    expect(pedir).toHaveBeenCalledWith(YO, '2025')
  })

  it.each([
    // Two invoices of 17,852.75, one in pesos and one in dollars at 20: 17,852.75 + 357,055.00.
    { caso: 'a dollar invoice with its rate', moneda: 'USD', tipo_cambio: 20, total: '$374,907.75' },
    // The reader stores 1 for a foreign invoice that gave no rate, and a rate left 0 counts as 1, as
    // on every other screen: that invoice adds as pesos.
    { caso: 'a dollar invoice that gave no rate', moneda: 'USD', tipo_cambio: 1, total: '$35,705.50' },
    { caso: 'a rate stored as 0', moneda: 'USD', tipo_cambio: 0, total: '$35,705.50' },
    { caso: 'pesos only', moneda: 'MXN', tipo_cambio: 1, total: '$35,705.50' },
  ])('Total facturas with $caso: $total', async ({ moneda, tipo_cambio, total }) => {
    await mostrar([
      ppd({ uuid_ppd: 'MXN', total: 17852.75, saldo_insoluto: 17852.75 }),
      ppd({ uuid_ppd: 'OTRA', total: 17852.75, saldo_insoluto: 17852.75, moneda, tipo_cambio }),
    ])
    expect(lineaTotales()[0]).toBe(`Total facturas: ${total}`)
    // Both unpaid: the open balance is the same sum, on the line, the Pendiente card and its tile.
    expect(lineaTotales()[2]).toBe(`Saldo insoluto: ${total}`)
    expect(tarjetas()[2]).toBe(`Pendiente2Saldo pendiente: ${total}`)
    expect(tramos()[0]).toBe(`≤ 30 días2 fact.${total}`)
  })

  it('takes the payments of a dollar invoice at the invoice’s rate, on the line, the cards and the tiles', async () => {
    await mostrar([
      ppd({ uuid_ppd: 'PAGADA', estado: 'Pagado', total: 1000, moneda: 'USD', tipo_cambio: 17.1, total_pagado: 1000, num_pagos: 2 }),
      ppd({ uuid_ppd: 'PARCIAL', estado: 'Parcial', total: 500, moneda: 'USD', tipo_cambio: 20, total_pagado: 200, saldo_insoluto: 300, num_pagos: 1 }),
      ppd({ uuid_ppd: 'PESOS', estado: 'Parcial', total: 1160, total_pagado: 160, saldo_insoluto: 1000, num_pagos: 1 }),
      ppd({ uuid_ppd: 'VIEJA', fecha: '2025-01-02T10:00:00', total: 10, moneda: 'EUR', tipo_cambio: 21.5, saldo_insoluto: 10 }),
    ])
    // 17,100 + 10,000 + 1,160 + 215; 17,100 + 4,000 + 160; 6,000 + 1,000 + 215.
    expect(lineaTotales()).toEqual(['Total facturas: $28,475.00', 'Total pagado: $21,260.00', 'Saldo insoluto: $7,215.00'])
    expect(tarjetas()).toEqual([
      'Pagado1Monto total: $17,100.00',
      'Parcial2Monto total: $11,160.00',
      'Pendiente1Saldo pendiente: $215.00',
    ])
    expect(tramos()).toEqual(['≤ 30 días0 fact.$0.00', '31–60 días0 fact.$0.00', '61–90 días0 fact.$0.00', '> 90 días1 fact.$215.00'])
  })

  it('leaves each row its own amounts, in its own currency', async () => {
    await mostrar([
      ppd({ uuid_ppd: 'USD', total: 17852.75, moneda: 'USD', tipo_cambio: 20, total_pagado: 852.75, saldo_insoluto: 17000, num_pagos: 1 }),
      ppd({ uuid_ppd: 'MXN', total: 17852.75, saldo_insoluto: 17852.75 }),
    ])
    expect(celdas().map((c) => c.slice(4, 7))).toEqual([
      ['USD\u00a017,852.75', 'USD\u00a0852.75', 'USD\u00a017,000.00'],
      ['$17,852.75', '—', '$17,852.75'],
    ])
  })
})

describe('Conciliación PPD, counts', () => {
  it('groups every count as the invoices list does', async () => {
    const filas = Array.from({ length: 1234 }, (_, i) => ppd({ uuid_ppd: `P-${i}`, total: 1, saldo_insoluto: 1 }))
    filas.unshift(ppd({ uuid_ppd: 'MUCHOS', estado: 'Pagado', total: 1, total_pagado: 1, num_pagos: 1500 }))
    await mostrar(filas)
    expect(celdas()[0][7]).toBe('1,500')
    expect(opciones()).toEqual(['Todos (1,235)', 'Pagado (1)', 'Parcial (0)', 'Pendiente (1,234)'])
    expect(tarjetas()[2]).toBe('Pendiente1,234Saldo pendiente: $1,234.00')
    expect(tramos()[0]).toBe('≤ 30 días1,234 fact.$1,234.00')
    expect(texto('linea-totales')).toContain('Total facturas: $1,235.00')
  })
})
