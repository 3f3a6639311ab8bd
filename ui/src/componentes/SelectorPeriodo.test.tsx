import { useState } from 'react'
import { describe, expect, it, vi } from 'vitest'
import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { aniosOfrecidos } from './SelectorFecha'
import { SelectorPeriodo } from './SelectorPeriodo'

// The clock is fixed at 15 June 2025 (src/pruebas/preparar.ts).

/** A screen that keeps the period and hands it back, as the DIOT screen does. */
function Pantalla({ inicial, alCambiar }: { inicial: string; alCambiar: (v: string) => void }) {
  const [valor, setValor] = useState(inicial)
  return (
    <SelectorPeriodo
      value={valor}
      className=""
      onChange={(v) => {
        alCambiar(v)
        setValor(v)
      }}
    />
  )
}

const mes = () => screen.getByTitle('Mes') as HTMLSelectElement
const anio = () => screen.getByTitle('Año') as HTMLSelectElement
const textos = () => [mes().selectedOptions[0].text, anio().selectedOptions[0].text]

describe('SelectorPeriodo', () => {
  it('names the months in Spanish, offers the years down to 2010, and shows a YYYY-MM value', () => {
    const { rerender } = render(<SelectorPeriodo value="2024-12" onChange={() => {}} className="" />)
    expect(Array.from(mes().options).map((o) => [o.value, o.text])).toEqual([
      ['', 'Mes'],
      ['01', 'Enero'], ['02', 'Febrero'], ['03', 'Marzo'], ['04', 'Abril'], ['05', 'Mayo'], ['06', 'Junio'],
      ['07', 'Julio'], ['08', 'Agosto'], ['09', 'Septiembre'], ['10', 'Octubre'], ['11', 'Noviembre'], ['12', 'Diciembre'],
    ])
    expect(Array.from(anio().options).map((o) => o.text)).toEqual(['Año', ...aniosOfrecidos(new Date())])
    expect(textos()).toEqual(['Diciembre', '2024'])
    // Set from outside, the selects follow; a text that is no period empties them.
    rerender(<SelectorPeriodo value="2025-05" onChange={() => {}} className="" />)
    expect(textos()).toEqual(['Mayo', '2025'])
    rerender(<SelectorPeriodo value="2025-5" onChange={() => {}} className="" />)
    expect(textos()).toEqual(['Mes', 'Año'])
  })

  it('keeps a year outside the years offered', () => {
    render(<SelectorPeriodo value="2031-01" onChange={() => {}} className="" />)
    expect(textos()).toEqual(['Enero', '2031'])
  })

  it('emits YYYY-MM for every choice of month or year, and no period while either is empty', async () => {
    const u = userEvent.setup()
    const alCambiar = vi.fn()
    render(<Pantalla inicial="2025-05" alCambiar={alCambiar} />)
    await u.selectOptions(mes(), '09')
    await u.selectOptions(anio(), '2023')
    expect(alCambiar.mock.calls).toEqual([['2025-09'], ['2023-09']])
    await u.selectOptions(mes(), '')
    expect(alCambiar).toHaveBeenLastCalledWith('')
    // The year stays chosen: picking a month again gives a whole period.
    expect(textos()).toEqual(['Mes', '2023'])
    await u.selectOptions(mes(), '01')
    expect(alCambiar).toHaveBeenLastCalledWith('2023-01')
  })
})
