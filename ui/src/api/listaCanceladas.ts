// The cancelled CFDIs as the tab holds them, built from the compact reply of obtener_canceladas: its
// fields column by column, each repeated text (RFCs, names, kinds, currencies) once in `textos` and
// named by its place there. Over every RFC a large store lists tens of thousands of them; the
// compact text is a third of the size and parses in a third of the time of one object per row.
import type { CfdiCanceladoConCambio } from './tipos'

/** The compact reply, asked with `forma: "columnas"` and `conTipoCambio: true`. */
export interface CanceladasEnColumnas {
  filas: number
  textos: string[]
  columnas: {
    uuid: string[]
    fecha: string[]
    tipo: number[]
    serie: number[]
    folio: string[]
    rfc_emisor: number[]
    nombre_emisor: number[]
    rfc_receptor: number[]
    nombre_receptor: number[]
    subtotal: number[]
    total: number[]
    moneda: number[]
    metodo_pago: number[]
    tipo_cambio: number[]
  }
}

/** The rows, in the order of the reply, each with the keys in the order of the plain list. */
export function canceladasDeColumnas(lista: CanceladasEnColumnas): CfdiCanceladoConCambio[] {
  const t = lista.textos
  const c = lista.columnas
  const filas = new Array<CfdiCanceladoConCambio>(lista.filas)
  for (let i = 0; i < lista.filas; i++) {
    // One literal with every field in one order: every row gets the same shape.
    filas[i] = {
      uuid: c.uuid[i],
      fecha: c.fecha[i],
      tipo: t[c.tipo[i]],
      serie: t[c.serie[i]],
      folio: c.folio[i],
      rfc_emisor: t[c.rfc_emisor[i]],
      nombre_emisor: t[c.nombre_emisor[i]],
      rfc_receptor: t[c.rfc_receptor[i]],
      nombre_receptor: t[c.nombre_receptor[i]],
      subtotal: c.subtotal[i],
      total: c.total[i],
      moneda: t[c.moneda[i]],
      metodo_pago: t[c.metodo_pago[i]],
      tipo_cambio: c.tipo_cambio[i],
    }
  }
  return filas
}
