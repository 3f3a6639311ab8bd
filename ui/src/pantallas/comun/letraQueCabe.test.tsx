import { describe, expect, it } from 'vitest'
import { renderHook } from '@testing-library/react'
import { useLetraQueCabe, VARIABLE_LETRA } from './letraQueCabe'

// A frame whose content is as wide as a table of `cifras` pixels of figures per pixel of type plus
// `fijo` pixels that do not scale (a column of month names, paddings).
function marco(ancho: number, cifras: number | (() => number), fijo: number) {
  const el = document.createElement('div')
  const letra = () => parseFloat(el.style.getPropertyValue(VARIABLE_LETRA))
  const porPixel = typeof cifras === 'number' ? () => cifras : cifras
  Object.defineProperty(el, 'clientWidth', { get: () => ancho })
  Object.defineProperty(el, 'scrollWidth', { get: () => Math.max(ancho, Math.ceil(fijo + porPixel() * letra())) })
  return { el, letra }
}

describe('useLetraQueCabe', () => {
  it.each([
    // frame, figures per px, fixed px → size
    ['a table that fits at the usual size keeps it', 1000, 60, 200, 12],
    ['a wider one takes the largest size that fits', 1000, 80, 200, 10],
    ['between the steps it rounds down to one that fits', 1000, 72, 200, 11],
    ['a frame too narrow even for the smallest size scrolls at the usual size', 600, 80, 200, 12],
  ])('%s', (_, ancho, cifras, fijo, esperado) => {
    const { el, letra } = marco(ancho, cifras, fijo)
    renderHook(() => useLetraQueCabe({ current: el }, { tope: 12, piso: 9 }, 'filas'))
    expect(letra()).toBe(esperado)
    expect(el.scrollWidth <= el.clientWidth || esperado === 12).toBe(true)
  })

  it('measures again when the rows change', () => {
    const tabla = { cifras: 60 }
    const { el, letra } = marco(1000, () => tabla.cifras, 200)
    const { rerender } = renderHook(({ filas }) => useLetraQueCabe({ current: el }, { tope: 12, piso: 9 }, filas), {
      initialProps: { filas: 'enero' },
    })
    expect(letra()).toBe(12)
    // A year with wider sums: the figures give up some size.
    tabla.cifras = 80
    rerender({ filas: 'enero y febrero' })
    expect(letra()).toBe(10)
  })
})
