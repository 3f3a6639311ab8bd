import { describe, expect, it, vi } from 'vitest'
import { act, renderHook } from '@testing-library/react'
import { useCargaVigente } from './ganchos'

function diferida<T>() {
  let resolver!: (v: T) => void
  let rechazar!: (e: unknown) => void
  const promesa = new Promise<T>((r, x) => {
    resolver = r
    rechazar = x
  })
  return { promesa, resolver, rechazar }
}

describe('useCargaVigente', () => {
  it('keeps only the newest load: an older answer arriving late is dropped, success or failure', async () => {
    const { result } = renderHook(() => useCargaVigente())
    const alTerminar = vi.fn()
    const a = diferida<string>()
    const b = diferida<string>()
    const c = diferida<string>()
    result.current(a.promesa, alTerminar)
    result.current(b.promesa, alTerminar)
    await act(async () => b.resolver('rfc AB'))
    await act(async () => a.resolver('rfc A'))
    expect(alTerminar.mock.calls).toEqual([[{ ok: true, valor: 'rfc AB' }]])

    result.current(c.promesa, alTerminar)
    await act(async () => c.rechazar('database is locked'))
    expect(alTerminar).toHaveBeenLastCalledWith({ ok: false, falla: 'database is locked' })
    expect(alTerminar).toHaveBeenCalledTimes(2)
  })
})
