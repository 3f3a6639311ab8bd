import { beforeEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, render, screen } from '@testing-library/react'

vi.mock('../../api/comandos', () => ({ exportarLibro: vi.fn(), obtenerAniosDisponibles: vi.fn() }))
vi.mock('../../api/plugins', () => ({ dialogoAbrir: vi.fn(), dialogoGuardar: vi.fn(), escribirArchivo: vi.fn() }))

import { exportarLibro } from '../../api/comandos'
import { dialogoGuardar } from '../../api/plugins'
import { useFielStore } from '../../estado/fielStore'
import { PaginaExportar } from './PaginaExportar'

const exportar = vi.mocked(exportarLibro)
const dialogo = vi.mocked(dialogoGuardar)
const YO = 'YO010101AAA'

const tarjeta = (boton: string) => screen.getByRole('button', { name: boton }).closest('[data-prueba="tarjeta-exportar"]')!
const avisos = () => [...document.querySelectorAll('[data-prueba="aviso-exportar"]')].map((a) => a.textContent)
const pulsar = (boton: string) => act(async () => void fireEvent.click(screen.getByRole('button', { name: boton })))

beforeEach(() => {
  vi.resetAllMocks()
  useFielStore.setState({ rfcActivo: YO, fielInfo: null, fieles: [] })
  dialogo.mockResolvedValue('/home/contador/libro.xlsx')
})

describe('PaginaExportar, texts cut to Excel’s limit', () => {
  it('shows on the card that exported how many texts the writer cut, and clears it with the next export', async () => {
    exportar.mockResolvedValueOnce({ hojas: [{ nombre: 'Conceptos', filas: 3 }], recortados: 1 })
    render(<PaginaExportar />)
    await pulsar('Exportar Conceptos (Filas)')
    expect(exportar).toHaveBeenCalledWith('conceptos_filas', YO, '2025', '/home/contador/libro.xlsx')
    expect(tarjeta('Exportar Conceptos (Filas)').querySelector('[data-prueba="aviso-exportar"]')?.textContent).toBe(
      '1 texto recortado al límite de Excel de 32,767 caracteres',
    )
    expect(avisos()).toHaveLength(1)

    // Another card with several cut: each card keeps its own note.
    exportar.mockResolvedValueOnce({ hojas: [{ nombre: 'Todos', filas: 9 }], recortados: 3 })
    await pulsar('Exportar Impuestos')
    expect(tarjeta('Exportar Impuestos').querySelector('[data-prueba="aviso-exportar"]')?.textContent).toBe(
      '3 textos recortados al límite de Excel de 32,767 caracteres',
    )
    expect(avisos()).toHaveLength(2)

    // The first card again, nothing cut this time: its note goes, the other stays.
    exportar.mockResolvedValueOnce({ hojas: [{ nombre: 'Conceptos', filas: 3 }] })
    await pulsar('Exportar Conceptos (Filas)')
    expect(tarjeta('Exportar Conceptos (Filas)').querySelector('[data-prueba="aviso-exportar"]')).toBeNull()
    expect(avisos()).toEqual(['3 textos recortados al límite de Excel de 32,767 caracteres'])
  })

  it('shows no note when the export fails or the dialog is cancelled', async () => {
    render(<PaginaExportar />)
    exportar.mockRejectedValueOnce('disco lleno')
    await pulsar('Exportar Conceptos (Filas)')
    expect(tarjeta('Exportar Conceptos (Filas)').querySelector('[data-prueba="error-exportar"]')?.textContent).toBe('disco lleno')
    dialogo.mockResolvedValueOnce(null)
    await pulsar('Exportar Impuestos')
    expect(exportar).toHaveBeenCalledTimes(1)
    expect(avisos()).toEqual([])
  })
})
