import { describe, expect, it } from 'vitest'
import type { NominaResumen } from '../../api/tipos'
import { anchos, columnasMoneda, hojas } from '../../../pruebas/releerLibro'
import { buscarTrabajadores, cifrasAnuales, libroNomina, porMes, porTrabajador, tipoNomina } from './calculos'

let n = 0
const recibo = (x: Partial<NominaResumen>): NominaResumen => ({
  uuid: `N-${++n}`,
  fecha: '2025-03-15T10:00:00',
  fecha_pago: '2025-03-15',
  tipo_nomina: 'O',
  rfc_emisor: 'PAT010101AAA',
  rfc_receptor: '',
  nombre_receptor: '',
  curp_trabajador: '',
  num_seguridad_social: '',
  tipo_contrato: '01',
  tipo_jornada: '01',
  num_dias_pagados: 15,
  salario_base: 500,
  salario_diario_integrado: 520,
  total_percepciones: 0,
  total_deducciones: 0,
  total_otros_pagos: 0,
  neto: 0,
  ...x,
})

// Newest fecha first, as obtener_nomina answers.
const recibos = [
  recibo({ fecha: '2025-12-31T10:00:00', fecha_pago: '2026-01-02', rfc_receptor: 'ANA800101AAA', nombre_receptor: 'Ana López B', total_percepciones: 1000, total_deducciones: 100, neto: 900 }),
  recibo({ fecha: '2025-03-20T10:00:00', curp_trabajador: 'CURP1', nombre_receptor: 'Zoe Sin RFC', total_percepciones: 50, neto: 50 }),
  recibo({ fecha: '2025-03-10T10:00:00', curp_trabajador: 'CURP2', nombre_receptor: 'Ñoño Sin RFC', total_percepciones: 60, neto: 60 }),
  recibo({ fecha: '2025-03-05T10:00:00', rfc_receptor: 'ANA800101AAA', nombre_receptor: 'Ana López', num_dias_pagados: 7, total_percepciones: 500, total_otros_pagos: 10.5, neto: 510.5, num_seguridad_social: 'VIEJO' }),
  recibo({ fecha: '2025-03-01T10:00:00', curp_trabajador: 'CURP1', nombre_receptor: 'Zoe Sin RFC', total_percepciones: 40, neto: 40 }),
]

describe('payroll groups', () => {
  it('by the month of the CFDI date, ascending; receipts without RFC count as one worker of the month', () => {
    expect(porMes(recibos)).toEqual([
      { mes: '2025-03', cfdi_count: 4, trabajadores: 2, total_percepciones: 650, total_deducciones: 0, total_otros_pagos: 10.5, neto: 660.5 },
      { mes: '2025-12', cfdi_count: 1, trabajadores: 1, total_percepciones: 1000, total_deducciones: 100, total_otros_pagos: 0, neto: 900 },
    ])
  })

  it('by worker: RFC, else CURP; the newest receipt names the group; in name order', () => {
    const g = porTrabajador(recibos)
    expect(g.map((t) => [t.nombre_receptor, t.rfc_receptor, t.curp, t.cfdi_count, t.dias_pagados, t.neto, t.nss])).toEqual([
      ['Ana López B', 'ANA800101AAA', '', 2, 22, 1410.5, ''],
      ['Ñoño Sin RFC', '', 'CURP2', 1, 15, 60, ''],
      ['Zoe Sin RFC', '', 'CURP1', 2, 30, 90, ''],
    ])
    expect(buscarTrabajadores(g, 'curp1').map((t) => t.nombre_receptor)).toEqual(['Zoe Sin RFC'])
    expect(buscarTrabajadores(g, 'lópez').map((t) => t.rfc_receptor)).toEqual(['ANA800101AAA'])
    expect(buscarTrabajadores(g, '')).toHaveLength(3)
  })

  it('groups by name only when both RFC and CURP are missing', () => {
    const g = porTrabajador([recibo({ nombre_receptor: 'X' }), recibo({ nombre_receptor: 'Y' }), recibo({ nombre_receptor: 'X' })])
    expect(g.map((t) => [t.nombre_receptor, t.cfdi_count])).toEqual([
      ['X', 2],
      ['Y', 1],
    ])
  })

  it('yearly figures count the workers by RFC or CURP', () => {
    expect(cifrasAnuales(recibos)).toEqual({ total_percepciones: 1650, total_deducciones: 100, total_otros_pagos: 10.5, neto: 1560.5, trabajadores: 3 })
  })

  it.each([
    ['O', 'Ordinaria'],
    ['E', 'Extraordinaria'],
    ['X', 'X'],
  ])('payroll kind %s reads %s', (t, texto) => expect(tipoNomina(t)).toBe(texto))
})

describe('payroll workbook', () => {
  it('has three sheets: months ascending, every worker, each receipt as received', () => {
    const libro = libroNomina(recibos)
    const h = hojas(libro)
    expect(Object.keys(h)).toEqual(['Por Mes', 'Por Trabajador', 'Detalle CFDIs'])
    expect(h['Por Mes']).toEqual([
      ['Mes', 'Período', 'CFDIs emitidos', 'Trabajadores', 'Percepciones', 'Deducciones', 'Otros pagos', 'Neto'],
      ['Marzo', '2025-03', 4, 2, 650, 0, 10.5, 660.5],
      ['Diciembre', '2025-12', 1, 1, 1000, 100, 0, 900],
    ])
    expect(h['Por Trabajador'][0]).toEqual([
      'Nombre', 'RFC', 'CURP', 'NSS', 'Tipo contrato', 'CFDIs', 'Días pagados', 'Percepciones', 'Deducciones', 'Otros pagos', 'Neto',
    ])
    expect(h['Por Trabajador']).toHaveLength(4)
    expect(h['Detalle CFDIs'][0]).toEqual([
      'UUID', 'Fecha', 'Fecha pago', 'Tipo nómina', 'RFC Receptor', 'Nombre', 'CURP', 'NSS', 'Días pagados', 'Salario base', 'SDI',
      'Percepciones', 'Deducciones', 'Otros pagos', 'Neto',
    ])
    expect(h['Detalle CFDIs'][1].slice(1, 4)).toEqual(['2025-12-31T10:00:00', '2026-01-02', 'Ordinaria'])
    expect(h['Detalle CFDIs']).toHaveLength(6)
    expect(anchos(libro, 'Por Mes')).toEqual([14, 10, 14, 14, 14, 14, 14, 14])
    expect(anchos(libro, 'Por Trabajador')).toEqual([40, 14, 20, 14, 16, 8, 12, 14, 14, 14, 14])
    // The receipts' sheet keeps the default widths.
    expect(anchos(libro, 'Detalle CFDIs')).toEqual(new Array(15).fill(null))
    const montos = ['Percepciones', 'Deducciones', 'Otros pagos', 'Neto']
    expect(columnasMoneda(libro, 'Por Mes')).toEqual(montos)
    expect(columnasMoneda(libro, 'Por Trabajador')).toEqual(montos)
    expect(columnasMoneda(libro, 'Detalle CFDIs')).toEqual(['Salario base', 'SDI', ...montos])
  })
})
