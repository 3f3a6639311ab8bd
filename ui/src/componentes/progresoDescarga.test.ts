import { describe, expect, it } from 'vitest'
import type { EventoDescarga } from '../api/plugins'
import { aplicarEvento, PROGRESO_INICIAL } from './progresoDescarga'

const recorrer = (eventos: EventoDescarga[]) => {
  const porcentajes: number[] = []
  let p = PROGRESO_INICIAL
  for (const e of eventos) {
    p = aplicarEvento(p, e)
    porcentajes.push(p.porcentaje)
  }
  return porcentajes
}

describe('download progress', () => {
  it.each<[string, EventoDescarga[], number[]]>([
    [
      'a known size is counted in rounded percent',
      [
        { event: 'Started', data: { contentLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 333 } },
        { event: 'Progress', data: { chunkLength: 667 } },
        { event: 'Finished' },
      ],
      [0, 33, 100, 100],
    ],
    [
      'halves round up',
      [
        { event: 'Started', data: { contentLength: 200 } },
        { event: 'Progress', data: { chunkLength: 1 } },
        { event: 'Progress', data: { chunkLength: 4 } },
      ],
      [0, 1, 3],
    ],
    [
      'an unknown size stays at 0 until the end',
      [
        { event: 'Started', data: {} },
        { event: 'Progress', data: { chunkLength: 5000 } },
        { event: 'Progress', data: { chunkLength: 5000 } },
        { event: 'Finished' },
      ],
      [0, 0, 0, 100],
    ],
    [
      'a null size counts as unknown',
      [
        { event: 'Started', data: { contentLength: null } },
        { event: 'Progress', data: { chunkLength: 10 } },
      ],
      [0, 0],
    ],
  ])('%s', (_, eventos, esperado) => {
    expect(recorrer(eventos)).toEqual(esperado)
  })

  it('adds up the bytes received', () => {
    let p = aplicarEvento(PROGRESO_INICIAL, { event: 'Started', data: { contentLength: 1000 } })
    p = aplicarEvento(p, { event: 'Progress', data: { chunkLength: 250 } })
    p = aplicarEvento(p, { event: 'Progress', data: { chunkLength: 250 } })
    expect(p).toEqual({ recibido: 500, total: 1000, porcentaje: 50 })
  })
})
