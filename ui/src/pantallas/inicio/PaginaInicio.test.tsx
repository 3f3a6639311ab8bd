import { beforeEach, describe, expect, it, vi } from 'vitest'
import { act, render, screen } from '@testing-library/react'
import { MemoryRouter } from 'react-router'

vi.mock('../../api/listaCfdis', () => ({ obtenerCfdisLigeros: vi.fn() }))

import { obtenerCfdisLigeros, type CfdiFila } from '../../api/listaCfdis'
import { useCfdiStore } from '../../estado/cfdiStore'
import { useFielStore } from '../../estado/fielStore'
import { diasDelPeriodo } from './cfdisDelMes'
import { PaginaInicio } from './PaginaInicio'

const pedir = vi.mocked(obtenerCfdisLigeros)
const YO = 'YO010101AAA'

const fila = (c: Partial<CfdiFila>): CfdiFila =>
  ({ uuid: 'U', fecha: '2025-06-10T12:00:00', tipo: 'Ingreso', estatus: 'Vigente', rfc_emisor: 'PRV010101AAA', rfc_receptor: YO, total: 0, moneda: 'MXN', tipo_cambio: 1, ...c }) as CfdiFila

// The clock of the tests stands at 15 June 2025.
const JUNIO = [
  fila({ uuid: 'EMITIDA', rfc_emisor: YO, rfc_receptor: 'CLI010101AAA', total: 5000 }),
  fila({ uuid: 'RECIBIDA', total: 1160 }),
  fila({ uuid: 'USD', total: 100, moneda: 'USD', tipo_cambio: 17.5 }),
  fila({ uuid: 'NOMINA', tipo: 'Nomina', rfc_emisor: YO, rfc_receptor: 'EMP010101AAA', total: 800 }),
  fila({ uuid: 'CANCELADA', rfc_emisor: YO, rfc_receptor: 'CLI010101AAA', total: 999, estatus: 'Cancelado' }),
]
const FUERA_DEL_MES = [fila({ uuid: 'MAYO', fecha: '2025-05-31T23:59:59', rfc_emisor: YO, total: 7000 })]

const asentar = () => act(async () => {})
const montar = () =>
  render(
    <MemoryRouter>
      <PaginaInicio />
    </MemoryRouter>,
  )
const textos = () => [...document.querySelectorAll('[data-prueba="tarjeta"], [data-prueba="saldo-neto"]')].map((t) => t.textContent)

beforeEach(() => {
  vi.resetAllMocks()
  useFielStore.setState({ rfcActivo: YO, fielInfo: null, fieles: [] })
  useCfdiStore.setState({ cfdis: [], rfcCargado: null })
})

describe('PaginaInicio, month figures', () => {
  it('without the list held asks only for the active RFC’s month, and shows the figures the whole list gives', async () => {
    pedir.mockResolvedValue(JUNIO)
    montar()
    expect(screen.getByText('Cargando CFDIs…')).toBeTruthy()
    await asentar()
    expect(pedir).toHaveBeenCalledTimes(1)
    expect(pedir).toHaveBeenCalledWith(YO, '2025-06-01', '2025-06-30')
    const delMes = textos()
    expect(delMes).toEqual([
      'Ingresos vigentes$5,000.005 CFDIs',
      'Gastos vigentes$2,910.00',
      'Nómina vigente$800.00',
      'Cancelados1en el mes',
      'Saldo neto del mes (Ingresos − Gastos − Nómina)$1,290.00',
    ])

    // The same figures from the invoices screen's whole list, which asks nothing more.
    useCfdiStore.setState({ cfdis: [...JUNIO, ...FUERA_DEL_MES], rfcCargado: YO })
    await asentar()
    expect(textos()).toEqual(delMes)
    expect(pedir).toHaveBeenCalledTimes(1)
  })

  it('a list held for another RFC does not count: the active RFC’s month is asked for', async () => {
    useCfdiStore.setState({ cfdis: JUNIO, rfcCargado: 'OTRO010101AA' })
    pedir.mockResolvedValue([])
    montar()
    await asentar()
    expect(pedir).toHaveBeenCalledWith(YO, '2025-06-01', '2025-06-30')
    expect(textos()[0]).toBe('Ingresos vigentes$0.000 CFDIs')
  })

  it('keeps only the answer for the RFC now active, and shows a failure’s text instead of figures', async () => {
    let responderViejo!: (f: CfdiFila[]) => void
    pedir.mockReturnValueOnce(new Promise((r) => (responderViejo = r))).mockRejectedValueOnce('database is locked')
    montar()
    await asentar()
    act(() => useFielStore.setState({ rfcActivo: 'NUEVO010101AA' }))
    await asentar()
    expect(pedir).toHaveBeenLastCalledWith('NUEVO010101AA', '2025-06-01', '2025-06-30')
    await act(async () => responderViejo(JUNIO))
    expect(screen.getByText('database is locked')).toBeTruthy()
    expect(textos()).toEqual([])
  })

  it('without an active RFC asks nothing and shows no month', async () => {
    useFielStore.setState({ rfcActivo: '' })
    montar()
    await asentar()
    expect(pedir).not.toHaveBeenCalled()
    expect(document.querySelector('[data-prueba="resumen-mes"]')).toBeNull()
  })
})

describe('diasDelPeriodo', () => {
  it.each([
    ['2025-06', ['2025-06-01', '2025-06-30']],
    ['2024-02', ['2024-02-01', '2024-02-29']],
    ['2025-02', ['2025-02-01', '2025-02-28']],
    ['2025-12', ['2025-12-01', '2025-12-31']],
  ])('%s spans %j', (periodo, dias) => {
    expect(diasDelPeriodo(periodo)).toEqual(dias)
  })
})
