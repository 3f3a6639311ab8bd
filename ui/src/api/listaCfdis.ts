// The invoice list as the page holds it: one light record per CFDI with only the fields the
// screens read, built from the compact reply of obtener_cfdis, in which every repeated text (RFCs,
// names, kinds, currencies) comes once and the rows name it by its place. The records share those
// texts, so 100,000 rows between a few thousand parties hold each name once, not once per row.
import { invocar } from './puente'
import type { Cfdi } from './tipos'

/** The fields of a `Cfdi` that the invoices screen, its workbook and the dashboard read from a list row. */
export type CfdiFila = Pick<
  Cfdi,
  | 'uuid'
  | 'fecha'
  | 'fecha_timbrado'
  | 'tipo'
  | 'estatus'
  | 'serie'
  | 'folio'
  | 'rfc_emisor'
  | 'nombre_emisor'
  | 'rfc_receptor'
  | 'nombre_receptor'
  | 'uso_cfdi'
  | 'subtotal'
  | 'descuento'
  | 'total'
  | 'moneda'
  | 'tipo_cambio'
  | 'metodo_pago'
  | 'forma_pago'
  | 'lugar_expedicion'
>

type Compartido = number | null
/** The compact reply: the fields column by column, the repeated texts by their place in `textos`. */
export interface ListaEnColumnas {
  filas: number
  textos: string[]
  columnas: {
    uuid: string[]
    fecha: string[]
    fecha_timbrado: string[]
    tipo: Compartido[]
    estatus: Compartido[]
    serie: Compartido[]
    folio: (string | null)[]
    rfc_emisor: Compartido[]
    nombre_emisor: Compartido[]
    rfc_receptor: Compartido[]
    nombre_receptor: Compartido[]
    uso_cfdi: Compartido[]
    subtotal: number[]
    descuento: number[]
    total: number[]
    moneda: Compartido[]
    tipo_cambio: number[]
    metodo_pago: Compartido[]
    forma_pago: Compartido[]
    lugar_expedicion: Compartido[]
  }
}

/** The list's rows, in the order of the reply (newest `fecha` first). */
export function filasDeColumnas(lista: ListaEnColumnas): CfdiFila[] {
  const t = lista.textos
  const c = lista.columnas
  const de = (i: Compartido) => (i === null ? null : t[i])
  const filas = new Array<CfdiFila>(lista.filas)
  for (let i = 0; i < lista.filas; i++) {
    // One literal with every field in one order: every row gets the same shape.
    filas[i] = {
      uuid: c.uuid[i],
      fecha: c.fecha[i],
      fecha_timbrado: c.fecha_timbrado[i],
      tipo: t[c.tipo[i]!],
      estatus: t[c.estatus[i]!],
      serie: de(c.serie[i]),
      folio: c.folio[i],
      rfc_emisor: t[c.rfc_emisor[i]!],
      nombre_emisor: t[c.nombre_emisor[i]!],
      rfc_receptor: t[c.rfc_receptor[i]!],
      nombre_receptor: t[c.nombre_receptor[i]!],
      uso_cfdi: t[c.uso_cfdi[i]!],
      subtotal: c.subtotal[i],
      descuento: c.descuento[i],
      total: c.total[i],
      moneda: t[c.moneda[i]!],
      tipo_cambio: c.tipo_cambio[i],
      metodo_pago: de(c.metodo_pago[i]),
      forma_pago: de(c.forma_pago[i]),
      lugar_expedicion: t[c.lugar_expedicion[i]!],
    }
  }
  return filas
}

/**
 * The CFDIs `rfc` issued or received, newest first, as light rows; with `desde` and `hasta`
 * (YYYY-MM-DD, both included) only those of these days. The reply text is let go as soon as it is
 * read, and the columns as soon as the rows are built, so at no time are the text and the rows
 * held at once at their full size.
 */
export async function obtenerCfdisLigeros(rfc: string, desde?: string, hasta?: string): Promise<CfdiFila[]> {
  return filasDeColumnas(await obtenerCfdisEnColumnas(rfc, desde, hasta))
}

export const obtenerCfdisEnColumnas = (rfc: string, fechaInicio?: string, fechaFin?: string) =>
  invocar<ListaEnColumnas>('obtener_cfdis', { rfc, forma: 'columnas', fechaInicio, fechaFin })
