// The invoices table and the drawer show a CFDI's amounts in its own currency, through the one
// currency format of the page: a payment's "XXX" included.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { act, render } from '@testing-library/react'

vi.mock('../../api/comandos', () => ({ obtenerCfdiDetalle: vi.fn() }))

import { obtenerCfdiDetalle } from '../../api/comandos'
import type { CfdiFila } from '../../api/listaCfdis'
import type { Cfdi } from '../../api/tipos'
import { PanelDetalleCfdi } from './PanelDetalleCfdi'
import { TablaFacturas } from './TablaFacturas'

const fila = (c: Partial<Cfdi>): Cfdi =>
  ({
    uuid: 'AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE',
    fecha: '2025-06-10T12:00:00',
    fecha_timbrado: '2025-06-10T12:00:05',
    tipo: 'Ingreso',
    estatus: 'Vigente',
    serie: null,
    folio: null,
    rfc_emisor: 'EMI010101AAA',
    nombre_emisor: 'EMISORA',
    rfc_receptor: 'REC010101AAA',
    nombre_receptor: 'RECEPTORA',
    uso_cfdi: 'CP01',
    subtotal: 0,
    descuento: 0,
    total: 0,
    moneda: 'MXN',
    tipo_cambio: 1,
    metodo_pago: null,
    forma_pago: null,
    lugar_expedicion: '06600',
    ...c,
  }) as Cfdi

const CASOS = [
  { caso: 'a payment in XXX', cfdi: fila({ tipo: 'Pago', moneda: 'XXX' }), total: '¤0.00' },
  { caso: 'pesos', cfdi: fila({ total: 1160 }), total: '$1,160.00' },
  { caso: 'dollars', cfdi: fila({ total: 100, moneda: 'USD', tipo_cambio: 17.5 }), total: 'USD\u00a0100.00' },
]

beforeEach(() => vi.resetAllMocks())

describe('amounts in the CFDI’s own currency', () => {
  it.each(CASOS)('the table shows $caso as $total', ({ cfdi, total }) => {
    render(<TablaFacturas filas={[cfdi]} orden={[]} onOrden={() => {}} seleccion={null} onSeleccion={() => {}} />)
    const celdas = [...document.querySelectorAll(`tr[data-uuid="${cfdi.uuid}"] td`)].map((td) => td.textContent)
    expect(celdas).toContain(total)
  })

  it.each(CASOS)('the drawer shows $caso as $total', async ({ cfdi, total }) => {
    vi.mocked(obtenerCfdiDetalle).mockResolvedValue({ ...cfdi, impuestos: [], conceptos: [], pagos: [], nomina: null } as unknown as Cfdi)
    render(<PanelDetalleCfdi fila={cfdi as CfdiFila} onCerrar={() => {}} />)
    await act(async () => {})
    const importes = [...document.querySelectorAll('[data-prueba="panel-detalle"] section')].find((s) => s.textContent?.startsWith('Importes'))
    const lineaTotal = [...importes!.querySelectorAll('div')].find((d) => d.firstElementChild?.textContent === 'Total')
    expect(lineaTotal?.lastElementChild?.textContent).toBe(total)
  })
})
