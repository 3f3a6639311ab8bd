import { expect, it } from 'vitest'
import { gradoAlerta } from './PaginaListas'

// The alert text names the lists; the words that grade it come from the situation on the list.
it.each([
  ['69-B', 'Definitivo', 'red'],
  ['69-B,69-Firmes', 'Definitivo', 'red'],
  ['69-B', 'Presunto', 'orange'],
  ['69-B', 'Desvirtuado', 'yellow'],
  ['69-B', 'Sentencia Favorable', 'yellow'],
  ['69-Firmes', 'FIRMES', 'yellow'],
  ['69B-Definitivos', '', 'red'],
  ['EFOS', '', 'red'],
])('%s with situation %j is %s', (alerta, situacion, grado) => {
  expect(gradoAlerta(alerta, situacion)).toBe(grado)
})
