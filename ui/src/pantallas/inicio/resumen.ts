// The dashboard's figures, read from the CFDI list already in memory and the local clock.
import type { CfdiFila } from '../../api/listaCfdis'
import { sumarEnTarjetas } from '../comun/calculos'

export interface ResumenMes {
  total: number
  ingresos: number
  gastos: number
  nomina: number
  cancelados: number
  saldoNeto: number
}

/** The month's CFDIs of the RFC; amounts in pesos as the reports count them. */
export function resumenMes(cfdis: readonly CfdiFila[], rfc: string, periodo: string): ResumenMes {
  const r: ResumenMes = { total: 0, ingresos: 0, gastos: 0, nomina: 0, cancelados: 0, saldoNeto: 0 }
  for (const c of cfdis) {
    if (!c.fecha.startsWith(periodo)) continue
    if (c.rfc_emisor !== rfc && c.rfc_receptor !== rfc) continue
    r.total++
    if (c.estatus === 'Cancelado') r.cancelados++
    if (c.estatus !== 'Vigente') continue
    sumarEnTarjetas(r, c, rfc)
  }
  r.saldoNeto = r.ingresos - r.gastos - r.nomina
  return r
}

/** Days from today's local midnight to the expiry, rounded up; null for a text that is no date. */
export function diasParaVencer(texto: string, ahora: Date): number | null {
  const vence = new Date(texto).getTime()
  if (Number.isNaN(vence)) return null
  const medianoche = new Date(ahora.getFullYear(), ahora.getMonth(), ahora.getDate()).getTime()
  return Math.ceil((vence - medianoche) / 86_400_000)
}

export function saludo(ahora: Date, nombre?: string | null): string {
  const h = ahora.getHours()
  const base = h < 12 ? 'Buenos días' : h < 19 ? 'Buenas tardes' : 'Buenas noches'
  return nombre != null ? `${base}, ${nombre.split(' ')[0]}` : base
}
