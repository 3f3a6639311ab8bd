import { beforeEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, render, screen } from '@testing-library/react'

vi.mock('../../api/comandos', () => ({ comprobarExportacion: vi.fn(), exportarLibro: vi.fn(), obtenerAniosDisponibles: vi.fn() }))
vi.mock('../../api/plugins', () => ({ dialogoAbrir: vi.fn(), dialogoGuardar: vi.fn(), escribirArchivo: vi.fn() }))

import { comprobarExportacion, exportarLibro, obtenerAniosDisponibles } from '../../api/comandos'
import { dialogoGuardar } from '../../api/plugins'
import { useFielStore } from '../../estado/fielStore'
import { PaginaExportar } from './PaginaExportar'

const exportar = vi.mocked(exportarLibro)
const comprobar = vi.mocked(comprobarExportacion)
const dialogo = vi.mocked(dialogoGuardar)
const YO = 'YO010101AAA'

const tarjeta = (boton: string) => screen.getByRole('button', { name: boton }).closest('[data-prueba="tarjeta-exportar"]')!
const avisos = () => [...document.querySelectorAll('[data-prueba="aviso-exportar"]')].map((a) => a.textContent)
const pulsar = (boton: string) => act(async () => void fireEvent.click(screen.getByRole('button', { name: boton })))

beforeEach(() => {
  vi.resetAllMocks()
  useFielStore.setState({ rfcActivo: YO, fielInfo: null, fieles: [] })
  dialogo.mockResolvedValue('/home/contador/libro.xlsx')
  comprobar.mockResolvedValue(null)
  vi.mocked(obtenerAniosDisponibles).mockResolvedValue(['2025', '2024'])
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

describe('PaginaExportar, a workbook with nothing to write', () => {
  const SIN_IEPS = 'No se encontraron registros de IEPS para los filtros seleccionados.'
  const SIN_NOMINA =
    'No se encontraron percepciones/deducciones desglosadas. Reimporta los XMLs de nómina para actualizar la BD.'
  const error = (boton: string) => tarjeta(boton).querySelector('[data-prueba="error-exportar"]')?.textContent ?? null

  it.each([
    ['Exportar IEPS Multi-Tasa', 'ieps', SIN_IEPS],
    ['Exportar Nómina Desglosada', 'nomina_desglosada', SIN_NOMINA],
  ])('%s says so on its card and never opens the save dialog', async (boton, tipo, texto) => {
    comprobar.mockRejectedValueOnce(texto)
    render(<PaginaExportar />)
    await pulsar(boton)
    expect(comprobar).toHaveBeenCalledWith(tipo, YO, '2025')
    expect(error(boton)).toBe(texto)
    expect(dialogo).not.toHaveBeenCalled()
    expect(exportar).not.toHaveBeenCalled()
    expect(screen.getByRole('button', { name: boton }).hasAttribute('disabled')).toBe(false)
  })

  it('asks before the dialog, and a workbook with rows goes on to it', async () => {
    const orden: string[] = []
    comprobar.mockImplementation(async () => {
      orden.push('comprobar')
      return null
    })
    dialogo.mockImplementation(async () => (orden.push('dialogo'), '/home/contador/libro.xlsx'))
    exportar.mockImplementation(async () => (orden.push('exportar'), { hojas: [] }))
    render(<PaginaExportar />)
    await pulsar('Exportar IEPS Multi-Tasa')
    expect(orden).toEqual(['comprobar', 'dialogo', 'exportar'])
    expect(error('Exportar IEPS Multi-Tasa')).toBeNull()
  })

  it('clears its card’s message as soon as the next export starts, while the check is still out', async () => {
    comprobar.mockRejectedValueOnce(SIN_IEPS)
    render(<PaginaExportar />)
    await pulsar('Exportar IEPS Multi-Tasa')
    expect(error('Exportar IEPS Multi-Tasa')).toBe(SIN_IEPS)
    // Another card's message stays where it is.
    exportar.mockRejectedValueOnce('disco lleno')
    await pulsar('Exportar Impuestos')
    expect(error('Exportar Impuestos')).toBe('disco lleno')

    let responder: (v: null) => void = () => {}
    comprobar.mockImplementationOnce(() => new Promise((r) => (responder = r)))
    exportar.mockResolvedValueOnce({ hojas: [] })
    await pulsar('Exportar IEPS Multi-Tasa')
    const ocupada = tarjeta('Exportando…')
    expect(ocupada.querySelector('h2')?.textContent).toBe('IEPS Multi-Tasa a Excel')
    expect(ocupada.querySelector('[data-prueba="error-exportar"]')).toBeNull()
    expect(dialogo).toHaveBeenCalledTimes(1) // the Impuestos one: this export's waits for the check
    expect(error('Exportar Impuestos')).toBe('disco lleno')
    await act(async () => responder(null))
    expect(error('Exportar IEPS Multi-Tasa')).toBeNull()
    expect(exportar).toHaveBeenLastCalledWith('ieps', YO, '2025', '/home/contador/libro.xlsx')
  })
})

describe('PaginaExportar, a card’s message and the RFC and year it was asked with', () => {
  const SIN_IEPS = 'No se encontraron registros de IEPS para los filtros seleccionados.'
  const RECORTADO = '1 texto recortado al límite de Excel de 32,767 caracteres'
  const campoRfc = () => screen.getByLabelText('RFC') as HTMLInputElement
  const escribirRfc = (v: string) => act(async () => void fireEvent.change(campoRfc(), { target: { value: v } }))
  const salirDelRfc = () => act(async () => void fireEvent.blur(campoRfc()))
  const elegirAnio = (v: string) => act(async () => void fireEvent.change(screen.getByLabelText('Año'), { target: { value: v } }))
  const mensajes = () =>
    [...document.querySelectorAll('[data-prueba="error-exportar"], [data-prueba="aviso-exportar"]')].map((m) => m.textContent)

  // A "no records" on one card and a note of cut texts on another, both for YO and 2025.
  const conMensajes = async () => {
    render(<PaginaExportar />)
    await salirDelRfc()
    comprobar.mockRejectedValueOnce(SIN_IEPS)
    await pulsar('Exportar IEPS Multi-Tasa')
    exportar.mockResolvedValueOnce({ hojas: [{ nombre: 'Conceptos', filas: 3 }], recortados: 1 })
    await pulsar('Exportar Conceptos (Filas)')
    expect(mensajes()).toEqual([RECORTADO, SIN_IEPS])
  }

  it.each([
    ['RFC', () => escribirRfc('OTRO010101AAA'), () => escribirRfc(YO)],
    ['year', () => elegirAnio('2024'), () => elegirAnio('2025')],
    ['year, to every year', () => elegirAnio(''), () => elegirAnio('2025')],
  ])('a change of %s clears every card’s message, and going back does not bring it back', async (_, cambiar, volver) => {
    await conMensajes()
    await cambiar()
    expect(mensajes()).toEqual([])
    await volver()
    expect(mensajes()).toEqual([])
  })

  it('keeps the messages while the RFC and year stay as they were', async () => {
    await conMensajes()
    // Leaving the field asks for the years again; the year on screen is among them, so nothing changes.
    await salirDelRfc()
    await escribirRfc(YO)
    await elegirAnio('2025')
    expect(obtenerAniosDisponibles).toHaveBeenCalledTimes(2)
    expect(mensajes()).toEqual([RECORTADO, SIN_IEPS])
  })

  it('drops the "no records" of a check still out when the RFC changed, and shows the next export’s own', async () => {
    render(<PaginaExportar />)
    let rechazar: (texto: string) => void = () => {}
    comprobar.mockImplementationOnce(() => new Promise((_, r) => (rechazar = r)))
    await pulsar('Exportar IEPS Multi-Tasa')
    await escribirRfc('OTRO010101AAA')
    await act(async () => rechazar(SIN_IEPS))
    expect(comprobar).toHaveBeenCalledWith('ieps', YO, '2025')
    expect(mensajes()).toEqual([])
    expect(screen.getByRole('button', { name: 'Exportar IEPS Multi-Tasa' }).hasAttribute('disabled')).toBe(false)

    // The same card asked again for the new RFC says so for it.
    comprobar.mockRejectedValueOnce(SIN_IEPS)
    await pulsar('Exportar IEPS Multi-Tasa')
    expect(comprobar).toHaveBeenLastCalledWith('ieps', 'OTRO010101AAA', '2025')
    expect(mensajes()).toEqual([SIN_IEPS])
  })
})
