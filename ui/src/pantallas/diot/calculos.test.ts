import { describe, expect, it } from 'vitest'
import type { DiotLinea } from '../../api/tipos'
import { anchos, columnasMoneda, hojas } from '../../../pruebas/releerLibro'
import { buscarLineas, libroDiot, totalesDiot } from './calculos'

const linea = (x: Partial<DiotLinea>) => ({ tipo_tercero: '04', tipo_operacion: '85', rfc_tercero: '', nombre: '', num_cfdi: 1, total_operaciones: 0, iva_16: 0, iva_8: 0, iva_0: 0, iva_exento: 0, iva_retenido: 0, ...x }) as DiotLinea

describe('DIOT', () => {
  const lineas = [
    linea({ rfc_tercero: 'AAA010101AAA', nombre: 'Papelería Sol', num_cfdi: 3, total_operaciones: 1160, iva_16: 160, iva_retenido: 10 }),
    linea({ tipo_tercero: '15', rfc_tercero: '', nombre: 'Operaciones globales', num_cfdi: 2, total_operaciones: 500, iva_0: 0, iva_exento: 500 }),
    linea({ tipo_tercero: '05', rfc_tercero: 'BBB', nombre: 'Otro', total_operaciones: 1, iva_8: 1 }),
  ]

  it('sums every line and searches RFC or name in any case', () => {
    expect(totalesDiot(lineas)).toEqual({ num_cfdi: 6, total_operaciones: 1661, iva_16: 160, iva_8: 1, iva_0: 0, iva_exento: 500, iva_retenido: 10 })
    expect(buscarLineas(lineas, 'PAPEL').map((l) => l.nombre)).toEqual(['Papelería Sol'])
    expect(buscarLineas(lineas, 'aaa01').map((l) => l.nombre)).toEqual(['Papelería Sol'])
    expect(buscarLineas(lineas, 'zzz')).toEqual([])
  })

  it('writes every line with the type of third party spelled out, numbers as numbers', () => {
    const libro = libroDiot(lineas, '2025-05')
    const h = hojas(libro)
    expect(Object.keys(h)).toEqual(['DIOT 2025-05'])
    expect(h['DIOT 2025-05']).toEqual([
      ['Tipo Tercero', 'Tipo Operación', 'RFC', 'Nombre', 'Núm. CFDIs', 'Total Operaciones', 'IVA 16%', 'IVA 8%', 'IVA 0%', 'Exento', 'IVA Retenido'],
      ['04 - Nacional', '85', 'AAA010101AAA', 'Papelería Sol', 3, 1160, 160, 0, 0, 0, 10],
      ['15 - Global/Sin RFC', '85', '', 'Operaciones globales', 2, 500, 0, 0, 0, 500, 0],
      ['15 - Global/Sin RFC', '85', 'BBB', 'Otro', 1, 1, 0, 1, 0, 0, 0],
    ])
    expect(anchos(libro, 'DIOT 2025-05')).toEqual([18, 14, 14, 40, 10, 18, 12, 10, 10, 12, 14])
    expect(columnasMoneda(libro, 'DIOT 2025-05')).toEqual(['Total Operaciones', 'IVA 16%', 'IVA 8%', 'IVA 0%', 'Exento', 'IVA Retenido'])
  })
})
