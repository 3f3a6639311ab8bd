// The invoices table and the drawer show a CFDI's amounts in its own currency, through the one
// currency format of the page: a payment's "XXX" included, which reads as pesos.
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
  // A payment's "XXX" total reads as a peso zero, never with the generic sign "¤".
  { caso: 'a payment in XXX', cfdi: fila({ tipo: 'Pago', moneda: 'XXX' }), total: '$0.00' },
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

describe('the drawer writes every amount in the CFDI’s own currency', () => {
  const detalle = (moneda: string) =>
    ({
      ...fila({ moneda, tipo_cambio: 17.5, subtotal: 59601, total: 69137.16, descuento: 10 }),
      impuestos: [{ tipo: 'IVA', traslado_retencion: 'Traslado', tasa: 0.16, base_impuesto: 59601, importe: 9536.16 }],
      conceptos: [{ descripcion: 'Licencia', cantidad: 2, unidad: 'Pieza', clave_unidad: 'H87', valor_unitario: 29805.5, importe: 59611, descuento: 10 }],
      pagos: [],
      nomina: {
        tipo_nomina: 'O', fecha_inicial_pago: '2025-06-01', fecha_final_pago: '2025-06-15', fecha_pago: '2025-06-15', num_dias_pagados: 15,
        rfc_patron: 'EMI010101AAA', curp_trabajador: 'CURP', num_seguridad_social: '1', salario_base: 500, salario_diario_integrado: 520.5,
        total_percepciones: 7500, total_deducciones: 1200, total_otros_pagos: 0,
      },
    }) as unknown as Cfdi
  // Every figure with decimals in the drawer, by section: Importes, Impuestos, Conceptos, Nómina.
  const CIFRAS = ['59,601.00', '10.00', '69,137.16', '59,601.00', '9,536.16', '29,805.50', '59,611.00', '10.00', '500.00', '520.50', '7,500.00', '1,200.00', '0.00']
  const cifras = () => document.querySelector('[data-prueba="panel-detalle"]')!.textContent!.match(/(?:USD|EUR|\$)?\u00a0?[\d,]+\.\d\d/g)

  it.each([
    ['USD', (n: string) => `USD\u00a0${n}`],
    ['EUR', (n: string) => `EUR\u00a0${n}`],
    ['MXN', (n: string) => `$${n}`],
  ])('%s', async (moneda, forma) => {
    vi.mocked(obtenerCfdiDetalle).mockResolvedValue(detalle(moneda))
    render(<PanelDetalleCfdi fila={detalle(moneda) as CfdiFila} onCerrar={() => {}} />)
    await act(async () => {})
    expect(cifras()).toEqual(CIFRAS.map(forma))
  })
})
