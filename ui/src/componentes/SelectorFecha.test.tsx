import { useState } from 'react'
import { describe, expect, it, vi } from 'vitest'
import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { aniosOfrecidos, diasDelMes, SelectorFecha } from './SelectorFecha'

// The clock is fixed at 15 June 2025 (src/pruebas/preparar.ts).

/** A screen that keeps the value and hands it back, as every caller does. */
function Pantalla({ inicial = '', alCambiar }: { inicial?: string; alCambiar: (v: string) => void }) {
  const [valor, setValor] = useState(inicial)
  return (
    <>
      <SelectorFecha
        value={valor}
        onChange={(v) => {
          alCambiar(v)
          setValor(v)
        }}
      />
      <button onClick={() => setValor('2023-11-05')}>fijar</button>
    </>
  )
}

const selects = () => ({
  dia: screen.getByTitle('Día') as HTMLSelectElement,
  mes: screen.getByTitle('Mes') as HTMLSelectElement,
  anio: screen.getByTitle('Año') as HTMLSelectElement,
})
const valores = () => {
  const s = selects()
  return [s.dia.value, s.mes.value, s.anio.value]
}
const opcionesDia = () => Array.from(selects().dia.options).slice(1).map((o) => o.value)

describe('diasDelMes', () => {
  it.each([
    ['02', '2024', 29],
    ['02', '2023', 28],
    ['02', '', 28], // the current year, 2025
    ['04', '2024', 30],
    ['12', '2024', 31],
    ['', '2024', 31],
    ['', '', 31],
  ])('month %s of %s has %i days', (mes, anio, dias) => {
    expect(diasDelMes(mes, anio)).toBe(dias)
  })
})

describe('SelectorFecha', () => {
  it('offers the years from the current one down to 2010 and the month names', () => {
    expect(aniosOfrecidos(new Date(2025, 0, 1))).toEqual(
      Array.from({ length: 16 }, (_, i) => String(2025 - i)),
    )
    render(<SelectorFecha value="" onChange={() => {}} />)
    const { anio, mes, dia } = selects()
    expect(Array.from(anio.options).map((o) => o.text)).toEqual(['Año', ...aniosOfrecidos(new Date())])
    expect(anio.options[1].value).toBe('2025')
    expect(anio.options[anio.options.length - 1].value).toBe('2010')
    expect(Array.from(mes.options).map((o) => [o.value, o.text])).toEqual([
      ['', 'Mes'],
      ['01', 'Enero'], ['02', 'Febrero'], ['03', 'Marzo'], ['04', 'Abril'], ['05', 'Mayo'], ['06', 'Junio'],
      ['07', 'Julio'], ['08', 'Agosto'], ['09', 'Septiembre'], ['10', 'Octubre'], ['11', 'Noviembre'], ['12', 'Diciembre'],
    ])
    expect(dia.options[0].text).toBe('Día')
    expect(opcionesDia()).toHaveLength(31)
    expect([dia.style.width, mes.style.width, anio.style.width]).toEqual(['62px', '112px', '72px'])
  })

  it('shows a YYYY-MM-DD value and empties the selects for anything else', () => {
    const { rerender } = render(<SelectorFecha value="2024-02-29" onChange={() => {}} />)
    expect(valores()).toEqual(['29', '02', '2024'])
    rerender(<SelectorFecha value="29/02/2024" onChange={() => {}} />)
    expect(valores()).toEqual(['', '', ''])
    rerender(<SelectorFecha value="2023-11-05" onChange={() => {}} />)
    expect(valores()).toEqual(['05', '11', '2023'])
  })

  it('emits the date once all three are chosen, empty text before', async () => {
    const u = userEvent.setup()
    const alCambiar = vi.fn()
    render(<Pantalla alCambiar={alCambiar} />)
    await u.selectOptions(selects().mes, '03')
    await u.selectOptions(selects().anio, '2024')
    // Two of three chosen on an empty value: both stay, the value stays empty.
    expect(alCambiar.mock.calls).toEqual([[''], ['']])
    expect(valores()).toEqual(['', '03', '2024'])
    await u.selectOptions(selects().dia, '01')
    expect(alCambiar).toHaveBeenLastCalledWith('2024-03-01')
  })

  it('offers the chosen month length, of the current year while no year is chosen', async () => {
    const u = userEvent.setup()
    render(<Pantalla alCambiar={() => {}} />)
    await u.selectOptions(selects().mes, '02')
    expect(opcionesDia()).toHaveLength(28)
    await u.selectOptions(selects().anio, '2024')
    expect(opcionesDia()).toHaveLength(29)
    expect(opcionesDia().at(-1)).toBe('29')
  })

  // These callers keep their value, so the selects show what the choice itself did.
  it('clears day 31 when February is chosen', async () => {
    const u = userEvent.setup()
    const alCambiar = vi.fn()
    render(<SelectorFecha value="2024-01-31" onChange={alCambiar} />)
    await u.selectOptions(selects().mes, '02')
    expect(alCambiar).toHaveBeenLastCalledWith('')
    expect(valores()).toEqual(['', '02', '2024'])
  })

  it('keeps a day that fits the new month', async () => {
    const u = userEvent.setup()
    const alCambiar = vi.fn()
    render(<SelectorFecha value="2024-01-30" onChange={alCambiar} />)
    await u.selectOptions(selects().mes, '04')
    expect(alCambiar).toHaveBeenLastCalledWith('2024-04-30')
  })

  it('clears 29 February when a year that is not leap is chosen, and only then', async () => {
    const u = userEvent.setup()
    const alCambiar = vi.fn()
    render(<SelectorFecha value="2024-02-29" onChange={alCambiar} />)
    await u.selectOptions(selects().anio, '2020')
    expect(alCambiar).toHaveBeenLastCalledWith('2020-02-29')
    await u.selectOptions(selects().anio, '2023')
    expect(alCambiar).toHaveBeenLastCalledWith('')
    expect(valores()).toEqual(['', '02', '2023'])
  })

  it('a caller that hands the emptied value back sees all three selects emptied', async () => {
    const u = userEvent.setup()
    const alCambiar = vi.fn()
    render(<Pantalla inicial="2024-02-29" alCambiar={alCambiar} />)
    await u.selectOptions(selects().anio, '2023')
    expect(alCambiar).toHaveBeenLastCalledWith('')
    expect(valores()).toEqual(['', '', ''])
  })

  it('emits empty text when a select of a complete date goes back to empty, and empties all three when that value comes back', async () => {
    const u = userEvent.setup()
    const alCambiar = vi.fn()
    render(<Pantalla inicial="2024-03-15" alCambiar={alCambiar} />)
    await u.selectOptions(selects().mes, '')
    expect(alCambiar).toHaveBeenLastCalledWith('')
    // The screen handed the empty value back.
    expect(valores()).toEqual(['', '', ''])
  })

  it('follows a value changed from outside', async () => {
    const u = userEvent.setup()
    render(<Pantalla inicial="2024-03-15" alCambiar={() => {}} />)
    await u.click(screen.getByText('fijar'))
    expect(valores()).toEqual(['05', '11', '2023'])
  })

  it('puts the caller style in place of the dark default', () => {
    render(<SelectorFecha value="" onChange={() => {}} className="borde-rojo" />)
    expect(selects().mes.className).toBe('borde-rojo')
  })
})
