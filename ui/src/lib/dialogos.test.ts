import { beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('../api/plugins', () => ({
  dialogoAbrir: vi.fn(),
  dialogoGuardar: vi.fn(),
  escribirArchivo: vi.fn(),
}))

import { dialogoAbrir, dialogoGuardar, escribirArchivo } from '../api/plugins'
import { elegirArchivo, elegirCarpeta, guardarExcel, guardarTxt } from './dialogos'

const abrir = vi.mocked(dialogoAbrir)
const guardar = vi.mocked(dialogoGuardar)
const escribir = vi.mocked(escribirArchivo)

beforeEach(() => {
  vi.resetAllMocks()
  escribir.mockResolvedValue(null)
})

describe('elegirArchivo / elegirCarpeta', () => {
  it('asks for one file with the title and filters and gives its path', async () => {
    abrir.mockResolvedValue('/home/u/fiel.cer')
    const filtros = [{ name: 'Certificado FIEL', extensions: ['cer'] }]
    await expect(elegirArchivo('Seleccionar certificado .cer', filtros)).resolves.toBe('/home/u/fiel.cer')
    expect(abrir).toHaveBeenCalledWith({ title: 'Seleccionar certificado .cer', filters: filtros })
  })

  it.each([[null], [['/a', '/b']], [undefined]])('gives nothing when the dialog answers %j', async (respuesta) => {
    abrir.mockResolvedValue(respuesta as never)
    await expect(elegirArchivo('t', [])).resolves.toBeNull()
    await expect(elegirCarpeta('t')).resolves.toBeNull()
  })

  it('asks for a folder, starting where it is told to', async () => {
    abrir.mockResolvedValue('/home/u/xml')
    await expect(elegirCarpeta('Seleccionar carpeta con XMLs', '/home/u/xml')).resolves.toBe('/home/u/xml')
    expect(abrir).toHaveBeenLastCalledWith({ title: 'Seleccionar carpeta con XMLs', directory: true, defaultPath: '/home/u/xml' })
    await elegirCarpeta('Carpeta de XMLs')
    expect(abrir).toHaveBeenLastCalledWith({ title: 'Carpeta de XMLs', directory: true })
    await elegirCarpeta('Carpeta de XMLs', '')
    expect(abrir).toHaveBeenLastCalledWith({ title: 'Carpeta de XMLs', directory: true })
  })
})

describe('guardarExcel', () => {
  it('writes nothing and gives false when the dialog is cancelled', async () => {
    guardar.mockResolvedValue(null)
    const escribirLibro = vi.fn()
    await expect(guardarExcel('CFDIs_2025-06-15.xlsx', escribirLibro)).resolves.toBe(false)
    expect(guardar).toHaveBeenCalledWith({
      title: 'Guardar Excel',
      filters: [{ name: 'Excel', extensions: ['xlsx'] }],
      defaultPath: 'CFDIs_2025-06-15.xlsx',
    })
    expect(escribirLibro).not.toHaveBeenCalled()
  })

  it('asks first, then has the workbook written to the chosen path', async () => {
    const orden: string[] = []
    guardar.mockImplementation(async () => (orden.push('dialogo'), '/home/u/CFDIs.xlsx'))
    const escribirLibro = vi.fn(async (ruta: string) => orden.push(`escribir ${ruta}`))
    await expect(guardarExcel('CFDIs.xlsx', escribirLibro)).resolves.toBe(true)
    expect(orden).toEqual(['dialogo', 'escribir /home/u/CFDIs.xlsx'])
  })

  it('passes a failed write on', async () => {
    guardar.mockResolvedValue('/root/x.xlsx')
    await expect(guardarExcel('x.xlsx', () => Promise.reject('Permiso denegado'))).rejects.toBe('Permiso denegado')
  })

  it('opens no dialog once the screen that asked is gone, and writes nothing when it goes while the dialog is open', async () => {
    const escribirLibro = vi.fn()
    const ida = new AbortController()
    ida.abort()
    await expect(guardarExcel('x.xlsx', escribirLibro, ida.signal)).resolves.toBe(false)
    expect(guardar).not.toHaveBeenCalled()

    const durante = new AbortController()
    guardar.mockImplementation(async () => (durante.abort(), '/home/u/x.xlsx'))
    await expect(guardarExcel('x.xlsx', escribirLibro, durante.signal)).resolves.toBe(false)
    expect(escribirLibro).not.toHaveBeenCalled()
  })
})

describe('guardarTxt', () => {
  it('writes UTF-8 without a byte-order mark to the chosen path', async () => {
    guardar.mockResolvedValue('/home/u/DIOT.txt')
    await expect(guardarTxt('04|85|AAA010101AAA|Año ñ\n', 'DIOT_X_2025-05.txt')).resolves.toBe(true)
    expect(guardar).toHaveBeenCalledWith({
      title: 'Guardar archivo TXT',
      filters: [{ name: 'Texto', extensions: ['txt'] }],
      defaultPath: 'DIOT_X_2025-05.txt',
    })
    const bytes = escribir.mock.calls[0][1]
    expect(new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes)).toBe('04|85|AAA010101AAA|Año ñ\n')
    await guardarTxt('Año\n', 'a.txt')
    expect(Array.from(escribir.mock.calls[1][1])).toEqual([0x41, 0xc3, 0xb1, 0x6f, 0x0a])
  })

  it('gives false on cancel without writing', async () => {
    guardar.mockResolvedValue(null)
    await expect(guardarTxt('x', 'a.txt')).resolves.toBe(false)
    expect(escribir).not.toHaveBeenCalled()
  })
})
