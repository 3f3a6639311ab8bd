import { beforeEach, describe, expect, it, vi } from 'vitest'
import * as XLSX from 'xlsx'

vi.mock('../api/plugins', () => ({
  dialogoAbrir: vi.fn(),
  dialogoGuardar: vi.fn(),
  escribirArchivo: vi.fn(),
  escribirBase64: vi.fn(),
}))

import { dialogoAbrir, dialogoGuardar, escribirArchivo, escribirBase64 } from '../api/plugins'
import { elegirArchivo, elegirCarpeta, guardarExcel, guardarTxt } from './dialogos'
import { bytesDeLibro, hojaDeFilas, libroConHojas } from './libro'

const abrir = vi.mocked(dialogoAbrir)
const guardar = vi.mocked(dialogoGuardar)
const escribir = vi.mocked(escribirArchivo)
const escribir64 = vi.mocked(escribirBase64)

beforeEach(() => {
  vi.resetAllMocks()
  escribir.mockResolvedValue(null)
  escribir64.mockResolvedValue(null)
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
  const libro = () => Buffer.from(bytesDeLibro(libroConHojas([['CFDIs', hojaDeFilas([{ UUID: 'A-1', Total: 12.5 }])]]))).toString('base64')

  it('writes nothing and gives false when the dialog is cancelled', async () => {
    guardar.mockResolvedValue(null)
    await expect(guardarExcel(libro(), 'CFDIs_2025-06-15.xlsx')).resolves.toBe(false)
    expect(guardar).toHaveBeenCalledWith({
      title: 'Guardar Excel',
      filters: [{ name: 'Excel', extensions: ['xlsx'] }],
      defaultPath: 'CFDIs_2025-06-15.xlsx',
    })
    expect(escribir64).not.toHaveBeenCalled()
  })

  it('writes the workbook as xlsx bytes to the chosen path', async () => {
    guardar.mockResolvedValue('/home/u/CFDIs.xlsx')
    await expect(guardarExcel(libro(), 'CFDIs.xlsx')).resolves.toBe(true)
    const [ruta, base64] = escribir64.mock.calls[0]
    const bytes = Buffer.from(base64, 'base64')
    expect(ruta).toBe('/home/u/CFDIs.xlsx')
    expect(Array.from(bytes.slice(0, 2))).toEqual([0x50, 0x4b]) // a ZIP container
    const leido = XLSX.read(bytes, { type: 'array' })
    expect(leido.SheetNames).toEqual(['CFDIs'])
    expect(XLSX.utils.sheet_to_json(leido.Sheets.CFDIs)).toEqual([{ UUID: 'A-1', Total: 12.5 }])
  })

  it('passes a failed write on', async () => {
    guardar.mockResolvedValue('/root/x.xlsx')
    escribir64.mockRejectedValue('Permiso denegado')
    await expect(guardarExcel(libro(), 'x.xlsx')).rejects.toBe('Permiso denegado')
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
