import { describe, expect, it, vi } from 'vitest'
import { act, renderHook, waitFor } from '@testing-library/react'
import { useCargaPorRfcAnio, useCargaVigente } from './ganchos'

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

describe('useCargaPorRfcAnio', () => {
  const montar = (rfc: string, anio: string, opciones: { sinRfc?: string; tambienSinAnio?: boolean }, pedir = vi.fn()) =>
    renderHook(() => useCargaPorRfcAnio<string>(rfc, anio, { pedir, falla: 'Error al cargar', ...opciones }))

  it.each([
    ['an empty RFC with a missing-RFC text', '', '2024', { sinRfc: 'Ingresa un RFC.' }, 'Ingresa un RFC.'],
    ['an empty year where the year is also required', 'AAA010101AAA', '', { sinRfc: 'Ingresa RFC y período.', tambienSinAnio: true }, 'Ingresa RFC y período.'],
  ])('does not ask on %s, and shows the text', (_caso, rfc, anio, opciones, texto) => {
    const pedir = vi.fn()
    const { result } = montar(rfc, anio, opciones, pedir)
    act(() => result.current.recargar())
    expect(pedir).not.toHaveBeenCalled()
    expect(result.current.error).toBe(texto)
    expect(result.current.cargando).toBe(false)
  })

  it.each([
    ['an empty year when only the RFC is required', 'AAA010101AAA', '', { sinRfc: 'Ingresa un RFC.' }],
    ['an empty RFC when there is no missing-RFC text', '', '2024', {}],
  ])('asks as it is on %s', (_caso, rfc, anio, opciones) => {
    const pedir = vi.fn(() => new Promise<string[]>(() => {}))
    const { result } = montar(rfc, anio, opciones, pedir)
    expect(pedir).not.toHaveBeenCalled()
    act(() => result.current.recargar())
    expect(pedir).toHaveBeenCalledWith(rfc, anio)
    expect(result.current.cargando).toBe(true)
  })

  it('loads as soon as both are filled, names what it loaded, and keeps the rows when a reload fails', async () => {
    const pedir = vi.fn().mockResolvedValueOnce(['fila']).mockRejectedValueOnce('database is locked').mockRejectedValueOnce(null)
    const { result } = montar('AAA010101AAA', '2024', {}, pedir)
    await waitFor(() => expect(result.current.cargando).toBe(false))
    expect(pedir).toHaveBeenCalledWith('AAA010101AAA', '2024')
    expect(result.current.filas).toEqual(['fila'])
    expect(result.current.cargadas).toEqual({ rfc: 'AAA010101AAA', anio: '2024' })

    act(() => result.current.recargar())
    await waitFor(() => expect(result.current.error).toBe('database is locked'))
    expect(result.current.filas).toEqual(['fila'])
    act(() => result.current.recargar())
    await waitFor(() => expect(result.current.error).toBe('Error al cargar'))
    expect(result.current.cargando).toBe(false)
  })
})

describe('useCargaPorRfcAnio while the year is not settled', () => {
  it('asks nothing and reports loading, then asks once for the year it settled on', async () => {
    const pedir = vi.fn().mockResolvedValue(['fila'])
    const { result, rerender } = renderHook(
      ({ anio, esperar }: { anio: string; esperar: boolean }) => useCargaPorRfcAnio<string>('YO010101AAA', anio, { pedir, falla: 'Error', esperar }),
      { initialProps: { anio: '2025', esperar: true } },
    )
    expect(result.current.cargando).toBe(true)
    expect(pedir).not.toHaveBeenCalled()
    rerender({ anio: '2024', esperar: false })
    expect(result.current.cargando).toBe(true)
    await act(async () => {})
    expect(pedir).toHaveBeenCalledTimes(1)
    expect(pedir).toHaveBeenCalledWith('YO010101AAA', '2024')
    expect(result.current).toMatchObject({ cargando: false, filas: ['fila'] })
  })
})
