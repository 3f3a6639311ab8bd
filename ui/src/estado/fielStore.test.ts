import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { FielInfo } from '../api/tipos'

const NOMBRE = 'corvan-fiel-v2'

const info = (rfc: string, extra: Partial<FielInfo> = {}): FielInfo => ({
  rfc,
  rfc_representante: null,
  nombre: `Titular ${rfc}`,
  tipo: 'Física',
  vigente: true,
  fecha_vencimiento: 'Mon, 15 Mar 2027 23:30:00 +0000',
  ...extra,
})

// Each test gets the stores as a fresh start of the front end would create them.
async function arrancar() {
  vi.resetModules()
  const fiel = await import('./fielStore')
  const cfdi = await import('./cfdiStore')
  return { fiel: fiel.useFielStore, cfdi: cfdi.useCfdiStore }
}

const guardado = () => JSON.parse(localStorage.getItem(NOMBRE) ?? 'null')

afterEach(() => {
  vi.restoreAllMocks()
})

describe('FielStore actions', () => {
  it('starts empty', async () => {
    const { fiel } = await arrancar()
    const s = fiel.getState()
    expect([s.fieles, s.fielActivaId, s.fielInfo, s.cerPath, s.keyPath, s.rfcActivo]).toEqual([[], null, null, '', '', ''])
  })

  it('setFiel appends a new RFC and makes it active', async () => {
    const { fiel } = await arrancar()
    fiel.getState().setFiel(info('AAA010101AAA'), '/a.cer', '/a.key')
    fiel.getState().setFiel(info('BBB010101BBB'), '/b.cer', '/b.key')
    const s = fiel.getState()
    expect(s.fieles.map((f) => f.fielInfo.rfc)).toEqual(['AAA010101AAA', 'BBB010101BBB'])
    expect(s.fieles[0].id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)
    expect(s.fieles[0].id).not.toBe(s.fieles[1].id)
    expect(s.fielActivaId).toBe(s.fieles[1].id)
    expect(s.fielInfo).toEqual(info('BBB010101BBB'))
    expect([s.cerPath, s.keyPath, s.rfcActivo]).toEqual(['/b.cer', '/b.key', 'BBB010101BBB'])
  })

  it('setFiel with a stored RFC replaces that entry in place, keeping its id, and makes it active', async () => {
    const { fiel } = await arrancar()
    const st = () => fiel.getState()
    st().setFiel(info('AAA010101AAA'), '/a.cer', '/a.key')
    st().setFiel(info('BBB010101BBB'), '/b.cer', '/b.key')
    const idA = st().fieles[0].id
    st().setRfcActivo('OTRO010101XX')
    st().setFiel(info('AAA010101AAA', { nombre: 'Nuevo nombre', vigente: false }), '/a2.cer', '/a2.key')
    const s = st()
    expect(s.fieles).toHaveLength(2)
    expect(s.fieles[0]).toEqual({
      id: idA,
      fielInfo: info('AAA010101AAA', { nombre: 'Nuevo nombre', vigente: false }),
      cerPath: '/a2.cer',
      keyPath: '/a2.key',
    })
    expect(s.fielActivaId).toBe(idA)
    expect([s.cerPath, s.keyPath, s.rfcActivo]).toEqual(['/a2.cer', '/a2.key', 'AAA010101AAA'])
    expect(s.fielInfo?.nombre).toBe('Nuevo nombre')
  })

  it('setFielActiva switches to a known id and ignores an unknown one', async () => {
    const { fiel } = await arrancar()
    const st = () => fiel.getState()
    st().setFiel(info('AAA010101AAA'), '/a.cer', '/a.key')
    st().setFiel(info('BBB010101BBB'), '/b.cer', '/b.key')
    st().setFielActiva(st().fieles[0].id)
    expect([st().fielActivaId, st().cerPath, st().keyPath, st().rfcActivo]).toEqual([
      st().fieles[0].id,
      '/a.cer',
      '/a.key',
      'AAA010101AAA',
    ])
    st().setRfcActivo('REP010101XYZ')
    const antes = st()
    st().setFielActiva('no-existe')
    expect(st()).toBe(antes)
  })

  describe('eliminarFiel', () => {
    async function tres() {
      const { fiel } = await arrancar()
      const st = () => fiel.getState()
      st().setFiel(info('AAA010101AAA'), '/a.cer', '/a.key')
      st().setFiel(info('BBB010101BBB'), '/b.cer', '/b.key')
      st().setFiel(info('CCC010101CCC'), '/c.cer', '/c.key')
      const [a, b, c] = st().fieles.map((f) => f.id)
      return { st, a, b, c }
    }

    it('removing the active entry makes the first remaining one active', async () => {
      const { st, a, c } = await tres()
      st().eliminarFiel(c)
      expect(st().fieles.map((f) => f.id)).not.toContain(c)
      expect([st().fielActivaId, st().cerPath, st().keyPath, st().rfcActivo]).toEqual([a, '/a.cer', '/a.key', 'AAA010101AAA'])
      expect(st().fielInfo?.rfc).toBe('AAA010101AAA')
    })

    it('removing another entry keeps the active one and resets rfcActivo to its RFC', async () => {
      const { st, b, c } = await tres()
      st().setRfcActivo('REP010101XYZ')
      st().eliminarFiel(b)
      expect(st().fieles).toHaveLength(2)
      expect([st().fielActivaId, st().cerPath, st().rfcActivo]).toEqual([c, '/c.cer', 'CCC010101CCC'])
    })

    it('removing the last entry leaves nothing active', async () => {
      const { fiel } = await arrancar()
      const st = () => fiel.getState()
      st().setFiel(info('AAA010101AAA'), '/a.cer', '/a.key')
      st().eliminarFiel(st().fieles[0].id)
      const s = st()
      expect([s.fieles, s.fielActivaId, s.fielInfo, s.cerPath, s.keyPath, s.rfcActivo]).toEqual([[], null, null, '', '', ''])
    })
  })

  it('setRfcActivo changes only rfcActivo', async () => {
    const { fiel } = await arrancar()
    fiel.getState().setFiel(info('AAA010101AAA', { tipo: 'Moral', rfc_representante: 'REP010101XYZ' }), '/a.cer', '/a.key')
    const antes = fiel.getState()
    fiel.getState().setRfcActivo('REP010101XYZ')
    const s = fiel.getState()
    expect(s.rfcActivo).toBe('REP010101XYZ')
    expect([s.fieles, s.fielActivaId, s.fielInfo, s.cerPath, s.keyPath]).toEqual([
      antes.fieles,
      antes.fielActivaId,
      antes.fielInfo,
      antes.cerPath,
      antes.keyPath,
    ])
  })
})

describe('FielStore persistence', () => {
  it('writes the six fields and version 0 after every change, and nothing else', async () => {
    const { fiel, cfdi } = await arrancar()
    expect(localStorage.getItem(NOMBRE)).toBeNull()
    fiel.getState().setFiel(info('AAA010101AAA'), '/a.cer', '/a.key')
    const item = guardado()
    expect(Object.keys(item)).toEqual(['state', 'version'])
    expect(item.version).toBe(0)
    expect(Object.keys(item.state).sort()).toEqual(['cerPath', 'fielActivaId', 'fielInfo', 'fieles', 'keyPath', 'rfcActivo'])
    expect(item.state.fieles[0]).toEqual({
      id: fiel.getState().fieles[0].id,
      fielInfo: info('AAA010101AAA'),
      cerPath: '/a.cer',
      keyPath: '/a.key',
    })
    fiel.getState().setRfcActivo('XYZ')
    expect(guardado().state.rfcActivo).toBe('XYZ')

    // The CFDI list lives in memory only.
    cfdi.getState().setCfdis([{ uuid: 'U-1' } as never])
    expect(Object.keys(localStorage)).toEqual([NOMBRE])
    expect(localStorage.getItem(NOMBRE)).not.toContain('U-1')
  })

  it('never stores a password, whatever a caller passes along', async () => {
    const { fiel } = await arrancar()
    const conClave = { ...info('AAA010101AAA'), password: 'secreta123' } as FielInfo
    fiel.getState().setFiel(conClave, '/a.cer', '/a.key')
    ;(fiel.setState as (p: object) => void)({ password: 'secreta123' })
    fiel.getState().setRfcActivo('AAA010101AAA')
    expect(localStorage.getItem(NOMBRE)).not.toMatch(/secreta123/)
    expect(guardado().state).not.toHaveProperty('password')
  })

  it('restores a stored item before anything reads the store', async () => {
    const estado = {
      fieles: [{ id: 'id-1', fielInfo: info('AAA010101AAA'), cerPath: '/a.cer', keyPath: '/a.key' }],
      fielActivaId: 'id-1',
      fielInfo: info('AAA010101AAA'),
      cerPath: '/a.cer',
      keyPath: '/a.key',
      rfcActivo: 'REP010101XYZ',
    }
    localStorage.setItem(NOMBRE, JSON.stringify({ state: estado, version: 0 }))
    const { fiel } = await arrancar()
    const s = fiel.getState()
    expect({
      fieles: s.fieles,
      fielActivaId: s.fielActivaId,
      fielInfo: s.fielInfo,
      cerPath: s.cerPath,
      keyPath: s.keyPath,
      rfcActivo: s.rfcActivo,
    }).toEqual(estado)
    expect(fiel.persist.hasHydrated()).toBe(true)
  })

  it('lays the stored members over the initial values, missing ones keeping theirs', async () => {
    localStorage.setItem(NOMBRE, JSON.stringify({ state: { rfcActivo: 'SOLO010101AAA' }, version: 0 }))
    const { fiel } = await arrancar()
    const s = fiel.getState()
    expect([s.fieles, s.fielActivaId, s.fielInfo, s.cerPath, s.rfcActivo]).toEqual([[], null, null, '', 'SOLO010101AAA'])
  })

  it('ignores an item of another version, with an error on the console, until the next change overwrites it', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const estado = { fieles: [{ id: 'x', fielInfo: info('AAA010101AAA'), cerPath: '/a', keyPath: '/b' }], fielActivaId: 'x', rfcActivo: 'AAA010101AAA' }
    localStorage.setItem(NOMBRE, JSON.stringify({ state: estado, version: 1 }))
    const { fiel } = await arrancar()
    expect(fiel.getState().fieles).toEqual([])
    expect(fiel.getState().rfcActivo).toBe('')
    expect(error).toHaveBeenCalled()
    expect(guardado().version).toBe(1)
    fiel.getState().setRfcActivo('NUEVO')
    expect(guardado()).toEqual({
      state: { fieles: [], fielActivaId: null, fielInfo: null, cerPath: '', keyPath: '', rfcActivo: 'NUEVO' },
      version: 0,
    })
  })

  it.each([
    ['text that is not JSON', '{no es json'],
    ['JSON without a state', '{"version":0}'],
    ['a state that is not an object', '{"state":"abc","version":0}'],
  ])('starts with the initial values from %s', async (_, texto) => {
    localStorage.setItem(NOMBRE, texto)
    const { fiel } = await arrancar()
    const s = fiel.getState()
    expect([s.fieles, s.fielActivaId, s.fielInfo, s.cerPath, s.keyPath, s.rfcActivo]).toEqual([[], null, null, '', '', ''])
  })

  it('leaves out stored members that cannot be ours instead of breaking the shell', async () => {
    const buena = { id: 'ok', fielInfo: info('AAA010101AAA'), cerPath: '/a.cer', keyPath: '/a.key' }
    localStorage.setItem(
      NOMBRE,
      JSON.stringify({
        state: { fieles: [buena, { id: 'roto' }, null, 'x'], fielInfo: 5, cerPath: null, rfcActivo: 'AAA010101AAA' },
        version: 0,
      }),
    )
    const { fiel } = await arrancar()
    const s = fiel.getState()
    expect(s.fieles).toEqual([buena])
    expect([s.fielInfo, s.cerPath, s.rfcActivo]).toEqual([null, '', 'AAA010101AAA'])
  })

  describe('without usable local storage', () => {
    let descriptor: PropertyDescriptor | undefined
    beforeEach(() => {
      descriptor = Object.getOwnPropertyDescriptor(window, 'localStorage')
    })
    afterEach(() => {
      if (descriptor) Object.defineProperty(window, 'localStorage', descriptor)
    })

    it('works in memory and warns on every change when the web view offers none', async () => {
      Object.defineProperty(window, 'localStorage', {
        configurable: true,
        get() {
          throw new DOMException('El almacenamiento está desactivado', 'SecurityError')
        },
      })
      const aviso = vi.spyOn(console, 'warn').mockImplementation(() => {})
      const { fiel } = await arrancar()
      fiel.getState().setFiel(info('AAA010101AAA'), '/a.cer', '/a.key')
      fiel.getState().setRfcActivo('BBB')
      expect(fiel.getState().fieles).toHaveLength(1)
      expect(fiel.getState().rfcActivo).toBe('BBB')
      expect(aviso).toHaveBeenCalledTimes(2)
    })

    it('keeps the change and warns when a write is refused', async () => {
      const { fiel } = await arrancar()
      const aviso = vi.spyOn(console, 'warn').mockImplementation(() => {})
      vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
        throw new DOMException('lleno', 'QuotaExceededError')
      })
      expect(() => fiel.getState().setFiel(info('AAA010101AAA'), '/a.cer', '/a.key')).not.toThrow()
      expect(fiel.getState().rfcActivo).toBe('AAA010101AAA')
      expect(aviso).toHaveBeenCalledTimes(1)
    })
  })
})
