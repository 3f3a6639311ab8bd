import { expect, it } from 'vitest'
import { textoDeFalla } from './errores'

it.each([
  ['CFDI no encontrado: X', 'CFDI no encontrado: X'],
  [new Error('SAT rechazó la solicitud: 301'), 'Error: SAT rechazó la solicitud: 301'],
  [null, 'respaldo'],
  [undefined, 'respaldo'],
  ['', 'respaldo'],
])('a failure %s is shown as %s', (falla, esperado) => {
  expect(textoDeFalla(falla, 'respaldo')).toBe(esperado)
})
