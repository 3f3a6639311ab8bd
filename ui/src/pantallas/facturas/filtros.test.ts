import { describe, expect, it } from 'vitest'
import type { Cfdi } from '../../api/tipos'
import { anchos, columnasMoneda, hojas } from '../../../pruebas/releerLibro'
import {
  aniosDe,
  etiquetaPeriodo,
  filasVisibles,
  libroFacturas,
  periodoRapido,
  tasaPorcentaje,
  totales,
  type Filtros,
} from './filtros'

const YO = 'YO010101AAA'
const OTRO = 'OTRO010101BB'
let n = 0
const cfdi = (c: Partial<Cfdi>): Cfdi =>
  ({
    uuid: `UUID-${++n}`,
    fecha: '2025-06-10T12:00:00',
    fecha_timbrado: '2025-06-10T12:01:00',
    tipo: 'Ingreso',
    estatus: 'Vigente',
    serie: null,
    folio: null,
    rfc_emisor: OTRO,
    nombre_emisor: 'Proveedor SA',
    rfc_receptor: YO,
    nombre_receptor: 'Yo Mismo',
    uso_cfdi: 'G03',
    subtotal: 100,
    descuento: 0,
    total: 116,
    moneda: 'MXN',
    tipo_cambio: 1,
    metodo_pago: 'PUE',
    forma_pago: '03',
    lugar_expedicion: '06600',
    ...c,
  }) as Cfdi

const F: Filtros = { rfc: YO, direccion: 'Todas', busqueda: '', tipo: 'Todos', estatus: 'Todos', anio: 'todos', mes: 'todos' }

describe('filasVisibles', () => {
  const lista = [
    cfdi({ uuid: 'A', rfc_emisor: YO, rfc_receptor: OTRO, folio: 'F-12345' }),
    cfdi({ uuid: 'B', fecha: '2025-05-02T00:00:00', estatus: 'Cancelado' }),
    cfdi({ uuid: 'C', tipo: 'Nomina', fecha: '2024-12-31T10:00:00', nombre_emisor: 'ACME Corp' }),
    cfdi({ uuid: 'D', rfc_emisor: 'X', rfc_receptor: 'Y' }),
    cfdi({ uuid: 'E0A1-B2C3', folio: 'Ñ-7(1)', serie: 'ÁRBOL' }),
  ]
  const uuids = (f: Partial<Filtros>) => filasVisibles(lista, { ...F, ...f }).map((c) => c.uuid)

  it.each([
    [{}, ['A', 'B', 'C', 'E0A1-B2C3']],
    [{ rfc: '' }, []],
    [{ direccion: 'Emitidas' as const }, ['A']],
    [{ direccion: 'Recibidas' as const }, ['B', 'C', 'E0A1-B2C3']],
    [{ tipo: 'Nomina' }, ['C']],
    [{ estatus: 'Cancelado' }, ['B']],
    [{ anio: '2025' }, ['A', 'B', 'E0A1-B2C3']],
    [{ anio: '2025', mes: '05' }, ['B']],
    [{ anio: 'todos', mes: '05' }, ['A', 'B', 'C', 'E0A1-B2C3']],
    [{ busqueda: '2345' }, ['A']], // part of a folio
    [{ busqueda: 'acme' }, ['C']], // another case
    [{ busqueda: 'yo010101' }, ['A', 'B', 'C', 'E0A1-B2C3']],
    [{ busqueda: 'a1-b' }, ['E0A1-B2C3']], // part of a UUID, in another case
    [{ busqueda: '7(1)' }, ['E0A1-B2C3']], // signs of a pattern are plain text
    [{ busqueda: 'a1.b' }, []],
    [{ busqueda: 'ñ-7' }, ['E0A1-B2C3']], // a search beyond ASCII, in another case
    [{ busqueda: 'árb' }, ['E0A1-B2C3']],
    [{ rfc: OTRO }, ['A', 'B', 'C', 'E0A1-B2C3']],
  ])('%j shows %j', (f, esperado) => {
    expect(uuids(f)).toEqual(esperado)
  })
})

describe('the search in UUIDs', () => {
  // Hexadecimal UUIDs are not read for a search with other letters; any other UUID still is.
  it.each([
    [['0a1b-2c3d', 'ffff-0000'], 'b-2c', ['0a1b-2c3d']],
    [['0a1b-2c3d', 'ffff-0000'], 'ff-0', ['ffff-0000']],
    [['0a1b-2c3d', 'ffff-0000'], 'xyz', []],
    [['0a1b-2c3d', 'UUID-XYZ-1'], 'xyz', ['UUID-XYZ-1']],
    [['0a1b-2c3d', 'UUID-XYZ-1'], 'id-x', ['UUID-XYZ-1']],
  ])('in %j, %j finds %j', (ids, busqueda, esperado) => {
    const lista = ids.map((uuid) => cfdi({ uuid, nombre_emisor: 'Proveedor', rfc_emisor: 'AAA010101AAA' }))
    expect(filasVisibles(lista, { ...F, busqueda }).map((c) => c.uuid)).toEqual(esperado)
  })
})

describe('totales', () => {
  it('ignore the direction, follow the other filters, count only valid CFDIs, in pesos with credit notes negative', () => {
    const lista = [
      cfdi({ rfc_emisor: YO, rfc_receptor: OTRO, total: 1000 }),
      cfdi({ total: 200, moneda: 'USD', tipo_cambio: 17.5 }),
      cfdi({ total: 50, estatus: 'Cancelado' }),
      cfdi({ tipo: 'Nomina', rfc_emisor: YO, rfc_receptor: 'EMP', total: 300 }),
      cfdi({ tipo: 'Egreso', total: 99 }),
      cfdi({ rfc_emisor: 'X', rfc_receptor: 'Y', total: 7 }),
      cfdi({ total: 5000, fecha: '2024-01-01T00:00:00' }),
    ]
    // Received: 200 USD at 17.50 = 3,500, less the credit note of 99.
    expect(totales(lista, { ...F, direccion: 'Emitidas', anio: '2025' })).toEqual({ ingresos: 1000, gastos: 3401, nomina: 300, saldo: -2701 })
    expect(totales(lista, { ...F, tipo: 'Nomina' })).toEqual({ ingresos: 0, gastos: 0, nomina: 300, saldo: -300 })
    // A CFDI between two of the user's RFCs counts for the active one only.
    expect(totales([cfdi({ rfc_emisor: YO, rfc_receptor: OTRO, total: 10 })], { ...F, rfc: OTRO })).toEqual({
      ingresos: 0,
      gastos: 10,
      nomina: 0,
      saldo: -10,
    })
  })
})

describe('period helpers', () => {
  it('offers the years of the whole list, newest first', () => {
    expect(aniosDe([cfdi({ fecha: '2023-01-01' }), cfdi({ fecha: '2025-02-01' }), cfdi({ fecha: '2023-05-01', rfc_emisor: 'Z', rfc_receptor: 'Z' })])).toEqual([
      '2025',
      '2023',
    ])
  })
  it.each([
    ['todo', '2025-06-15T10:00:00', 'todos', 'todos'],
    ['este-mes', '2025-06-15T10:00:00', '2025', '06'],
    ['mes-anterior', '2025-06-15T10:00:00', '2025', '05'],
    ['mes-anterior', '2025-01-31T23:00:00', '2024', '12'],
    ['mes-anterior', '2025-03-31T10:00:00', '2025', '02'],
  ] as const)('%s on %s is %s-%s', (cual, ahora, anio, mes) => {
    expect(periodoRapido(cual, new Date(ahora))).toEqual({ anio, mes })
  })
  it.each([
    ['todos', 'todos', ''],
    ['2025', 'todos', 'Año 2025'],
    ['2025', '03', 'Marzo 2025'],
  ])('labels %s/%s as %j', (a, m, t) => expect(etiquetaPeriodo(a, m)).toBe(t))
  it.each([
    [0.16, '16%'],
    [0.08, '8%'],
    [0.07, '7%'],
    [0, '0%'],
    [0.0053, '0.5300%'],
    [0.265, '26.5000%'],
  ])('rate %s is %s', (t, texto) => expect(tasaPorcentaje(t)).toBe(texto))
})

describe('libroFacturas', () => {
  it('writes one sheet "CFDIs" with the columns, widths and unrounded numeric amounts', () => {
    const filas = [
      cfdi({ uuid: 'U1', serie: 'A', folio: '7', total: 1160.005, tipo_cambio: 17.1234 }),
      cfdi({ uuid: 'U2', metodo_pago: null, forma_pago: null }),
    ]
    const libro = libroFacturas(filas)
    const h = hojas(libro)
    expect(Object.keys(h)).toEqual(['CFDIs'])
    expect(h.CFDIs[0]).toEqual([
      'UUID', 'Fecha', 'Fecha Timbrado', 'Tipo', 'Estatus', 'Serie', 'Folio', 'RFC_Emisor', 'Emisor', 'RFC_Receptor',
      'Receptor', 'Uso_CFDI', 'Subtotal', 'Descuento', 'Total', 'Moneda', 'Tipo_Cambio', 'Metodo_Pago', 'Forma_Pago',
      'Lugar_Expedicion',
    ])
    expect(h.CFDIs[1]).toEqual([
      'U1', '2025-06-10T12:00:00', '2025-06-10T12:01:00', 'Ingreso', 'Vigente', 'A', '7', OTRO, 'Proveedor SA', YO,
      'Yo Mismo', 'G03', 100, 0, 1160.005, 'MXN', 17.1234, 'PUE', '03', '06600',
    ])
    expect(h.CFDIs[2].slice(5, 7)).toEqual(['', ''])
    expect(h.CFDIs[2].slice(17, 19)).toEqual(['', ''])
    expect(anchos(libro, 'CFDIs')).toEqual([38, 20, 20, 10, 12, 8, 8, 14, 40, 14, 40, 8, 12, 12, 12, 6, 10, 10, 10, 12])
    // The exchange rate is no amount of money: it keeps its own decimals.
    expect(columnasMoneda(libro, 'CFDIs')).toEqual(['Subtotal', 'Descuento', 'Total'])
  })
})
