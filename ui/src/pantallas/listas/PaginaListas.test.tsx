// The alerts table shows each CFDI's total in the CFDI's own currency, asked of the native half.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { act, render } from '@testing-library/react'

vi.mock('../../api/comandos', () => ({
  obtenerAlertasCfdis: vi.fn(),
  obtenerStatsListas: vi.fn(),
  descargarListaSat: vi.fn(),
  importarListaNegra: vi.fn(),
}))

import { obtenerAlertasCfdis, obtenerStatsListas } from '../../api/comandos'
import type { AlertaCfdiConMoneda } from '../../api/tipos'
import { useFielStore } from '../../estado/fielStore'
import { PaginaListas } from './PaginaListas'

const YO = 'YO010101AAA'
const alerta = (uuid: string, total: number, moneda: string) =>
  ({ uuid, fecha: '2025-03-15T10:00:00', tipo_cfdi: 'Ingreso', rfc_emisor: 'MAL010101AAA', nombre_emisor: 'MAL', rfc_receptor: YO,
     nombre_receptor: 'YO', total, moneda, alerta_emisor: '69-B', alerta_receptor: '', sit_emisor: '', sit_receptor: '' }) as AlertaCfdiConMoneda

beforeEach(() => {
  vi.resetAllMocks()
  vi.mocked(obtenerStatsListas).mockResolvedValue([])
  useFielStore.setState({ rfcActivo: YO, fielInfo: null, fieles: [] })
})

describe('PaginaListas, alerts', () => {
  it('writes each total in its CFDI’s currency; none stored and a payment’s XXX are pesos', async () => {
    vi.mocked(obtenerAlertasCfdis).mockResolvedValue([
      alerta('USD', 59601, 'USD'), alerta('MXN', 1160, 'MXN'), alerta('NADA', 10, ''), alerta('EUR', 5, 'EUR'), alerta('PAGO', 0, 'XXX'),
    ])
    render(<PaginaListas />)
    await act(async () => {})
    expect(obtenerAlertasCfdis).toHaveBeenCalledWith(YO)
    const totales = [...document.querySelectorAll('[data-prueba="tabla-alertas"] tbody tr:not([data-relleno])')].map(
      (tr) => tr.children[4].textContent,
    )
    expect(totales).toEqual(['USD\u00a059,601.00', '$1,160.00', '$10.00', 'EUR\u00a05.00', '$0.00'])
  })
})
