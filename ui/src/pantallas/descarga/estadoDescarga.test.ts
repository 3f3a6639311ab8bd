import { describe, expect, it } from 'vitest'
import type { SolicitudDescarga } from '../../api/tipos'
import { estadoInicial, reducirDescarga, type AccionDescarga, type EstadoDescarga } from './estadoDescarga'

const inicial = () => estadoInicial({ modoAgregar: false, hayActiva: true, cerPath: '/f/a.cer', keyPath: '/f/a.key' })
const correr = (e: EstadoDescarga, ...acciones: AccionDescarga[]) => acciones.reduce(reducirDescarga, e)
const validada = () =>
  correr(
    inicial(),
    { tipo: 'password', valor: 'clave', limpiarError: true },
    { tipo: 'claveValidada', cerPath: '/f/a.cer', keyPath: '/f/a.key', password: 'clave', valida: true },
  )

describe('a validated password belongs to one certificate, one key and one password', () => {
  it('is validated by an answer for what the screen holds', () => {
    expect(validada().claveValidada).toBe(true)
  })

  it.each<[string, AccionDescarga[]]>([
    ['another e.firma is added', [{ tipo: 'entrarAgregar' }]],
    ['adding is cancelled (the password is emptied)', [{ tipo: 'entrarAgregar' }, { tipo: 'cancelarAgregar', cerPath: '/f/a.cer', keyPath: '/f/a.key' }]],
    [
      'another e.firma is loaded',
      [
        { tipo: 'entrarAgregar' },
        { tipo: 'archivos', cerPath: '/f/b.cer', keyPath: '/f/b.key' },
        { tipo: 'password', valor: 'otra', limpiarError: false },
        { tipo: 'fielCargada' },
      ],
    ],
    ['the password is emptied', [{ tipo: 'password', valor: '', limpiarError: true }]],
    ['the password is changed', [{ tipo: 'password', valor: 'clave2', limpiarError: true }]],
    ['another certificate is chosen', [{ tipo: 'archivos', cerPath: '/f/b.cer' }]],
    ['the sidebar makes another e.firma active', [{ tipo: 'fielActivaCambiada', cerPath: '/f/b.cer', keyPath: '/f/b.key' }]],
  ])('is undone when %s', (_, acciones) => {
    const e = correr(validada(), ...acciones)
    expect(e.claveValidada).toBe(false)
  })

  it('the request form needs Validar again after a new e.firma, whose password stays typed', () => {
    const e = correr(
      validada(),
      { tipo: 'entrarAgregar' },
      { tipo: 'archivos', cerPath: '/f/b.cer', keyPath: '/f/b.key' },
      { tipo: 'password', valor: 'otra', limpiarError: false },
      { tipo: 'fielCargada' },
    )
    expect([e.modoAgregar, e.paso, e.password, e.claveValidada]).toEqual([false, 'solicitud', 'otra', false])
  })

  it('ignores a late answer for a password or files the screen no longer holds', () => {
    const e = correr(
      inicial(),
      { tipo: 'password', valor: 'vieja', limpiarError: true },
      { tipo: 'password', valor: 'nueva', limpiarError: true },
      { tipo: 'claveValidada', cerPath: '/f/a.cer', keyPath: '/f/a.key', password: 'vieja', valida: true },
    )
    expect(e.claveValidada).toBe(false)
    const mala = correr(e, { tipo: 'claveValidada', cerPath: '/f/a.cer', keyPath: '/f/a.key', password: 'nueva', valida: false })
    expect([mala.claveValidada, mala.error]).toEqual([false, 'Contraseña incorrecta. Verifica e intenta de nuevo.'])
  })

  it('keeps the validation through changes of the request form and the history', () => {
    const e = correr(
      validada(),
      { tipo: 'campo', cambios: { fechaInicio: '2025-01-01' } },
      { tipo: 'poner', cambios: { historialAbierto: true, error: 'x' } },
      { tipo: 'fielActivaCambiada', cerPath: '/f/a.cer', keyPath: '/f/a.key' },
    )
    expect(e.claveValidada).toBe(true)
  })
})

describe('Reintentar', () => {
  const fila = (x: Partial<SolicitudDescarga>) =>
    ({ id: 1, rfc: 'R', tipo: 'emitidos', fecha_inicio: '2025-01-01 00:00:00', fecha_fin: '2025-01-31 23:59:59', estado: 'Error', destino_dir: '', ...x }) as SolicitudDescarga

  it('refills dates and direction, keeps the filters, closes the history and asks for the top', () => {
    const antes = correr(validada(), { tipo: 'campo', cambios: { tipoComprobante: 'I', rfcEmisor: 'EMI', uuid: 'u' } }, { tipo: 'poner', cambios: { historialAbierto: true, paso: 'listo' } })
    const e = correr(antes, { tipo: 'reintentar', solicitud: fila({ destino_dir: '/x' }) })
    expect(e.formulario).toEqual({ ...antes.formulario, fechaInicio: '2025-01-01', fechaFin: '2025-01-31', direccion: 'emitidas', uuid: '' })
    expect([e.destino, e.paso, e.historialAbierto, e.subir]).toEqual(['/x', 'solicitud', false, antes.subir + 1])
  })

  it('puts a folio row into the UUID field and opens the advanced options', () => {
    const e = correr(validada(), { tipo: 'reintentar', solicitud: fila({ tipo: 'folio', fecha_inicio: 'ABC-123', fecha_fin: 'ABC-123' }) })
    expect([e.formulario.uuid, e.avanzadas, e.formulario.fechaInicio]).toEqual(['ABC-123', true, ''])
  })
})

describe('the request to resume, asked again after a run', () => {
  const sol = (id: string) => ({ id, estado: 'Descargando' }) as SolicitudDescarga
  it.each<[string, SolicitudDescarga | null, boolean, SolicitudDescarga | null, boolean]>([
    ['the banner ignored for the same request stays hidden', sol('A'), true, sol('A'), true],
    ['another request is shown though an earlier one was ignored', sol('A'), true, sol('B'), false],
    ['a request taken up and left unfinished again is shown', null, false, sol('A'), false],
    ['none left hides nothing more', sol('A'), true, null, false],
  ])('%s', (_, antes, ignorado, ahora, sigueIgnorado) => {
    const e = correr(validada(), { tipo: 'poner', cambios: { pendiente: antes, pendienteIgnorado: ignorado } }, { tipo: 'pendienteRecargado', pendiente: ahora })
    expect([e.pendiente, e.pendienteIgnorado]).toEqual([ahora, sigueIgnorado])
  })
})
