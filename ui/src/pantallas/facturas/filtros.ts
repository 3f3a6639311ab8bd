// The invoices screen filters, sums and lists in the page; the native half only lists the CFDIs.
import type { CfdiFila } from '../../api/listaCfdis'
import { periodoAnterior, periodoDe, tituloPeriodo } from '../../lib/periodos'
import { hojaDeColumnas, type Columna, type Hoja } from '../../lib/libro'
import { sumarEnTarjetas } from '../comun/calculos'

export type Direccion = 'Todas' | 'Emitidas' | 'Recibidas'

export interface Filtros {
  rfc: string
  direccion: Direccion
  busqueda: string
  tipo: string
  estatus: string
  /** "todos" or a four-digit year. */
  anio: string
  /** "todos" or "01".."12". */
  mes: string
}

// The lower-cased form of each shared text (RFCs, names, series) of a list, made once per distinct
// text: a list of 100,000 rows between a few thousand parties lowers a few thousand texts, and
// keeps no second copy of its rows' texts.
const minusculasDeListas = new WeakMap<readonly CfdiFila[], Map<string, string>>()

function minusculasDe(cfdis: readonly CfdiFila[]): (s: string) => string {
  let m = minusculasDeListas.get(cfdis)
  if (!m) minusculasDeListas.set(cfdis, (m = new Map()))
  const cache = m
  return (s) => {
    let b = cache.get(s)
    if (b === undefined) cache.set(s, (b = s.toLowerCase()))
    return b
  }
}

/**
 * How the texts of one row alone (UUID, folio) are searched for the lower-cased search `q`. They
 * are not lowered one by one, which would make 100,000 new texts per keystroke: an ASCII search is
 * compared character by character with the text's ASCII capitals taken as small letters (for
 * ASCII, what comparing the lower-cased forms gives; UUIDs and folios are ASCII); any other search
 * lowers the text as the rule says.
 */
function buscadorPropio(q: string): (texto: string) => boolean {
  const n = q.length
  const codigos = Array.from({ length: n }, (_, k) => q.charCodeAt(k))
  if (codigos.some((c) => c > 0x7e)) return (texto) => texto.toLowerCase().includes(q)
  const primero = codigos[0]
  return (texto) => {
    for (let i = 0, fin = texto.length - n; i <= fin; i++) {
      let c = texto.charCodeAt(i)
      if (c >= 65 && c <= 90) c += 32
      if (c !== primero) continue
      let k = 1
      for (; k < n; k++) {
        let d = texto.charCodeAt(i + k)
        if (d >= 65 && d <= 90) d += 32
        if (d !== codigos[k]) break
      }
      if (k === n) return true
    }
    return false
  }
}

/**
 * Whether a shared text (RFC, name, series) holds the lower-cased search `q`, decided once per
 * distinct text and search: the rows of a list share a few thousand such texts, so a keystroke
 * looks each row's texts up instead of searching them again.
 */
function buscadorCompartido(bajar: (s: string) => string, q: string): (texto: string) => boolean {
  const vistos = new Map<string, boolean>()
  return (texto) => {
    let hay = vistos.get(texto)
    if (hay === undefined) vistos.set(texto, (hay = bajar(texto).includes(q)))
    return hay
  }
}

// Whether every UUID of a list is written in hexadecimal digits and dashes, as a CFDI's is: a
// search with any other character is then in none of them, and no UUID need be read for it.
const uuidsHexDeListas = new WeakMap<readonly CfdiFila[], boolean>()
const HEX = /^[0-9A-Fa-f-]*$/

function uuidsHex(cfdis: readonly CfdiFila[]): boolean {
  let todos = uuidsHexDeListas.get(cfdis)
  if (todos === undefined) {
    todos = cfdis.every((c) => HEX.test(c.uuid))
    uuidsHexDeListas.set(cfdis, todos)
  }
  return todos
}

/** How the searchable fields of a row are tested for the lower-cased search `q`. */
interface Buscador {
  compartido(texto: string): boolean
  propio(texto: string): boolean
  /** False when no UUID of the list can hold `q`. */
  enUuid: boolean
}

function buscadorDe(cfdis: readonly CfdiFila[], q: string): Buscador {
  return {
    compartido: buscadorCompartido(minusculasDe(cfdis), q),
    propio: buscadorPropio(q),
    enUuid: !q || HEX.test(q) || !uuidsHex(cfdis),
  }
}

/** Whether the lower-cased search is in one of the searchable fields of `c`. */
function contiene(c: CfdiFila, b: Buscador): boolean {
  return (
    b.compartido(c.rfc_emisor) ||
    b.compartido(c.nombre_emisor) ||
    b.compartido(c.rfc_receptor) ||
    b.compartido(c.nombre_receptor) ||
    (!!c.serie && b.compartido(c.serie)) ||
    (!!c.folio && b.propio(c.folio)) ||
    (b.enUuid && b.propio(c.uuid))
  )
}

/**
 * Type, status, period and search: the tests the totals share with the table. `q` is the
 * lower-cased search, or empty.
 */
function pasaComunes(c: CfdiFila, f: Filtros, q: string, b: Buscador): boolean {
  if (f.tipo !== 'Todos' && c.tipo !== f.tipo) return false
  if (f.estatus !== 'Todos' && c.estatus !== f.estatus) return false
  if (f.anio !== 'todos') {
    if (!c.fecha.startsWith(f.anio)) return false
    if (f.mes !== 'todos' && (c.fecha.charCodeAt(5) !== f.mes.charCodeAt(0) || c.fecha.charCodeAt(6) !== f.mes.charCodeAt(1)))
      return false
  }
  return !q || contiene(c, b)
}

export interface Totales {
  ingresos: number
  gastos: number
  nomina: number
  saldo: number
}

/**
 * In one pass over the list: the rows the table, the count and the workbook show, in list order,
 * and the totals of the cards, which ignore the direction buttons and count only valid CFDIs,
 * in pesos as the reports count them.
 */
export function filtrar(cfdis: readonly CfdiFila[], f: Filtros): { filas: CfdiFila[]; totales: Totales } {
  const t: Totales = { ingresos: 0, gastos: 0, nomina: 0, saldo: 0 }
  const filas: CfdiFila[] = []
  if (!f.rfc) return { filas, totales: t }
  const q = f.busqueda.toLowerCase()
  const buscador = buscadorDe(cfdis, q)
  for (let i = 0; i < cfdis.length; i++) {
    const c = cfdis[i]
    const emite = c.rfc_emisor === f.rfc
    const recibe = c.rfc_receptor === f.rfc
    if (!(emite || recibe) || !pasaComunes(c, f, q, buscador)) continue
    if (f.direccion === 'Emitidas' ? emite : f.direccion === 'Recibidas' ? recibe : true) filas.push(c)
    if (c.estatus !== 'Vigente') continue
    sumarEnTarjetas(t, c, f.rfc)
  }
  t.saldo = t.ingresos - t.gastos - t.nomina
  return { filas, totales: t }
}

export const filasVisibles = (cfdis: readonly CfdiFila[], f: Filtros): CfdiFila[] => filtrar(cfdis, f).filas

export const totales = (cfdis: readonly CfdiFila[], f: Filtros): Totales => filtrar(cfdis, f).totales

/** Years present in the whole list (every RFC), newest first. */
export function aniosDe(cfdis: readonly CfdiFila[]): string[] {
  const anios = new Set<string>()
  for (const c of cfdis) anios.add(c.fecha.slice(0, 4))
  return [...anios].sort().reverse()
}

export type PeriodoRapido = 'todo' | 'este-mes' | 'mes-anterior'

export function periodoRapido(cual: PeriodoRapido, ahora: Date): { anio: string; mes: string } {
  if (cual === 'todo') return { anio: 'todos', mes: 'todos' }
  const [anio, mes] = (cual === 'este-mes' ? periodoDe(ahora) : periodoAnterior(ahora)).split('-')
  return { anio, mes }
}

export function etiquetaPeriodo(anio: string, mes: string): string {
  if (anio === 'todos') return ''
  return mes === 'todos' ? `Año ${anio}` : tituloPeriodo(`${anio}-${mes}`)
}

/** A tax rate as a percentage: whole without decimals, else with four. */
export function tasaPorcentaje(tasa: number): string {
  const p = Math.round(tasa * 100 * 1e6) / 1e6
  return `${Number.isInteger(p) ? p : p.toFixed(4)}%`
}

const COLUMNAS: Columna<CfdiFila>[] = [
  ['UUID', 38, (c) => c.uuid],
  ['Fecha', 20, (c) => c.fecha],
  ['Fecha Timbrado', 20, (c) => c.fecha_timbrado],
  ['Tipo', 10, (c) => c.tipo],
  ['Estatus', 12, (c) => c.estatus],
  ['Serie', 8, (c) => c.serie ?? ''],
  ['Folio', 8, (c) => c.folio ?? ''],
  ['RFC_Emisor', 14, (c) => c.rfc_emisor],
  ['Emisor', 40, (c) => c.nombre_emisor],
  ['RFC_Receptor', 14, (c) => c.rfc_receptor],
  ['Receptor', 40, (c) => c.nombre_receptor],
  ['Uso_CFDI', 8, (c) => c.uso_cfdi],
  ['Subtotal', 12, (c) => c.subtotal, 'moneda'],
  ['Descuento', 12, (c) => c.descuento, 'moneda'],
  ['Total', 12, (c) => c.total, 'moneda'],
  ['Moneda', 6, (c) => c.moneda],
  ['Tipo_Cambio', 10, (c) => c.tipo_cambio],
  ['Metodo_Pago', 10, (c) => c.metodo_pago ?? ''],
  ['Forma_Pago', 10, (c) => c.forma_pago ?? ''],
  ['Lugar_Expedicion', 12, (c) => c.lugar_expedicion],
]

/** One sheet "CFDIs": the rows shown, in list order. */
export function libroFacturas(filas: readonly CfdiFila[]): Hoja[] {
  return [hojaDeColumnas('CFDIs', filas, COLUMNAS)]
}
