// The payroll screen groups the receipts in the page, by month and by worker.
import type { NominaResumen } from '../../api/tipos'
import { hojaDeColumnas, type Columna, type Hoja } from '../../lib/libro'
import { nombreMes } from '../../lib/periodos'
import { sumar } from '../comun/calculos'

export interface ResumenMesNomina {
  mes: string
  cfdi_count: number
  trabajadores: number
  total_percepciones: number
  total_deducciones: number
  total_otros_pagos: number
  neto: number
}

export interface ResumenTrabajadorNomina {
  rfc_receptor: string
  nombre_receptor: string
  curp: string
  nss: string
  tipo_contrato: string
  cfdi_count: number
  dias_pagados: number
  total_percepciones: number
  total_deducciones: number
  total_otros_pagos: number
  neto: number
}

const sumas = (rs: readonly NominaResumen[]) => ({
  total_percepciones: sumar(rs, (r) => r.total_percepciones),
  total_deducciones: sumar(rs, (r) => r.total_deducciones),
  total_otros_pagos: sumar(rs, (r) => r.total_otros_pagos),
  neto: sumar(rs, (r) => r.neto),
})

function agrupar<K>(rs: readonly NominaResumen[], clave: (r: NominaResumen) => K): Map<K, NominaResumen[]> {
  const m = new Map<K, NominaResumen[]>()
  for (const r of rs) {
    const g = m.get(clave(r))
    if (g) g.push(r)
    else m.set(clave(r), [r])
  }
  return m
}

/** By the month of the CFDI date (not the payment date), ascending. */
export function porMes(recibos: readonly NominaResumen[]): ResumenMesNomina[] {
  return [...agrupar(recibos, (r) => r.fecha.slice(0, 7))]
    .map(([mes, rs]) => ({
      mes,
      cfdi_count: rs.length,
      trabajadores: new Set(rs.map((r) => r.rfc_receptor)).size,
      ...sumas(rs),
    }))
    .sort((a, b) => (a.mes < b.mes ? -1 : a.mes > b.mes ? 1 : 0))
}

/** By worker: RFC, else CURP, else name; the newest receipt names the group; in name order. */
export function porTrabajador(recibos: readonly NominaResumen[]): ResumenTrabajadorNomina[] {
  return [...agrupar(recibos, (r) => r.rfc_receptor || r.curp_trabajador || r.nombre_receptor).values()]
    .map((rs) => {
      const p = rs[0]
      return {
        rfc_receptor: p.rfc_receptor,
        nombre_receptor: p.nombre_receptor,
        curp: p.curp_trabajador,
        nss: p.num_seguridad_social,
        tipo_contrato: p.tipo_contrato,
        cfdi_count: rs.length,
        dias_pagados: sumar(rs, (r) => r.num_dias_pagados),
        ...sumas(rs),
      }
    })
    .sort((a, b) => a.nombre_receptor.localeCompare(b.nombre_receptor, 'es-MX'))
}

export function buscarTrabajadores(grupos: readonly ResumenTrabajadorNomina[], texto: string): ResumenTrabajadorNomina[] {
  const q = texto.toLowerCase()
  if (!q) return [...grupos]
  return grupos.filter((g) => [g.nombre_receptor, g.rfc_receptor, g.curp].some((v) => v.toLowerCase().includes(q)))
}

export function cifrasAnuales(recibos: readonly NominaResumen[]) {
  return {
    ...sumas(recibos),
    trabajadores: new Set(recibos.map((r) => r.rfc_receptor || r.curp_trabajador)).size,
  }
}

export function tipoNomina(t: string): string {
  return t === 'O' ? 'Ordinaria' : t === 'E' ? 'Extraordinaria' : t
}

const COL_MES: Columna<ResumenMesNomina>[] = [
  ['Mes', 14, (m) => nombreMes(m.mes)],
  ['Período', 10, (m) => m.mes],
  ['CFDIs emitidos', 14, (m) => m.cfdi_count],
  ['Trabajadores', 14, (m) => m.trabajadores],
  ['Percepciones', 14, (m) => m.total_percepciones, 'moneda'],
  ['Deducciones', 14, (m) => m.total_deducciones, 'moneda'],
  ['Otros pagos', 14, (m) => m.total_otros_pagos, 'moneda'],
  ['Neto', 14, (m) => m.neto, 'moneda'],
]

const COL_TRABAJADOR: Columna<ResumenTrabajadorNomina>[] = [
  ['Nombre', 40, (t) => t.nombre_receptor],
  ['RFC', 14, (t) => t.rfc_receptor],
  ['CURP', 20, (t) => t.curp],
  ['NSS', 14, (t) => t.nss],
  ['Tipo contrato', 16, (t) => t.tipo_contrato],
  ['CFDIs', 8, (t) => t.cfdi_count],
  ['Días pagados', 12, (t) => t.dias_pagados],
  ['Percepciones', 14, (t) => t.total_percepciones, 'moneda'],
  ['Deducciones', 14, (t) => t.total_deducciones, 'moneda'],
  ['Otros pagos', 14, (t) => t.total_otros_pagos, 'moneda'],
  ['Neto', 14, (t) => t.neto, 'moneda'],
]

const COL_DETALLE: Columna<NominaResumen>[] = [
  ['UUID', undefined, (r) => r.uuid],
  ['Fecha', undefined, (r) => r.fecha],
  ['Fecha pago', undefined, (r) => r.fecha_pago],
  ['Tipo nómina', undefined, (r) => tipoNomina(r.tipo_nomina)],
  ['RFC Receptor', undefined, (r) => r.rfc_receptor],
  ['Nombre', undefined, (r) => r.nombre_receptor],
  ['CURP', undefined, (r) => r.curp_trabajador],
  ['NSS', undefined, (r) => r.num_seguridad_social],
  ['Días pagados', undefined, (r) => r.num_dias_pagados],
  ['Salario base', undefined, (r) => r.salario_base, 'moneda'],
  ['SDI', undefined, (r) => r.salario_diario_integrado, 'moneda'],
  ['Percepciones', undefined, (r) => r.total_percepciones, 'moneda'],
  ['Deducciones', undefined, (r) => r.total_deducciones, 'moneda'],
  ['Otros pagos', undefined, (r) => r.total_otros_pagos, 'moneda'],
  ['Neto', undefined, (r) => r.neto, 'moneda'],
]

/** Three sheets: by month, by worker (the search ignored) and one row per receipt as received. */
export function libroNomina(recibos: readonly NominaResumen[]): Hoja[] {
  return [
    hojaDeColumnas('Por Mes', porMes(recibos), COL_MES),
    hojaDeColumnas('Por Trabajador', porTrabajador(recibos), COL_TRABAJADOR),
    hojaDeColumnas('Detalle CFDIs', recibos, COL_DETALLE),
  ]
}
