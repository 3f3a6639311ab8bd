import { expect, it } from 'vitest'
import { COMPARTIDOS_CANCELADAS, enColumnas } from '../pruebas/columnas'
import { canceladasDeColumnas, type CanceladasEnColumnas } from './listaCanceladas'
import type { CfdiCanceladoConCambio } from './tipos'

const COMPARTIDOS: (keyof CfdiCanceladoConCambio)[] = [...COMPARTIDOS_CANCELADAS]

it('gives back each row of the compact reply whole, in order, with the keys of the plain list', () => {
  const filas: CfdiCanceladoConCambio[] = [
    { uuid: 'U-1', fecha: '2025-06-10T12:00:00', tipo: 'Ingreso', serie: 'A', folio: '7', rfc_emisor: 'YO010101AAA',
      nombre_emisor: 'YO', rfc_receptor: 'CLI010101AAA', nombre_receptor: 'CLIENTE', subtotal: 100, total: 116,
      moneda: 'USD', metodo_pago: 'PPD', tipo_cambio: 17.5 },
    // Texts shared with the first row, and the empty texts the command gives for an absent serie or method.
    { uuid: 'U-2', fecha: '2025-06-09T08:00:00', tipo: 'Egreso', serie: '', folio: '', rfc_emisor: 'CLI010101AAA',
      nombre_emisor: 'CLIENTE', rfc_receptor: 'YO010101AAA', nombre_receptor: 'YO', subtotal: 0.1, total: 0.12,
      moneda: 'MXN', metodo_pago: '', tipo_cambio: 1 },
  ]
  const compacta = enColumnas(filas, COMPARTIDOS) as unknown as CanceladasEnColumnas
  expect(compacta.textos).toHaveLength(11)
  const leidas = canceladasDeColumnas(compacta)
  expect(leidas).toEqual(filas)
  expect(leidas.map((f) => Object.keys(f))).toEqual(filas.map((f) => Object.keys(f)))
  expect(canceladasDeColumnas(enColumnas([], COMPARTIDOS) as unknown as CanceladasEnColumnas)).toEqual([])
})
