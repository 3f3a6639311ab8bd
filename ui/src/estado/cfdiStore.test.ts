import { beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('../api/listaCfdis', () => ({ obtenerCfdisLigeros: vi.fn() }))

import { obtenerCfdisLigeros, type CfdiFila } from '../api/listaCfdis'
import { cargarCfdis, useCfdiStore } from './cfdiStore'

const pedir = vi.mocked(obtenerCfdisLigeros)
const lista = (uuid: string) => [{ uuid } as CfdiFila]

/** A call that answers when the test says. */
function diferida() {
  let responder!: (v: CfdiFila[]) => void
  let fallar!: (e: unknown) => void
  const promesa = new Promise<CfdiFila[]>((r, f) => ((responder = r), (fallar = f)))
  return { promesa, responder, fallar }
}

beforeEach(() => {
  vi.resetAllMocks()
  useCfdiStore.setState({ cfdis: [], rfcCargado: null })
})

describe('cargarCfdis', () => {
  it('asks for the RFC’s list and records whose list it holds', async () => {
    pedir.mockResolvedValue(lista('A'))
    await cargarCfdis('AAA010101AAA')
    expect(pedir).toHaveBeenCalledWith('AAA010101AAA')
    expect(useCfdiStore.getState()).toMatchObject({ cfdis: lista('A'), rfcCargado: 'AAA010101AAA' })
  })

  it('keeps only the newest load: a late answer for the RFC chosen before changes nothing', async () => {
    const vieja = diferida()
    const nueva = diferida()
    pedir.mockReturnValueOnce(vieja.promesa).mockReturnValueOnce(nueva.promesa)
    const primera = cargarCfdis('VIEJO010101AA')
    const segunda = cargarCfdis('NUEVO010101AA')
    nueva.responder(lista('N'))
    await segunda
    vieja.responder(lista('V'))
    await primera
    expect(useCfdiStore.getState()).toMatchObject({ cfdis: lista('N'), rfcCargado: 'NUEVO010101AA' })
  })

  it('without an RFC asks nothing and holds an empty list; a failure keeps the list and is passed on', async () => {
    useCfdiStore.setState({ cfdis: lista('X'), rfcCargado: 'AAA010101AAA' })
    pedir.mockRejectedValue('database is locked')
    await expect(cargarCfdis('AAA010101AAA')).rejects.toBe('database is locked')
    expect(useCfdiStore.getState()).toMatchObject({ cfdis: lista('X'), rfcCargado: 'AAA010101AAA' })
    await cargarCfdis('')
    expect(pedir).toHaveBeenCalledTimes(1)
    expect(useCfdiStore.getState()).toMatchObject({ cfdis: [], rfcCargado: '' })
  })
})
