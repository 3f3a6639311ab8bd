import { beforeEach, expect, it, vi } from 'vitest'

vi.mock('./puente', () => ({ invocar: vi.fn(), invocarConCanal: vi.fn() }))

import { invocar, invocarConCanal } from './puente'
import { aBase64, buscarActualizacion, descargarEInstalar, dialogoAbrir, dialogoGuardar, escribirArchivo, reiniciarApp } from './plugins'

const llamar = vi.mocked(invocar)
const llamarConCanal = vi.mocked(invocarConCanal)

beforeEach(() => {
  vi.resetAllMocks()
  llamar.mockResolvedValue(null)
  llamarConCanal.mockResolvedValue(null)
})

it('names the plug-in commands and their arguments as the shell expects', async () => {
  const filtros = [{ name: 'Certificado FIEL', extensions: ['cer'] }]
  await dialogoAbrir({ title: 'Seleccionar certificado .cer', filters: filtros })
  await dialogoAbrir({ title: 'Carpeta de XMLs', directory: true, defaultPath: '/home/u' })
  await dialogoGuardar({ title: 'Guardar Excel', filters: [{ name: 'Excel', extensions: ['xlsx'] }], defaultPath: 'a.xlsx' })
  await escribirArchivo('/home/u/a.txt', new Uint8Array([0x41, 0xc3, 0xb1]))
  await reiniciarApp()
  await buscarActualizacion()
  expect(llamar.mock.calls).toEqual([
    ['dialog.open', { title: 'Seleccionar certificado .cer', filters: filtros }],
    ['dialog.open', { title: 'Carpeta de XMLs', directory: true, defaultPath: '/home/u' }],
    ['dialog.save', { title: 'Guardar Excel', filters: [{ name: 'Excel', extensions: ['xlsx'] }], defaultPath: 'a.xlsx' }],
    ['fs.write_file', { path: '/home/u/a.txt', data: 'QcOx' }],
    ['process.restart', {}],
    ['updater.check', {}],
  ])
})

it('downloads an update by its id and hands the channel events on', async () => {
  const eventos: unknown[] = []
  llamarConCanal.mockImplementation(async (_, __, alEvento) => {
    alEvento({ event: 'Progress', data: { chunkLength: 5 } })
    return null
  })
  await descargarEInstalar({ id: 4, version: '1.4.0' }, (e) => eventos.push(e))
  expect(llamarConCanal).toHaveBeenCalledWith('updater.download_and_install', { id: 4 }, expect.any(Function))
  expect(eventos).toEqual([{ event: 'Progress', data: { chunkLength: 5 } }])
})

it('encodes every byte value, and contents of several megabytes, in Base64', () => {
  const todos = Uint8Array.from({ length: 256 }, (_, i) => i)
  expect(Buffer.from(aBase64(todos), 'base64')).toEqual(Buffer.from(todos))
  // Filled by a plain loop: Uint8Array.from with a callback over megabytes took seconds by itself.
  const grande = new Uint8Array(3 * 1024 * 1024 + 7)
  for (let i = 0; i < grande.length; i++) grande[i] = (i * 31) & 0xff
  expect(aBase64(grande)).toBe(Buffer.from(grande).toString('base64'))
  expect(aBase64(new Uint8Array())).toBe('')
})
