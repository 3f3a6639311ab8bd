// The workbooks the page builds, by name: what the worker is asked for and how it builds each one.
import type { CfdiFila } from '../api/listaCfdis'
import type {
  CfdiCancelado,
  ConceptoDetalle,
  ConciliacionPpd,
  DiotLinea,
  ImpuestoDetalle,
  NominaDesglosada,
  NominaResumen,
  ReporteIvaMes,
} from '../api/tipos'
import { aBase64 } from '../api/plugins'
import { bytesDeLibro } from '../lib/libro'
import { libroConciliacion } from '../pantallas/conciliacion/calculos'
import { libroDiot } from '../pantallas/diot/calculos'
import {
  libroConceptosColumna,
  libroConceptosFilas,
  libroIeps,
  libroImpuestos,
  libroNominaDesglosada,
} from '../pantallas/exportar/libros'
import { libroFacturas } from '../pantallas/facturas/filtros'
import { libroNomina } from '../pantallas/nomina/calculos'
import { libroCanceladas, libroIva } from '../pantallas/reportes/calculos'

/** Each workbook's rows and the texts it needs besides them. */
export interface Libros {
  facturas: { fila: CfdiFila }
  iva: { fila: ReporteIvaMes; anio: string }
  canceladas: { fila: CfdiCancelado }
  conciliacion: { fila: ConciliacionPpd }
  nomina: { fila: NominaResumen }
  diot: { fila: DiotLinea; periodo: string }
  conceptosFilas: { fila: ConceptoDetalle }
  conceptosColumna: { fila: ConceptoDetalle }
  impuestos: { fila: ImpuestoDetalle }
  ieps: { fila: ImpuestoDetalle }
  nominaDesglosada: { fila: NominaDesglosada }
}

export type NombreLibro = keyof Libros
type Extra<L extends NombreLibro> = Omit<Libros[L], 'fila'>

const CONSTRUIR: { [L in NombreLibro]: (filas: Libros[L]['fila'][], extra: Extra<L>) => ReturnType<typeof libroFacturas> | null } = {
  facturas: (f) => libroFacturas(f),
  iva: (f, x) => libroIva(f, x.anio),
  canceladas: (f) => libroCanceladas(f),
  conciliacion: (f) => libroConciliacion(f),
  nomina: (f) => libroNomina(f),
  diot: (f, x) => libroDiot(f, x.periodo),
  conceptosFilas: (f) => libroConceptosFilas(f),
  conceptosColumna: (f) => libroConceptosColumna(f),
  impuestos: (f) => libroImpuestos(f),
  ieps: (f) => libroIeps(f),
  nominaDesglosada: (f) => libroNominaDesglosada(f),
}

/** What the worker reports while it builds. */
export type Fase = 'enviando' | 'leyendo' | 'armando' | 'escribiendo'

/**
 * The .xlsx file of `libro` over `filas`, in Base64 as the file-system plug-in takes it; null when
 * that workbook has nothing to hold.
 */
export function libroEnBase64(libro: NombreLibro, filas: unknown[], extra: object, alFase?: (f: Fase) => void): string | null {
  alFase?.('armando')
  const construido = (CONSTRUIR[libro] as (f: unknown[], x: object) => ReturnType<typeof libroFacturas> | null)(filas, extra)
  if (!construido) return null
  alFase?.('escribiendo')
  return aBase64(bytesDeLibro(construido))
}

// The messages between the page and the worker.
export type MensajeAlTrabajador =
  | { id: number; tipo: 'parte'; filas: unknown[] }
  /** The whole reply envelope of a command, {"ok":true,"value":[rows]}, parsed in the worker. */
  | { id: number; tipo: 'respuesta'; texto: string }
  | { id: number; tipo: 'fin'; libro: NombreLibro; extra: object }

export type MensajeDelTrabajador =
  | { id: number; fase: Fase }
  | { id: number; base64: string | null }
  | { id: number; error: string }

export type ExtraDe<L extends NombreLibro> = Extra<L>
