import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, render, screen } from '@testing-library/react'
import type { Actualizacion, EventoDescarga } from '../api/plugins'

vi.mock('../api/plugins', () => ({
  buscarActualizacion: vi.fn(),
  descargarEInstalar: vi.fn(),
  reiniciarApp: vi.fn(),
}))

import { buscarActualizacion, descargarEInstalar, reiniciarApp } from '../api/plugins'
import { AvisoActualizacion } from './AvisoActualizacion'

const buscar = vi.mocked(buscarActualizacion)
const instalar = vi.mocked(descargarEInstalar)
const reiniciar = vi.mocked(reiniciarApp)

const oferta = (extra: Partial<Actualizacion> = {}): Actualizacion => ({ version: '1.4.0', id: 7, body: '', ...extra })

/** Lets the pending promises and the React updates they cause settle. */
const asentar = () => act(async () => {})

async function montarYEsperar() {
  const r = render(<AvisoActualizacion />)
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3000)
  })
  return r
}

const aviso = () => screen.queryByRole('status')

beforeEach(() => {
  vi.resetAllMocks()
  // The setup already fakes Date alone, and Vitest leaves a fake clock that is running as it is:
  // the timers are faked only once it is set aside.
  vi.useRealTimers()
  vi.useFakeTimers({ now: new Date('2025-06-15T10:00:00-06:00') })
})

afterEach(() => {
  vi.useRealTimers()
})

describe('AvisoActualizacion', () => {
  it('asks the updater once, 3 seconds after it is drawn, and shows nothing when there is no update', async () => {
    buscar.mockResolvedValue(null)
    const { container } = render(<AvisoActualizacion />)
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2999)
    })
    expect(buscar).not.toHaveBeenCalled()
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1)
    })
    expect(buscar).toHaveBeenCalledTimes(1)
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60_000)
    })
    expect(buscar).toHaveBeenCalledTimes(1)
    expect(container.innerHTML).toBe('')
  })

  it('does not ask when it goes away before the 3 seconds', async () => {
    const { unmount } = render(<AvisoActualizacion />)
    unmount()
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5000)
    })
    expect(buscar).not.toHaveBeenCalled()
  })

  it('stays hidden with one console warning when the check fails', async () => {
    const fallo = 'error sending request'
    buscar.mockRejectedValue(fallo)
    const aviso_ = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { container } = await montarYEsperar()
    expect(container.innerHTML).toBe('')
    expect(aviso_).toHaveBeenCalledTimes(1)
    expect(aviso_).toHaveBeenCalledWith('Update check failed:', fallo)
  })

  it('offers the version with the first line of the notes', async () => {
    buscar.mockResolvedValue(oferta({ body: 'Corrige la DIOT\nY otras cosas' }))
    await montarYEsperar()
    expect(aviso()!.textContent).toBe('Corvan v1.4.0 disponible — Corrige la DIOTActualizar ahora')
    expect(aviso()!.querySelector('strong')!.textContent).toBe('Corvan v1.4.0')
    expect(aviso()!.className).toContain('bg-blue-900/30')
  })

  it.each([[''], [null], [undefined]])('offers the version without a dash when the notes are %j', async (body) => {
    buscar.mockResolvedValue(oferta({ body }))
    await montarYEsperar()
    expect(aviso()!.textContent).toBe('Corvan v1.4.0 disponibleActualizar ahora')
  })

  it('downloads with progress, then installs and restarts', async () => {
    buscar.mockResolvedValue(oferta())
    let emitir!: (e: EventoDescarga) => void
    let terminar!: () => void
    instalar.mockImplementation((_, alEvento) => {
      emitir = alEvento
      return new Promise((r) => (terminar = () => r(null)))
    })
    reiniciar.mockResolvedValue(null)
    await montarYEsperar()
    fireEvent.click(screen.getByText('Actualizar ahora'))
    await asentar()
    expect(instalar).toHaveBeenCalledWith(oferta(), expect.any(Function))
    expect(aviso()!.textContent).toBe('Descargando actualización... 0%')
    const barra = () => (screen.getByRole('status').querySelector('[data-prueba="barra-progreso"]') as HTMLElement).style.width
    act(() => emitir({ event: 'Started', data: { contentLength: 1000 } }))
    act(() => emitir({ event: 'Progress', data: { chunkLength: 333 } }))
    expect(aviso()!.textContent).toBe('Descargando actualización... 33%')
    expect(barra()).toBe('33%')
    act(() => emitir({ event: 'Progress', data: { chunkLength: 667 } }))
    expect(barra()).toBe('100%')
    act(() => emitir({ event: 'Finished' }))
    expect(reiniciar).not.toHaveBeenCalled()
    terminar()
    await asentar()
    expect(aviso()!.textContent).toBe('Instalando... la app se reiniciará en un momento.')
    expect(reiniciar).toHaveBeenCalledTimes(1)
  })

  it('restarts the percentage at 0 for a download of unknown size', async () => {
    buscar.mockResolvedValue(oferta())
    let emitir!: (e: EventoDescarga) => void
    instalar.mockImplementation((_, alEvento) => {
      emitir = alEvento
      return new Promise(() => {})
    })
    await montarYEsperar()
    fireEvent.click(screen.getByText('Actualizar ahora'))
    await asentar()
    act(() => emitir({ event: 'Started', data: {} }))
    act(() => emitir({ event: 'Progress', data: { chunkLength: 4096 } }))
    expect(aviso()!.textContent).toBe('Descargando actualización... 0%')
    act(() => emitir({ event: 'Finished' }))
    expect(aviso()!.textContent).toBe('Descargando actualización... 100%')
  })

  it.each([
    ['its text', 'signature verification failed', 'signature verification failed'],
    ['"Error al actualizar" without a value', undefined, 'Error al actualizar'],
    ['"Error al actualizar" for null', null, 'Error al actualizar'],
  ])('shows a failed download with %s', async (_, fallo, texto) => {
    buscar.mockResolvedValue(oferta())
    instalar.mockRejectedValue(fallo)
    await montarYEsperar()
    fireEvent.click(screen.getByText('Actualizar ahora'))
    await asentar()
    expect(aviso()!.textContent).toBe(`${texto}Reintentar`)
    expect(aviso()!.className).toContain('bg-red-900/30')
    expect(reiniciar).not.toHaveBeenCalled()
  })

  it('shows a failed restart in the error state', async () => {
    buscar.mockResolvedValue(oferta())
    instalar.mockResolvedValue(null)
    reiniciar.mockRejectedValue('restart refused')
    await montarYEsperar()
    fireEvent.click(screen.getByText('Actualizar ahora'))
    await asentar()
    expect(aviso()!.textContent).toBe('restart refused' + 'Reintentar')
  })

  it('"Reintentar" checks again and offers the update again', async () => {
    buscar.mockResolvedValue(oferta())
    instalar.mockRejectedValueOnce('timeout')
    await montarYEsperar()
    fireEvent.click(screen.getByText('Actualizar ahora'))
    await asentar()
    let resolver!: (a: Actualizacion) => void
    buscar.mockImplementation(() => new Promise((r) => (resolver = r)))
    fireEvent.click(screen.getByText('Reintentar'))
    // Hidden while checking.
    expect(aviso()).toBeNull()
    expect(instalar).toHaveBeenCalledTimes(1)
    resolver(oferta({ version: '1.4.1' }))
    await asentar()
    expect(aviso()!.textContent).toContain('Corvan v1.4.1 disponible')
    expect(buscar).toHaveBeenCalledTimes(2)
  })

  it('closing hides it for good and starts no download', async () => {
    buscar.mockResolvedValue(oferta())
    await montarYEsperar()
    fireEvent.click(screen.getByLabelText('Cerrar'))
    expect(aviso()).toBeNull()
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60_000)
    })
    expect(aviso()).toBeNull()
    expect(instalar).not.toHaveBeenCalled()
  })

  it('can be closed from the error state', async () => {
    buscar.mockResolvedValue(oferta())
    instalar.mockRejectedValue('x')
    await montarYEsperar()
    fireEvent.click(screen.getByText('Actualizar ahora'))
    await asentar()
    fireEvent.click(screen.getByLabelText('Cerrar'))
    expect(aviso()).toBeNull()
  })
})
