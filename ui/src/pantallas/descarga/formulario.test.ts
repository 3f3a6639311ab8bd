import { describe, expect, it } from 'vitest'
import { derivar } from './formulario'

const f = (fechaInicio: string, fechaFin: string, uuid = '') => ({ fechaInicio, fechaFin, uuid })

describe('the request form', () => {
  it.each([
    // start, end, listo, line class, line text (start)
    ['2024-01-01', '2024-01-01', true, null, ''],
    ['2024-01-01', '2024-02-01', true, null, ''],
    ['2024-01-01', '2024-02-02', true, 'aviso', 'Rango de 32 días — el SAT recomienda máximo 31. Puede quedar en proceso indefinidamente.'],
    ['2023-01-01', '2024-01-01', true, 'aviso', 'Rango de 365 días'],
    ['2023-01-01', '2024-01-02', false, 'error', 'El rango no puede superar 1 año. El SAT rechazará la solicitud.'],
    ['2024-02-01', '2024-01-31', false, 'error', 'La fecha inicio debe ser anterior a la fecha fin.'],
    ['2024-02-01', '', false, 'nota', 'Selecciona fecha inicio y fin, o ingresa un UUID en opciones avanzadas.'],
  ])('%s to %s: ready %s, line %s', (a, b, listo, clase, texto) => {
    const d = derivar(f(a, b), true)
    expect(d.listo).toBe(listo)
    expect(d.linea?.clase ?? null).toBe(clase)
    if (texto) expect(d.linea?.texto.startsWith(texto)).toBe(true)
  })

  it('a UUID enables the start with no dates and hides every date message', () => {
    for (const [a, b] of [['', ''], ['2024-02-01', '2024-01-01'], ['2020-01-01', '2024-01-01']]) {
      const d = derivar(f(a, b, ' 1234 '), true)
      expect([d.listo, d.linea, d.errorFechas, d.falta]).toEqual([true, null, '', ''])
    }
    expect(derivar(f('', '', '   '), true).listo).toBe(false)
  })

  it('says what is missing beside the disabled button only when a date is', () => {
    expect(derivar(f('', '2024-01-01'), true).falta).toBe('Falta rango de fechas.')
    expect(derivar(f('2024-02-01', '2024-01-01'), true).falta).toBe('')
    expect(derivar(f('2024-01-01', '2024-01-02'), false).listo).toBe(false)
  })
})
