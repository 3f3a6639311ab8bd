import { beforeEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, render, screen } from '@testing-library/react'

vi.mock('../../api/comandos', () => ({
  getAppInfo: vi.fn(),
  getConfig: vi.fn(),
  probarConexionSat: vi.fn(),
  respaldarDb: vi.fn(),
  setConfig: vi.fn(),
  validarFiel: vi.fn(),
}))
vi.mock('../../api/plugins', () => ({ dialogoGuardar: vi.fn(), dialogoAbrir: vi.fn() }))

import { getAppInfo, getConfig, respaldarDb, setConfig } from '../../api/comandos'
import { dialogoGuardar } from '../../api/plugins'
import { useFielStore } from '../../estado/fielStore'
import { PaginaConfiguracion } from './PaginaConfiguracion'

const GUARDADA = 'Configuración guardada correctamente.'
const RESPALDADA = 'Respaldo guardado correctamente.'

const asentar = () => act(async () => {})
const clic = (nombre: string) => act(async () => fireEvent.click(screen.getByRole('button', { name: nombre })))
const tarjeta = () => document.querySelector('[data-prueba="base-datos"]')!.parentElement!
/** The messages shown, each with where: at the top (beside "Guardar cambios") or in the database card. */
const mensajes = () =>
  [...document.querySelectorAll('[data-prueba="caja-exito"], [data-prueba="caja-error"]')]
    .filter((c) => c.textContent)
    .map((c) => `${tarjeta().contains(c) ? 'tarjeta' : 'arriba'}: ${c.textContent}`)

beforeEach(() => {
  vi.resetAllMocks()
  useFielStore.setState({ rfcActivo: 'YO010101AAA', fielInfo: null, fieles: [] })
  vi.mocked(getConfig).mockResolvedValue(null)
  vi.mocked(getAppInfo).mockResolvedValue({ db_path: '/d/corvan.db', db_size_kb: 10, total_cfdis: 1, total_nomina: 0, total_listas: 0 })
  vi.mocked(setConfig).mockResolvedValue(null)
})

describe('Configuración, the messages of saving and of the backup', () => {
  it.each([
    { caso: 'the dialog cancelled', dialogo: () => Promise.resolve(null), respaldo: null, despues: [`arriba: ${GUARDADA}`] },
    {
      caso: 'the dialog failing',
      dialogo: () => Promise.reject('no hay ventana'),
      respaldo: null,
      despues: [`arriba: ${GUARDADA}`, 'tarjeta: no hay ventana'],
    },
    {
      caso: 'the backup failing',
      dialogo: () => Promise.resolve('/r.db'),
      respaldo: () => Promise.reject('disk I/O error'),
      despues: [`arriba: ${GUARDADA}`, 'tarjeta: disk I/O error'],
    },
    { caso: 'the backup done', dialogo: () => Promise.resolve('/r.db'), respaldo: () => Promise.resolve(null), despues: [`tarjeta: ${RESPALDADA}`] },
  ])('a save, then "Respaldar BD" with $caso', async ({ dialogo, respaldo, despues }) => {
    vi.mocked(dialogoGuardar).mockImplementation(dialogo)
    if (respaldo) vi.mocked(respaldarDb).mockImplementation(respaldo)
    render(<PaginaConfiguracion />)
    await asentar()
    await clic('Guardar cambios')
    expect(mensajes()).toEqual([`arriba: ${GUARDADA}`])
    await clic('Respaldar BD')
    expect(mensajes()).toEqual(despues)
    expect(vi.mocked(respaldarDb).mock.calls).toEqual(respaldo ? [['/r.db']] : [])
  })

  it('a failed save\'s error is cleared by a backup whose dialog is cancelled', async () => {
    vi.mocked(setConfig).mockRejectedValue('attempt to write a readonly database')
    vi.mocked(dialogoGuardar).mockResolvedValue(null)
    render(<PaginaConfiguracion />)
    await asentar()
    await clic('Guardar cambios')
    expect(mensajes()).toEqual(['arriba: attempt to write a readonly database'])
    await clic('Respaldar BD')
    expect(mensajes()).toEqual([])
  })

  it('a failed backup\'s error is cleared by the next save, which shows its success at the top', async () => {
    vi.mocked(dialogoGuardar).mockResolvedValue('/r.db')
    vi.mocked(respaldarDb).mockRejectedValue('disk I/O error')
    render(<PaginaConfiguracion />)
    await asentar()
    await clic('Respaldar BD')
    expect(mensajes()).toEqual(['tarjeta: disk I/O error'])
    await clic('Guardar cambios')
    expect(mensajes()).toEqual([`arriba: ${GUARDADA}`])
  })
})
