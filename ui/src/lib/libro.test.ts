import { describe, expect, it } from 'vitest'
import * as XLSX from 'xlsx'
import { hojaDeFilas, libroConHojas } from './libro'

/** Writes the workbook as an .xlsx file and reads it back, as a spreadsheet program would. */
function releer(libro: XLSX.WorkBook): XLSX.WorkBook {
  const bytes = XLSX.write(libro, { bookType: 'xlsx', type: 'array' }) as ArrayBuffer
  return XLSX.read(new Uint8Array(bytes), { type: 'array' })
}

describe('workbook conventions', () => {
  it('heads the columns with the keys in order of first appearance and types the cells', () => {
    const hoja = hojaDeFilas([
      { UUID: 'A-1', Total: 1160.5, Moneda: 'MXN' },
      { UUID: 'A-2', Serie: 'F', Total: 10, Moneda: null },
      { Folio: '7', UUID: 'A-3', Total: 0.1 + 0.2 },
    ])
    const libro = releer(libroConHojas([['CFDIs', hoja]]))
    const h = libro.Sheets.CFDIs
    expect(XLSX.utils.sheet_to_json(h, { header: 1, defval: null })).toEqual([
      ['UUID', 'Total', 'Moneda', 'Serie', 'Folio'],
      ['A-1', 1160.5, 'MXN', null, null],
      ['A-2', 10, null, 'F', null],
      ['A-3', 0.30000000000000004, null, null, '7'],
    ])
    expect(h.B2.t).toBe('n')
    expect(h.E4.t).toBe('s')
    // A null value is an empty cell, not a cell holding empty text.
    expect(h.C3).toBeUndefined()
  })

  it('gives a sheet without any cell, not even headers, for no rows', () => {
    const libro = releer(libroConHojas([['Vacía', hojaDeFilas([], [38, 12])]]))
    const h = libro.Sheets['Vacía']
    expect(Object.keys(h).filter((k) => !k.startsWith('!'))).toEqual([])
    expect(XLSX.utils.sheet_to_json(h, { header: 1 })).toEqual([])
  })

  it('carries column widths in characters', () => {
    const hoja = hojaDeFilas([{ UUID: 'x', Fecha: 'y' }], [38, 20])
    expect(hoja['!cols']).toEqual([{ wch: 38 }, { wch: 20 }])
    expect(hojaDeFilas([{ UUID: 'x' }])['!cols']).toBeUndefined()
  })

  it('appends the sheets under their names in order', () => {
    const libro = releer(
      libroConHojas([
        ['Todos', hojaDeFilas([{ a: 1 }])],
        ['IVA', hojaDeFilas([{ a: 2 }])],
        ['Conciliación PPD', hojaDeFilas([{ a: 3 }])],
      ]),
    )
    expect(libro.SheetNames).toEqual(['Todos', 'IVA', 'Conciliación PPD'])
    expect(libro.Sheets.IVA.A2.v).toBe(2)
  })
})
