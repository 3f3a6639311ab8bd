import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { SolicitudDescarga, VerificacionResult } from '../../api/tipos'
import {
  construirParams,
  diasDelRango,
  formatoDuracion,
  iniciarDescarga,
  PROGRESO_VACIO,
  reanudarDescarga,
  type ComandosDescarga,
  type Entorno,
  type Formulario,
  type Paso,
  type Progreso,
} from './procedimiento'

const CRED = { cerPath: '/f/a.cer', keyPath: '/f/a.key', password: 'clave' }
const RFC = 'AAA010101AAA'
const CARPETA = '/datos/cfdis/AAA010101AAA/2024/Marzo'

const FORM: Formulario = {
  fechaInicio: '2024-03-01',
  fechaFin: '2024-03-31',
  direccion: 'recibidas',
  tipoComprobante: '',
  uuid: '',
  rfcEmisor: '',
  rfcReceptores: '',
}

const verif = (estado: string, extra: Partial<VerificacionResult> = {}): VerificacionResult => ({
  id_solicitud: 'SOL-1',
  estado,
  cod_estado_sol: '',
  mensaje: '',
  numero_cfdis: 0,
  total_paquetes: 0,
  paquetes: [],
  sat_raw: '',
  ...extra,
})

/** A fake command layer and a screen that records what the procedure writes on it. */
function montar() {
  const pantalla = {
    paso: 'solicitud' as Paso,
    progreso: { ...PROGRESO_VACIO } as Progreso,
    error: '',
    diagnostico: '',
    destino: '',
    pendienteLimpio: false,
    historial: 0,
    pendiente: 0,
    cancelado: false,
    mensajes: [] as string[],
  }
  let token = 0
  const comandos = {
    obtenerTokenSat: vi.fn(async () => ({ token: `t${++token}`, expira: '' })),
    obtenerRutaCfdis: vi.fn(async (rfc: string, a: string, m: string) => `/datos/cfdis/${rfc}/${a}/${m}`),
    solicitarDescarga: vi.fn(async (..._a: unknown[]) => ({ id_solicitud: 'SOL-1', estado: '5000', mensaje: 'Solicitud Aceptada' })),
    guardarSolicitud: vi.fn(async () => null),
    verificarSolicitud: vi.fn(async (..._a: unknown[]): Promise<VerificacionResult> => verif('Terminada')),
    actualizarSolicitud: vi.fn(async () => null),
    descargarPaquete: vi.fn(async (_t: string, id: string) => ({ id_paquete: id, xmls_count: 0, bytes: 0, omitidos: [] as string[] })),
    parsearDirectorio: vi.fn(async () => ({ cfdis: [{ uuid: 'U-1' }], omitidos: [] as string[] }) as never),
    guardarCfdis: vi.fn(async () => 1),
  } satisfies Record<keyof ComandosDescarga, unknown>
  const confirmar = vi.fn(() => true)
  const e: Entorno = {
    comandos: comandos as unknown as ComandosDescarga,
    confirmar,
    esperar: (ms) => new Promise((listo) => setTimeout(listo, ms)),
    ahora: () => Date.now(),
    vista: {
      setPaso: (p) => (pantalla.paso = p),
      setProgreso: (c) => {
        pantalla.progreso = { ...pantalla.progreso, ...c }
        if (c.mensaje !== undefined) pantalla.mensajes.push(c.mensaje)
      },
      setError: (t) => (pantalla.error = t),
      setDiagnostico: (t) => (pantalla.diagnostico = t),
      setDestino: (d) => (pantalla.destino = d),
      limpiarPendiente: () => (pantalla.pendienteLimpio = true),
      recargarHistorial: () => pantalla.historial++,
      recargarPendiente: () => pantalla.pendiente++,
      setCancelado: (v) => (pantalla.cancelado = v),
      cancelado: () => pantalla.cancelado,
    },
  }
  return { e, pantalla, comandos, confirmar }
}

/** Runs a procedure to its end under the fake clock and tells how long it took. */
async function correr(promesa: Promise<void>, limiteMs = 5 * 3_600_000) {
  const inicio = Date.now()
  let fin = false
  promesa.then(() => (fin = true))
  for (let t = 0; !fin && t < limiteMs; t += 60_000) await vi.advanceTimersByTimeAsync(60_000)
  await promesa
  return Date.now() - inicio
}

/** The order of the bookkeeping: [estado, total, descargados, xmls] per call. */
const registros = (c: ReturnType<typeof montar>['comandos']) =>
  c.actualizarSolicitud.mock.calls.map((a) => (a as unknown[]).slice(1))

beforeEach(() => {
  // The setup already fakes Date alone, and Vitest leaves a fake clock that is running as it is:
  // the timers are faked only once it is set aside.
  vi.useRealTimers()
  vi.useFakeTimers({ now: new Date('2025-06-15T10:00:00-06:00'), toFake: ['setTimeout', 'clearTimeout', 'Date'] })
})

describe('iniciarDescarga', () => {
  it('runs a whole download: request, first check after 60 s, packages, import and bookkeeping', async () => {
    const { e, pantalla, comandos: c } = montar()
    c.verificarSolicitud
      .mockResolvedValueOnce(verif('Aceptada'))
      .mockResolvedValueOnce(verif('EnProceso', { numero_cfdis: 1234, total_paquetes: 0 }))
      .mockResolvedValueOnce(verif('Terminada', { numero_cfdis: 1234, total_paquetes: 2, paquetes: ['P1', 'P2'] }))
    c.descargarPaquete
      .mockResolvedValueOnce({ id_paquete: 'P1', xmls_count: 1000, bytes: 1, omitidos: [] })
      .mockResolvedValueOnce({ id_paquete: 'P2', xmls_count: 234, bytes: 1, omitidos: ['"x.xml": File name too long (os error 36)'] })
    c.guardarCfdis.mockResolvedValue(1200)
    c.parsearDirectorio.mockResolvedValueOnce({
      cfdis: [{ uuid: 'U-1' }],
      omitidos: ['"medio.xml": Error parseando XML: syntax error: tag not closed: `>` not found before end of input'],
    } as never)

    const t0 = Date.now()
    const corrida = iniciarDescarga(e, CRED, RFC, FORM)
    await vi.advanceTimersByTimeAsync(59_999)
    expect(c.verificarSolicitud).not.toHaveBeenCalled()
    expect(pantalla.paso).toBe('descargando')
    expect(pantalla.progreso.mensaje).toBe('Esperando respuesta del SAT... próxima consulta en 1s · 59s transcurrido')
    await vi.advanceTimersByTimeAsync(1)
    expect(c.verificarSolicitud).toHaveBeenCalledTimes(1)
    await correr(corrida)
    expect(Date.now() - t0).toBe(180_000)

    expect(c.obtenerTokenSat).toHaveBeenCalledTimes(1)
    expect(c.obtenerTokenSat).toHaveBeenCalledWith('/f/a.cer', '/f/a.key', 'clave')
    expect(c.obtenerRutaCfdis).toHaveBeenCalledWith(RFC, '2024', 'Marzo')
    expect(c.solicitarDescarga).toHaveBeenCalledWith('t1', '/f/a.cer', '/f/a.key', 'clave', {
      rfc: RFC,
      es_emitidos: false,
      fecha_inicio: '2024-03-01T00:00:00',
      fecha_fin: '2024-03-31T23:59:59',
      tipo_solicitud: 'CFDI',
      rfc_receptores: [],
      estado_comprobante: 'Vigente',
    })
    expect(c.guardarSolicitud).toHaveBeenCalledWith(
      'SOL-1',
      RFC,
      'recibidos',
      '2024-03-01T00:00:00',
      '2024-03-31T23:59:59',
      CARPETA,
    )
    expect(c.verificarSolicitud).toHaveBeenCalledWith('t1', 'SOL-1', '/f/a.cer', '/f/a.key', 'clave', RFC)
    expect(c.descargarPaquete.mock.calls).toEqual([
      ['t1', 'P1', '/f/a.cer', '/f/a.key', 'clave', RFC, CARPETA],
      ['t1', 'P2', '/f/a.cer', '/f/a.key', 'clave', RFC, CARPETA],
    ])
    expect(c.parsearDirectorio).toHaveBeenCalledWith(CARPETA)
    expect(c.guardarCfdis).toHaveBeenCalledWith([{ uuid: 'U-1' }])
    expect(registros(c)).toEqual([
      ['Aceptada', 0, 0, 0],
      ['EnProceso', 0, 0, 0],
      // Packages ready at the SAT are not yet here: recorded as a state that is resumed.
      ['Descargando', 2, 0, 0],
      ['Descargando', 2, 1, 1000],
      ['Descargando', 2, 2, 1234],
      ['Terminada', 2, 2, 1234],
    ])
    expect(pantalla).toMatchObject({
      paso: 'listo',
      error: '',
      destino: CARPETA,
      historial: 1,
      // A file a package could not write, and then one the reader could not read, are named with
      // their reasons after the count; the counts are grouped as every count of the page is.
      progreso: {
        total: 2,
        descargados: 2,
        xmls: 1234,
        mensaje:
          'Descarga completa: 1,234 XMLs · 1,200 nuevos importados · 1 XML no escrito: "x.xml": File name too long (os error 36)' +
          ' · 1 XML no leído: "medio.xml": Error parseando XML: syntax error: tag not closed: `>` not found before end of input',
      },
    })
    expect(pantalla.mensajes).toContain('Esperando respuesta del SAT... próxima consulta en 60s · 2m transcurrido · 1,234 CFDIs')
    expect(pantalla.mensajes).toContain('SAT procesando... verificación 2/60 · 2m · 1,234 CFDIs encontrados')
    expect(pantalla.mensajes).toContain('SAT procesando... verificación 1/60 · 1m')
    expect(pantalla.mensajes).toContain('Descargando paquete 2 de 2...')
    expect(pantalla.mensajes.slice(0, 3)).toEqual([
      'Obteniendo token del SAT...',
      'Enviando solicitud al SAT...',
      'Esperando que el SAT procese la solicitud...',
    ])
  })

  it.each([
    ['a date is missing', { fechaFin: '' }, 'Ingresa un UUID o un rango de fechas.'],
    ['start after end', { fechaInicio: '2024-04-01' }, 'La fecha de inicio no puede ser posterior a la fecha fin.'],
    [
      'a range over a year',
      { fechaInicio: '2023-01-01', fechaFin: '2024-01-02' },
      'El rango seleccionado es mayor a 1 año. El SAT rechazará o ignorará la solicitud. Divide en periodos mensuales.',
    ],
  ])('stops at the entry check when %s, changing nothing else', async (_, cambio, texto) => {
    const { e, pantalla, comandos: c, confirmar } = montar()
    pantalla.error = 'anterior'
    await iniciarDescarga(e, CRED, RFC, { ...FORM, ...cambio })
    expect(pantalla.error).toBe(texto)
    expect(pantalla.paso).toBe('solicitud')
    expect(pantalla.historial).toBe(0)
    expect(confirmar).not.toHaveBeenCalled()
    expect(c.obtenerTokenSat).not.toHaveBeenCalled()
  })

  it('asks before a range over 31 days and stops silently when declined', async () => {
    const { e, pantalla, comandos: c, confirmar } = montar()
    confirmar.mockReturnValue(false)
    await iniciarDescarga(e, CRED, RFC, { ...FORM, fechaInicio: '2024-01-01', fechaFin: '2024-02-02' })
    expect(confirmar).toHaveBeenCalledWith(
      'El rango seleccionado es de 32 días.\n\n' +
        'El SAT recomienda rangos de máximo 1 mes (31 días). Rangos mayores pueden quedar en "EnProceso" indefinidamente.\n\n' +
        '¿Deseas continuar de todas formas?',
    )
    expect([pantalla.error, pantalla.paso, pantalla.historial]).toEqual(['', 'solicitud', 0])
    expect(c.obtenerTokenSat).not.toHaveBeenCalled()
  })

  it.each([
    ['31 days', '2024-01-01', '2024-02-01', false],
    ['365 days', '2024-01-01', '2024-12-31', true],
    ['the same day', '2024-01-01', '2024-01-01', false],
  ])('with %s it asks %s and starts', async (_, fechaInicio, fechaFin, pregunta) => {
    const { e, comandos: c, confirmar } = montar()
    const corrida = iniciarDescarga(e, CRED, RFC, { ...FORM, fechaInicio, fechaFin })
    await correr(corrida)
    expect(confirmar).toHaveBeenCalledTimes(pregunta ? 1 : 0)
    expect(c.solicitarDescarga).toHaveBeenCalled()
  })

  it('with a UUID asks for one CFDI: kind "folio", folder uuid/8 characters, the UUID as both dates', async () => {
    const { e, pantalla, comandos: c, confirmar } = montar()
    const uuid = '  ABCDEF12-3456-7890-ABCD-EF1234567890 '
    await correr(iniciarDescarga(e, CRED, RFC, { ...FORM, fechaInicio: '', fechaFin: '2020-01-01', uuid, direccion: 'emitidas' }))
    expect(confirmar).not.toHaveBeenCalled()
    expect(c.obtenerRutaCfdis).toHaveBeenCalledWith(RFC, 'uuid', 'ABCDEF12')
    expect(c.solicitarDescarga.mock.calls[0][4]).toEqual({
      rfc: RFC,
      es_emitidos: true,
      folio_uuid: 'ABCDEF12-3456-7890-ABCD-EF1234567890',
      tipo_solicitud: 'CFDI',
      rfc_receptores: [],
      estado_comprobante: 'Vigente',
    })
    const u = 'ABCDEF12-3456-7890-ABCD-EF1234567890'
    expect(c.guardarSolicitud).toHaveBeenCalledWith('SOL-1', RFC, 'folio', u, u, '/datos/cfdis/AAA010101AAA/uuid/ABCDEF12')
    expect(pantalla.paso).toBe('listo')
  })

  it.each([
    ['no id at all', { id_solicitud: '', estado: '5002', mensaje: 'Se agotó el límite' }, 'Error: SAT rechazó la solicitud: Se agotó el límite'],
    ['a failed token', 'La contraseña de la llave privada es incorrecta', 'La contraseña de la llave privada es incorrecta'],
  ])('fails with %s before anything is recorded', async (_, respuesta, texto) => {
    const { e, pantalla, comandos: c } = montar()
    if (typeof respuesta === 'string') c.obtenerTokenSat.mockRejectedValueOnce(respuesta)
    else c.solicitarDescarga.mockResolvedValueOnce(respuesta)
    pantalla.diagnostico = 'viejo'
    pantalla.cancelado = true
    await iniciarDescarga(e, CRED, RFC, FORM)
    expect(pantalla).toMatchObject({ error: texto, paso: 'solicitud', historial: 1, diagnostico: '', cancelado: false })
    expect(c.guardarSolicitud).not.toHaveBeenCalled()
    expect(c.verificarSolicitud).not.toHaveBeenCalled()
  })
})

describe('procesarSolicitud through iniciarDescarga', () => {
  it('renews the token before the first call more than 240 s after its age was set, saying so meanwhile', async () => {
    const { e, pantalla, comandos: c } = montar()
    let soltar!: (t: { token: string; expira: string }) => void
    c.verificarSolicitud.mockResolvedValue(verif('EnProceso'))
    const corrida = iniciarDescarga(e, CRED, RFC, FORM)
    await vi.advanceTimersByTimeAsync(240_000)
    expect(c.verificarSolicitud).toHaveBeenCalledTimes(4)
    expect(c.obtenerTokenSat).toHaveBeenCalledTimes(1)

    c.obtenerTokenSat.mockImplementationOnce(() => new Promise((r) => (soltar = r)))
    await vi.advanceTimersByTimeAsync(60_000)
    expect(c.obtenerTokenSat).toHaveBeenCalledTimes(2)
    expect(pantalla.progreso.mensaje).toBe('Renovando token SAT...')
    expect(c.verificarSolicitud).toHaveBeenCalledTimes(4)
    soltar({ token: 't2', expira: '' })
    await vi.advanceTimersByTimeAsync(0)
    expect(c.verificarSolicitud.mock.calls.map((a) => a[0])).toEqual(['t1', 't1', 't1', 't1', 't2'])

    // The new token's age counts from its arrival: the next renewal comes five checks later.
    await vi.advanceTimersByTimeAsync(240_000)
    expect(c.obtenerTokenSat).toHaveBeenCalledTimes(2)
    c.verificarSolicitud.mockResolvedValue(verif('Terminada'))
    c.obtenerTokenSat.mockResolvedValueOnce({ token: 't3', expira: '' })
    await vi.advanceTimersByTimeAsync(60_000)
    expect(c.obtenerTokenSat).toHaveBeenCalledTimes(3)
    await correr(corrida)
    expect(c.verificarSolicitud.mock.calls.map((a) => a[0]).slice(-1)).toEqual(['t3'])
  })

  it.each([
    // Checks that take 2 s each: the fourth comes 246 s after the token.
    ['slow checks', 4, 0, 2_000],
    // A request answered after 10 s: the fourth check is 250 s after the token but 240 s after its age was set.
    ['a slow request', 5, 10_000, 0],
  ])('with %s the first renewal comes before check %i', async (_, cual, solicitudMs, verificacionMs) => {
    const { e, comandos: c } = montar()
    const tarda = <T,>(ms: number, v: T) => (ms ? new Promise<T>((r) => setTimeout(() => r(v), ms)) : Promise.resolve(v))
    c.solicitarDescarga.mockImplementation(() => tarda(solicitudMs, { id_solicitud: 'SOL-1', estado: '', mensaje: '' }))
    c.verificarSolicitud.mockImplementation(() => tarda(verificacionMs, verif('EnProceso')))
    const corrida = iniciarDescarga(e, CRED, RFC, FORM)
    while (c.verificarSolicitud.mock.calls.length < 6) await vi.advanceTimersByTimeAsync(1_000)
    expect(c.verificarSolicitud.mock.calls.map((a) => a[0])).toEqual(
      Array.from({ length: 6 }, (_, i) => (i + 1 < cual ? 't1' : 't2')),
    )
    void corrida
  })

  it('a cancel during the last second before a check stops the run without that check', async () => {
    const { e, pantalla, comandos: c } = montar()
    c.verificarSolicitud.mockResolvedValue(verif('EnProceso'))
    const corrida = iniciarDescarga(e, CRED, RFC, FORM)
    await vi.advanceTimersByTimeAsync(119_500)
    pantalla.cancelado = true
    await vi.advanceTimersByTimeAsync(500)
    await corrida
    expect(c.verificarSolicitud).toHaveBeenCalledTimes(1)
    expect(pantalla.error).toBe('Error: Descarga cancelada.')
  })

  it('goes on after five failed checks in a row and a good answer; the count starts again', async () => {
    const { e, pantalla, comandos: c } = montar()
    const v = c.verificarSolicitud
    for (let i = 0; i < 3; i++) v.mockRejectedValueOnce('Error de red al conectar con el SAT: timeout')
    v.mockResolvedValueOnce(null as never).mockRejectedValueOnce('x').mockResolvedValueOnce(verif('EnProceso'))
    for (let i = 0; i < 5; i++) v.mockRejectedValueOnce('y')
    v.mockResolvedValueOnce(verif('Terminada'))
    await correr(iniciarDescarga(e, CRED, RFC, FORM))
    expect(v).toHaveBeenCalledTimes(12)
    expect(pantalla.paso).toBe('listo')
    expect(pantalla.mensajes).toContain('Error temporal del SAT (5/5), reintentando...')
    expect(pantalla.mensajes).not.toContain('Error temporal del SAT (6/5), reintentando...')
  })

  it.each([
    ['a failure', 'Error de red al conectar con el SAT: timeout', 'Error: El servicio del SAT no responde tras 5 reintentos: Error de red al conectar con el SAT: timeout'],
    ['an empty answer', null, 'Error: El SAT devolvió respuesta vacía tras 5 reintentos.'],
  ])('ends on the sixth failed check in a row when it is %s, leaving the last recorded state', async (_, ultima, texto) => {
    const { e, pantalla, comandos: c } = montar()
    const v = c.verificarSolicitud
    v.mockResolvedValueOnce(verif('EnProceso', { total_paquetes: 0 }))
    for (let i = 0; i < 5; i++) v.mockRejectedValueOnce('fallo')
    if (ultima === null) v.mockResolvedValueOnce(null as never)
    else v.mockRejectedValueOnce(ultima)
    const duracion = await correr(iniciarDescarga(e, CRED, RFC, FORM))
    expect(duracion).toBe(7 * 60_000)
    expect(pantalla).toMatchObject({ error: texto, paso: 'solicitud', historial: 1 })
    expect(registros(c)).toEqual([['EnProceso', 0, 0, 0]])
    expect(c.descargarPaquete).not.toHaveBeenCalled()
  })

  it('a failed token renewal counts as a failed check', async () => {
    const { e, comandos: c, pantalla } = montar()
    c.verificarSolicitud.mockResolvedValueOnce(verif('EnProceso')).mockResolvedValue(verif('EnProceso'))
    c.obtenerTokenSat.mockResolvedValueOnce({ token: 't1', expira: '' }).mockRejectedValue('Error de red al conectar con el SAT: dns')
    await correr(iniciarDescarga(e, CRED, RFC, FORM))
    // Four good checks, then six failed renewals in a row.
    expect(c.verificarSolicitud).toHaveBeenCalledTimes(4)
    expect(pantalla.error).toBe('Error: El servicio del SAT no responde tras 5 reintentos: Error de red al conectar con el SAT: dns')
  })

  it('downloads a request that ends "Terminada" on the 60th answer; 60 answers without an end time out', async () => {
    const a = montar()
    for (let i = 0; i < 59; i++) a.comandos.verificarSolicitud.mockResolvedValueOnce(verif('EnProceso'))
    a.comandos.verificarSolicitud.mockResolvedValueOnce(verif('Terminada', { paquetes: ['P1'] }))
    await correr(iniciarDescarga(a.e, CRED, RFC, FORM))
    expect(a.pantalla.paso).toBe('listo')
    expect(a.comandos.descargarPaquete).toHaveBeenCalledTimes(1)

    const b = montar()
    b.comandos.verificarSolicitud.mockResolvedValue(verif('EnProceso'))
    const duracion = await correr(iniciarDescarga(b.e, CRED, RFC, FORM))
    expect(duracion).toBe(3_600_000)
    expect(b.comandos.verificarSolicitud).toHaveBeenCalledTimes(60)
    expect(b.pantalla.error).toBe(
      'Error: Tiempo de espera agotado (60m). El SAT sigue en proceso — puedes reanudar más tarde usando el ID guardado.',
    )
    expect(b.pantalla.paso).toBe('solicitud')
  })

  it.each([
    ['Rechazada', 'Error: Solicitud rechazada por el SAT: Solicitud rechazada por el SAT. Causas…'],
    ['Error', 'Error: Error del SAT: Solicitud rechazada por el SAT. Causas…'],
  ])('records "Error" and shows the diagnosis when the SAT answers %s', async (estado, texto) => {
    const { e, pantalla, comandos: c } = montar()
    c.verificarSolicitud.mockResolvedValueOnce(
      verif(estado, { mensaje: 'Solicitud rechazada por el SAT. Causas…', sat_raw: '<s:Envelope>5</s:Envelope>', total_paquetes: 0 }),
    )
    await correr(iniciarDescarga(e, CRED, RFC, FORM))
    expect(registros(c)).toEqual([
      [estado, 0, 0, 0],
      ['Error', 0, 0, 0],
    ])
    expect(pantalla).toMatchObject({ error: texto, diagnostico: '<s:Envelope>5</s:Envelope>', paso: 'solicitud' })
  })

  it('with no packages goes straight to the import; a missing folder ends "listo" with the import error text', async () => {
    const { e, pantalla, comandos: c } = montar()
    c.parsearDirectorio.mockRejectedValueOnce('Directorio no encontrado: /datos/cfdis/AAA010101AAA/2024/Marzo')
    await correr(iniciarDescarga(e, CRED, RFC, FORM))
    expect(c.descargarPaquete).not.toHaveBeenCalled()
    expect(c.guardarCfdis).not.toHaveBeenCalled()
    expect(registros(c)).toEqual([
      ['Descargando', 0, 0, 0],
      ['Terminada', 0, 0, 0],
    ])
    expect(pantalla).toMatchObject({
      paso: 'listo',
      error: '',
      progreso: { mensaje: 'Descarga completa: 0 XMLs (error al importar a BD)' },
    })
  })

  it('names the files the reader left out when storing fails, and records the request finished', async () => {
    const { e, pantalla, comandos: c } = montar()
    c.parsearDirectorio.mockResolvedValueOnce({ cfdis: [], omitidos: ['"a.xml": archivo vacío', '"b.xml": not a regular file'] } as never)
    c.guardarCfdis.mockRejectedValueOnce('database is locked')
    await correr(iniciarDescarga(e, CRED, RFC, FORM))
    expect(registros(c).at(-1)).toEqual(['Terminada', 0, 0, 0])
    expect(pantalla).toMatchObject({
      paso: 'listo',
      error: '',
      progreso: { mensaje: 'Descarga completa: 0 XMLs (error al importar a BD) · 2 XML no leídos: "a.xml": archivo vacío; "b.xml": not a regular file' },
    })
  })

  it('fails when even the bookkeeping after a failed import fails', async () => {
    const { e, pantalla, comandos: c } = montar()
    c.guardarCfdis.mockRejectedValueOnce('database is locked')
    c.actualizarSolicitud.mockResolvedValueOnce(null).mockRejectedValueOnce('disk I/O error')
    await correr(iniciarDescarga(e, CRED, RFC, FORM))
    expect(pantalla).toMatchObject({ paso: 'solicitud', error: 'disk I/O error' })
  })

  it.each([
    ['the first', 0, [['Descargando', 3, 0, 0]]],
    ['the second', 1, [['Descargando', 3, 0, 0], ['Descargando', 3, 1, 7]]],
  ])('a failure of %s package ends the run at once, leaving the request resumable with its counts', async (_, buenos, esperados) => {
    const { e, pantalla, comandos: c } = montar()
    c.verificarSolicitud.mockResolvedValueOnce(verif('Terminada', { total_paquetes: 3, paquetes: ['P1', 'P2', 'P3'] }))
    if (buenos) c.descargarPaquete.mockResolvedValueOnce({ id_paquete: 'P1', xmls_count: 7, bytes: 1, omitidos: [] })
    c.descargarPaquete.mockRejectedValueOnce('El paquete no es un ZIP válido')
    await correr(iniciarDescarga(e, CRED, RFC, FORM))
    expect(c.descargarPaquete).toHaveBeenCalledTimes(buenos + 1)
    expect(registros(c)).toEqual(esperados)
    expect(c.parsearDirectorio).not.toHaveBeenCalled()
    expect(pantalla).toMatchObject({
      paso: 'solicitud',
      error: 'El paquete no es un ZIP válido',
      progreso: { total: 3, descargados: buenos, xmls: 7 * buenos },
      // The screen asks at once for the request to resume, as it does for its history.
      historial: 1,
      pendiente: 1,
    })
  })

  it('the bookkeeping after a check is not waited for and its failure is ignored', async () => {
    const { e, pantalla, comandos: c } = montar()
    c.actualizarSolicitud.mockImplementationOnce(() => new Promise(() => {})).mockRejectedValueOnce('database is locked')
    c.verificarSolicitud.mockResolvedValueOnce(verif('EnProceso')).mockResolvedValueOnce(verif('Terminada'))
    await correr(iniciarDescarga(e, CRED, RFC, FORM))
    expect(pantalla.paso).toBe('listo')
  })

  it('a cancel takes effect within one second of a wait, before the next check', async () => {
    const { e, pantalla, comandos: c } = montar()
    c.verificarSolicitud.mockResolvedValue(verif('EnProceso'))
    const corrida = iniciarDescarga(e, CRED, RFC, FORM)
    await vi.advanceTimersByTimeAsync(90_500)
    pantalla.cancelado = true
    await vi.advanceTimersByTimeAsync(1_000)
    await corrida
    expect(c.verificarSolicitud).toHaveBeenCalledTimes(1)
    expect(pantalla).toMatchObject({ error: 'Error: Descarga cancelada.', paso: 'solicitud', historial: 1 })
  })

  it('a cancel during the package downloads lets the downloads, the import and the final texts complete', async () => {
    const { e, pantalla, comandos: c } = montar()
    c.verificarSolicitud.mockResolvedValueOnce(verif('Terminada', { paquetes: ['P1', 'P2'] }))
    c.descargarPaquete.mockImplementation(async (_t, id) => {
      pantalla.cancelado = true
      return { id_paquete: id, xmls_count: 2, bytes: 1, omitidos: [] }
    })
    await correr(iniciarDescarga(e, CRED, RFC, FORM))
    expect(c.descargarPaquete).toHaveBeenCalledTimes(2)
    expect(pantalla).toMatchObject({ paso: 'listo', error: '', progreso: { mensaje: 'Descarga completa: 4 XMLs · 1 nuevos importados' } })
  })
})

describe('reanudarDescarga', () => {
  const pendiente = (extra: Partial<SolicitudDescarga> = {}): SolicitudDescarga => ({
    id: 'SOL-9',
    rfc: RFC,
    tipo: 'emitidos',
    fecha_inicio: '2024-02-01T00:00:00',
    fecha_fin: '2024-02-29T23:59:59',
    estado: 'EnProceso',
    total_paquetes: 0,
    paquetes_descargados: 0,
    xmls_procesados: 0,
    destino_dir: '/datos/cfdis/AAA010101AAA/2024/Febrero',
    created_at: '2025-06-14 20:00:00',
    ...extra,
  })

  it('takes the request up again with a new token, into its recorded folder', async () => {
    const { e, pantalla, comandos: c } = montar()
    pantalla.error = 'viejo'
    const corrida = reanudarDescarga(e, CRED, RFC, pendiente(), '/otra')
    expect(pantalla).toMatchObject({ pendienteLimpio: true, paso: 'descargando', error: '', destino: '/datos/cfdis/AAA010101AAA/2024/Febrero' })
    expect(pantalla.mensajes[0]).toBe('Retomando solicitud anterior...')
    await correr(corrida)
    expect(c.solicitarDescarga).not.toHaveBeenCalled()
    expect(c.guardarSolicitud).not.toHaveBeenCalled()
    expect(c.verificarSolicitud).toHaveBeenCalledWith('t1', 'SOL-9', '/f/a.cer', '/f/a.key', 'clave', RFC)
    expect(c.parsearDirectorio).toHaveBeenCalledWith('/datos/cfdis/AAA010101AAA/2024/Febrero')
    expect(pantalla).toMatchObject({ paso: 'listo', historial: 1 })
  })

  it.each([
    ['the folder the screen used last', pendiente({ destino_dir: '' }), '/previa', '/previa', false],
    ['the month folder of its start date', pendiente({ destino_dir: '' }), '', '/datos/cfdis/AAA010101AAA/2024/Febrero', true],
    [
      'the uuid folder of a one-CFDI request',
      pendiente({ destino_dir: '', tipo: 'folio', fecha_inicio: 'ABCDEF12-0000', fecha_fin: 'ABCDEF12-0000' }),
      '',
      '/datos/cfdis/AAA010101AAA/uuid/ABCDEF12',
      true,
    ],
  ])('without a recorded folder uses %s', async (_, p, previo, esperado, pregunta) => {
    const { e, pantalla, comandos: c } = montar()
    await correr(reanudarDescarga(e, CRED, RFC, p, previo))
    expect(c.obtenerRutaCfdis).toHaveBeenCalledTimes(pregunta ? 1 : 0)
    expect(c.parsearDirectorio).toHaveBeenCalledWith(esperado)
    expect(pantalla.destino).toBe(esperado)
  })

  it('does nothing without a pending request, and shows a failure with its own fallback', async () => {
    const a = montar()
    await reanudarDescarga(a.e, CRED, RFC, null, '')
    expect([a.pantalla.paso, a.pantalla.historial, a.comandos.obtenerTokenSat.mock.calls.length]).toEqual(['solicitud', 0, 0])

    const b = montar()
    b.comandos.obtenerTokenSat.mockRejectedValueOnce(undefined)
    await reanudarDescarga(b.e, CRED, RFC, pendiente(), '')
    expect(b.pantalla).toMatchObject({ error: 'Error al reanudar la descarga', paso: 'solicitud', historial: 1, pendiente: 1 })
  })
})

describe('pieces', () => {
  it.each([
    [0, '0s'],
    [59_999, '59s'],
    [60_000, '1m'],
    [65_400, '1m 5s'],
    [3_700_000, '61m 40s'],
  ])('formatoDuracion(%i) is %s', (ms, texto) => {
    expect(formatoDuracion(ms)).toBe(texto)
  })

  it.each([
    ['2024-01-01', '2024-01-31', 30],
    ['2024-03-01', '2024-03-31', 30], // both read as midnight UTC: whole days
    ['2024-02-01', '2024-03-01', 29],
    ['2024-01-01', '', 0],
  ])('diasDelRango(%s, %s) is %i', (a, b, dias) => {
    expect(diasDelRango(a, b)).toBe(dias)
  })

  it('builds the request members in order, cutting the receivers at commas and line breaks', () => {
    const p = construirParams(RFC, {
      ...FORM,
      tipoComprobante: 'N',
      rfcEmisor: '  EMI010101AAA ',
      rfcReceptores: 'rec010101aaa,, REC020202BBB\r\n\nrec030303ccc , ',
    })
    expect(Object.keys(p)).toEqual([
      'rfc',
      'es_emitidos',
      'fecha_inicio',
      'fecha_fin',
      'tipo_solicitud',
      'tipo_comprobante',
      'rfc_receptores',
      'rfc_emisor',
      'estado_comprobante',
    ])
    expect(p.rfc_receptores).toEqual(['REC010101AAA', 'REC020202BBB', 'REC030303CCC'])
    expect(p.rfc_emisor).toBe('EMI010101AAA')
    expect(p.tipo_comprobante).toBe('N')
  })
})
