// Every count the screens show takes the digit grouping of the invoices list ("100,000 CFDIs"):
// payroll's months and workers, the DIOT's lines, the black-list alerts, the dashboard's month.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { act, render } from '@testing-library/react'
import type { ReactNode } from 'react'
import { MemoryRouter } from 'react-router'

vi.mock('../api/comandos', () => ({
  guardarLibro: vi.fn(),
  generarTxtDiot: vi.fn(),
  obtenerAniosDisponibles: vi.fn(),
  obtenerNomina: vi.fn(),
  obtenerDiot: vi.fn(),
  obtenerAlertasCfdis: vi.fn(),
  obtenerStatsListas: vi.fn(),
  descargarListaSat: vi.fn(),
  importarListaNegra: vi.fn(),
}))
vi.mock('../api/listaCfdis', () => ({ obtenerCfdisLigeros: vi.fn() }))

import * as c from '../api/comandos'
import { obtenerCfdisLigeros, type CfdiFila } from '../api/listaCfdis'
import type { AlertaCfdiConMoneda, DiotLinea, NominaResumen } from '../api/tipos'
import { useCfdiStore } from '../estado/cfdiStore'
import { useFielStore } from '../estado/fielStore'
import { PaginaDiot } from './diot/PaginaDiot'
import { PaginaInicio } from './inicio/PaginaInicio'
import { PaginaListas } from './listas/PaginaListas'
import { PaginaNomina } from './nomina/PaginaNomina'

const YO = 'YO010101AAA'
const N = 1377

const recibo = (i: number): NominaResumen => ({
  uuid: `N-${i}`, fecha: '2025-03-15T10:00:00', fecha_pago: '2025-03-15', tipo_nomina: 'O', rfc_emisor: YO,
  // One worker with most of the receipts, so that a worker's count passes a thousand too.
  rfc_receptor: i < 1200 ? 'TRA010101AAA' : `TRA${i}`, nombre_receptor: i < 1200 ? 'ANA' : `OTRO ${i}`, curp_trabajador: '',
  num_seguridad_social: '', tipo_contrato: '', tipo_jornada: '', num_dias_pagados: 1, salario_base: 0, salario_diario_integrado: 0,
  total_percepciones: 1, total_deducciones: 0, total_otros_pagos: 0, neto: 1,
})

const montar = async (pantalla: ReactNode) => {
  render(<MemoryRouter>{pantalla}</MemoryRouter>)
  await act(async () => {})
}
const celdas = (prueba: string) =>
  [...document.querySelectorAll(`[data-prueba="${prueba}"] tr`)].map((tr) => [...tr.children].map((td) => td.textContent))
const boton = (texto: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === texto)!

beforeEach(() => {
  vi.resetAllMocks()
  vi.mocked(c.obtenerAniosDisponibles).mockResolvedValue(['2025'])
  vi.mocked(c.obtenerStatsListas).mockResolvedValue([])
  useFielStore.setState({ rfcActivo: YO, fielInfo: null, fieles: [] })
  useCfdiStore.setState({ cfdis: [], rfcCargado: null })
})

describe('counts grouped as the invoices list groups them', () => {
  it('Nómina: the tiles, the months and the workers', async () => {
    vi.mocked(c.obtenerNomina).mockResolvedValue(Array.from({ length: N }, (_, i) => recibo(i)))
    await montar(<PaginaNomina />)
    expect([...document.querySelectorAll('[data-prueba="cifras"] > div')].map((d) => d.textContent).slice(0, 2)).toEqual([
      'CFDIs1,377',
      'Trabajadores178',
    ])
    expect(celdas('tabla-meses')[1].slice(0, 3)).toEqual(['Marzo', '1,377', '178'])
    await act(async () => boton('Por trabajador').click())
    const ana = celdas('tabla-trabajadores').find((f) => f[0]?.startsWith('ANA'))!
    // CFDIs and days paid.
    expect(ana.slice(4, 6)).toEqual(['1,200', '1,200'])
  })

  it('DIOT: a line’s CFDIs and the providers of the footer', async () => {
    const linea = (i: number) =>
      ({ tipo_tercero: '04', tipo_operacion: '85', rfc_tercero: `P${i}`, nombre: `Proveedor ${i}`, num_cfdi: i === 0 ? 2500 : 1,
         total_operaciones: 1, iva_16: 0, iva_8: 0, iva_0: 0, iva_exento: 0, iva_retenido: 0 }) as DiotLinea
    vi.mocked(c.obtenerDiot).mockResolvedValue(Array.from({ length: 1001 }, (_, i) => linea(i)))
    await montar(<PaginaDiot />)
    expect(celdas('tabla-diot')[1][2]).toBe('2,500')
    expect(document.querySelector('[data-prueba="total-diot"]')?.textContent).toMatch(/^Total — 1,001 proveedores3,500/)
  })

  it('Listas: the alerts tab', async () => {
    const alerta = (i: number) =>
      ({ uuid: `A-${i}`, fecha: '2025-03-15T10:00:00', tipo_cfdi: 'Ingreso', rfc_emisor: 'MAL010101AAA', nombre_emisor: 'MAL',
         rfc_receptor: YO, nombre_receptor: 'YO', total: 1, moneda: 'MXN', alerta_emisor: '69-B', alerta_receptor: '', sit_emisor: '',
         sit_receptor: '' }) as AlertaCfdiConMoneda
    vi.mocked(c.obtenerAlertasCfdis).mockResolvedValue(Array.from({ length: 2048 }, (_, i) => alerta(i)))
    await montar(<PaginaListas />)
    expect(boton('Alertas en mis CFDIs (2,048)')).toBeTruthy()
  })

  it('Inicio: the month’s CFDIs and the cancelled ones', async () => {
    const fila = (i: number) =>
      ({ uuid: `U-${i}`, fecha: '2025-06-10T12:00:00', tipo: 'Ingreso', estatus: i < 1500 ? 'Cancelado' : 'Vigente', rfc_emisor: YO,
         rfc_receptor: 'CLI010101AAA', total: 1, moneda: 'MXN', tipo_cambio: 1 }) as CfdiFila
    vi.mocked(obtenerCfdisLigeros).mockResolvedValue(Array.from({ length: 2600 }, (_, i) => fila(i)))
    await montar(<PaginaInicio />)
    const tarjetas = [...document.querySelectorAll('[data-prueba="tarjeta"]')].map((t) => t.textContent)
    expect(tarjetas[0]).toMatch(/2,600 CFDIs$/)
    expect(tarjetas[3]).toBe('Cancelados1,500en el mes')
  })
})
