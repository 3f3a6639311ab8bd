import { describe, expect, it, vi } from 'vitest'
import { argumentosLibro, avisoDeLibro, filasDeHoja, hojaDeColumnas, type Columna } from './libro'

interface Fila {
  uuid: string
  total: number
  serie?: string | null
}

const COLUMNAS: Columna<Fila>[] = [
  ['UUID', 38, (f) => f.uuid],
  ['Serie', undefined, (f) => f.serie],
  ['Total', 12, (f) => f.total, 'moneda'],
]

describe('sheets from columns', () => {
  it('types the cells: numbers stay numbers, texts texts, a missing or null value an empty cell', () => {
    const hoja = hojaDeColumnas('CFDIs', [{ uuid: 'A-1', total: 0.1 + 0.2, serie: 'F' }, { uuid: 'A-2', total: 10, serie: null }, { uuid: '007', total: -0 }], COLUMNAS)
    expect(hoja.nombre).toBe('CFDIs')
    expect(filasDeHoja(hoja)).toEqual([
      ['A-1', 'F', 0.30000000000000004],
      ['A-2', null, 10],
      ['007', null, -0],
    ])
  })

  it('carries the widths in characters, null for the default, and marks only the money columns', () => {
    expect(hojaDeColumnas('H', [], COLUMNAS).columnas).toEqual([
      { titulo: 'UUID', ancho: 38 },
      { titulo: 'Serie', ancho: null },
      { titulo: 'Total', ancho: 12, moneda: true },
    ])
  })

  it('puts the final rows after the records as they stand; no rows at all give no rows', () => {
    const hoja = hojaDeColumnas('IVA', [{ uuid: 'A', total: 1 }], COLUMNAS, [['TOTAL', '', 1]])
    expect(hoja.filas).toBe(2)
    expect(filasDeHoja(hoja)).toEqual([
      ['A', null, 1],
      ['TOTAL', '', 1],
    ])
    expect(filasDeHoja(hojaDeColumnas('Vacía', [], COLUMNAS))).toEqual([])
  })
})

describe("guardar_libro's arguments", () => {
  it('are the JSON text of {ruta, hojas: [{nombre, columnas, filas}]}, sheets in the order given', async () => {
    const ruta = '/home/contadora/Año "2025"/CFDIs\\junio.xlsx'
    const hojas = [
      hojaDeColumnas('Conciliación PPD', [{ uuid: 'Ñandú «1»', total: Number.NaN }], COLUMNAS),
      hojaDeColumnas('Vacía', [], COLUMNAS),
    ]
    const texto = await argumentosLibro(ruta, hojas)
    expect(JSON.parse(texto)).toEqual({
      ruta,
      hojas: [
        {
          nombre: 'Conciliación PPD',
          columnas: [{ titulo: 'UUID', ancho: 38 }, { titulo: 'Serie', ancho: null }, { titulo: 'Total', ancho: 12, moneda: true }],
          // A number JSON cannot carry arrives as an empty cell.
          filas: [['Ñandú «1»', null, null]],
        },
        { nombre: 'Vacía', columnas: hojas[1].columnas, filas: [] },
      ],
    })
  })

  it('are written a slice of rows at a time, pausing between slices, without losing or reordering a row', async () => {
    const n = 4500
    const filas = Array.from({ length: n }, (_, i) => ({ uuid: `U-${i}`, total: i }))
    const ceder = vi.fn(async () => {})
    const texto = await argumentosLibro('/l.xlsx', [hojaDeColumnas('CFDIs', filas, COLUMNAS)], ceder)
    expect(ceder).toHaveBeenCalledTimes(2)
    const leidas = (JSON.parse(texto) as { hojas: { filas: unknown[][] }[] }).hojas[0].filas
    expect(leidas).toHaveLength(n)
    expect(leidas.every((f, i) => f[0] === `U-${i}` && f[2] === i)).toBe(true)
  })
})

describe("the writer's note on texts cut to Excel's limit", () => {
  it.each([
    ['an answer without the count (nothing was cut)', { hojas: [{ nombre: 'H', filas: 1 }] }, ''],
    ['an answer of null, as older writers gave', null, ''],
    ['a count of zero', { hojas: [], recortados: 0 }, ''],
    ['a count that is no number', { hojas: [], recortados: '3' }, ''],
    ['one text', { hojas: [], recortados: 1 }, '1 texto recortado al límite de Excel de 32,767 caracteres'],
    ['two texts', { hojas: [], recortados: 2 }, '2 textos recortados al límite de Excel de 32,767 caracteres'],
    ['thousands, grouped as the page writes counts', { hojas: [], recortados: 12345 }, '12,345 textos recortados al límite de Excel de 32,767 caracteres'],
  ])('%s', (_, respuesta, texto) => {
    expect(avisoDeLibro(respuesta)).toBe(texto)
  })
})
