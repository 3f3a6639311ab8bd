// The invoices screen filters, sums and lists in the page; the native half only lists the CFDIs.
import type { Cfdi } from '../../api/tipos'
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

// Between the searchable fields of a row: no typed text holds it, so a search never matches
// across two fields.
const SEPARADOR = '\u0000'

// The searchable text of every row of a list, lower-cased once per list rather than per keystroke.
const textosDeListas = new WeakMap<readonly Cfdi[], string[]>()

function textosDeBusqueda(cfdis: readonly Cfdi[]): string[] {
  let textos = textosDeListas.get(cfdis)
  if (!textos) {
    textos = new Array<string>(cfdis.length)
    for (let i = 0; i < cfdis.length; i++) {
      const c = cfdis[i]
      textos[i] = [c.uuid, c.rfc_emisor, c.nombre_emisor, c.rfc_receptor, c.nombre_receptor, c.serie ?? '', c.folio ?? '']
        .join(SEPARADOR)
        .toLowerCase()
    }
    textosDeListas.set(cfdis, textos)
  }
  return textos
}

/**
 * Type, status, period and search: the tests the totals share with the table. `texto` is the
 * row's lower-cased searchable text and `q` the lower-cased search, or empty.
 */
function pasaComunes(c: Cfdi, f: Filtros, texto: string, q: string): boolean {
  if (f.tipo !== 'Todos' && c.tipo !== f.tipo) return false
  if (f.estatus !== 'Todos' && c.estatus !== f.estatus) return false
  if (f.anio !== 'todos') {
    if (!c.fecha.startsWith(f.anio)) return false
    if (f.mes !== 'todos' && (c.fecha.charCodeAt(5) !== f.mes.charCodeAt(0) || c.fecha.charCodeAt(6) !== f.mes.charCodeAt(1)))
      return false
  }
  return !q || texto.includes(q)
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
export function filtrar(cfdis: readonly Cfdi[], f: Filtros): { filas: Cfdi[]; totales: Totales } {
  const t: Totales = { ingresos: 0, gastos: 0, nomina: 0, saldo: 0 }
  const filas: Cfdi[] = []
  if (!f.rfc) return { filas, totales: t }
  const q = f.busqueda.toLowerCase()
  const textos = q ? textosDeBusqueda(cfdis) : null
  for (let i = 0; i < cfdis.length; i++) {
    const c = cfdis[i]
    const emite = c.rfc_emisor === f.rfc
    const recibe = c.rfc_receptor === f.rfc
    if (!(emite || recibe) || !pasaComunes(c, f, textos ? textos[i] : '', q)) continue
    if (f.direccion === 'Emitidas' ? emite : f.direccion === 'Recibidas' ? recibe : true) filas.push(c)
    if (c.estatus !== 'Vigente') continue
    sumarEnTarjetas(t, c, f.rfc)
  }
  t.saldo = t.ingresos - t.gastos - t.nomina
  return { filas, totales: t }
}

export const filasVisibles = (cfdis: readonly Cfdi[], f: Filtros): Cfdi[] => filtrar(cfdis, f).filas

export const totales = (cfdis: readonly Cfdi[], f: Filtros): Totales => filtrar(cfdis, f).totales

/** Years present in the whole list (every RFC), newest first. */
export function aniosDe(cfdis: readonly Cfdi[]): string[] {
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

const COLUMNAS: Columna<Cfdi>[] = [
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
export function libroFacturas(filas: readonly Cfdi[]): Hoja[] {
  return [hojaDeColumnas('CFDIs', filas, COLUMNAS)]
}
