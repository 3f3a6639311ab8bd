import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { argsDe, descargaValidada, papelDe } from './ayudas'
import { almacen, EMPRESA, fiel, PERSONA } from './datos'
import { iniciar, type Entorno } from './entorno'
import type { Respuesta } from './puenteSimulado'

let e: Entorno
beforeAll(async () => {
  e = await iniciar()
})
afterAll(async () => {
  await e?.cerrar()
})
afterEach(() => {
  expect(e.errores).toEqual([])
})

const de = argsDe
const guardado = (p: Page) => p.evaluate(() => localStorage.getItem('corvan-fiel-v2') ?? '')
const error = (p: Page) => p.locator('[data-prueba="caja-error"]')
const seccion2 = (p: Page) => p.getByText('2. Parámetros de descarga')
const clave = (p: Page) => p.getByLabel('Contraseña de clave privada')

/** Picks a date in the n-th SelectorFecha of the page. */
async function fecha(p: Page, n: number, valor: string) {
  const [a, m, d] = valor.split('-')
  await p.getByTitle('Año').nth(n).selectOption(a)
  await p.getByTitle('Mes').nth(n).selectOption(m)
  await p.getByTitle('Día').nth(n).selectOption(d)
}

const validada = (almacenado: unknown, respuestas: Record<string, Respuesta> = {}, reloj = false) =>
  descargaValidada(e, almacenado, respuestas, reloj)

describe('PaginaDescarga: the e.firma', () => {
  it('loads an e.firma, keeps the password only on screen, and asks for it again before the request form', async () => {
    const p = await e.abrir('/descarga', {
      respuestas: {
        'dialog.open': { cola: [{ ok: '/home/u/fiel.cer' }, { ok: '/home/u/fiel.key' }] },
        validar_fiel: { ok: PERSONA.fielInfo },
        obtener_solicitud_pendiente: { ok: null },
        obtener_historial_solicitudes: { ok: [] },
      },
    })
    expect(await p.locator('main h2').first().innerText()).toBe('1. Cargar e.firma (FIEL)')
    // Without an RFC neither the pending request nor the history is asked for.
    expect(await de(p, 'obtener_solicitud_pendiente')).toEqual([])
    await p.getByRole('button', { name: 'Validar FIEL' }).click()
    expect(await error(p).innerText()).toBe('Selecciona ambos archivos e ingresa tu contraseña.')
    expect(await de(p, 'validar_fiel')).toEqual([])

    await p.getByRole('button', { name: 'Seleccionar' }).nth(0).click()
    await p.getByRole('button', { name: 'Seleccionar' }).nth(1).click()
    await expect.poll(() => p.getByLabel('Llave privada (.key)').inputValue()).toBe('/home/u/fiel.key')
    expect(await de(p, 'dialog.open')).toEqual([
      { title: 'Seleccionar certificado .cer', filters: [{ name: 'Certificado FIEL', extensions: ['cer'] }] },
      { title: 'Seleccionar llave privada .key', filters: [{ name: 'Llave privada FIEL', extensions: ['key'] }] },
    ])
    await clave(p).fill('secreta')
    await clave(p).press('Enter')
    await p.getByText('Nombre:').waitFor()
    expect(await de(p, 'validar_fiel')).toEqual([{ cerPath: '/home/u/fiel.cer', keyPath: '/home/u/fiel.key', password: 'secreta' }])
    expect(await error(p).count()).toBe(0)
    // The summary keeps the typed password, but the request form waits for "Validar".
    expect(await clave(p).inputValue()).toBe('secreta')
    expect(await seccion2(p).count()).toBe(0)
    expect(await guardado(p)).toContain('/home/u/fiel.cer')
    expect(await guardado(p)).not.toContain('secreta')

    await p.getByRole('button', { name: 'Validar', exact: true }).click()
    await seccion2(p).waitFor()
    expect(await p.getByRole('button', { name: 'Iniciar descarga' }).isDisabled()).toBe(true)
    expect(await p.getByText('Falta rango de fechas.').count()).toBe(1)
    expect(await p.locator('[data-prueba="linea-fechas"]').innerText()).toBe(
      'Selecciona fecha inicio y fin, o ingresa un UUID en opciones avanzadas.',
    )
  })

  it('refuses an expired e.firma and stores nothing; a wrong password in the summary says so whatever the cause', async () => {
    const p = await e.abrir('/descarga', {
      respuestas: {
        'dialog.open': { cola: [{ ok: '/v.cer' }, { ok: '/v.key' }] },
        validar_fiel: { ok: { ...fiel('VIE010101AAA', 'Vieja'), vigente: false, fecha_vencimiento: 'Mon, 01 Jan 2024 00:00:00 +0000' } },
      },
    })
    await p.getByRole('button', { name: 'Seleccionar' }).nth(0).click()
    await p.getByRole('button', { name: 'Seleccionar' }).nth(1).click()
    await expect.poll(() => p.getByLabel('Llave privada (.key)').inputValue()).toBe('/v.key')
    await clave(p).fill('x')
    await p.getByRole('button', { name: 'Validar FIEL' }).click()
    await error(p).waitFor()
    expect(await error(p).innerText()).toBe('La FIEL está vencida (venció el 31/12/2023). Renuévala en el SAT.')
    expect(await guardado(p)).toBe('')

    const q = await e.abrir('/descarga', {
      almacen: almacen([PERSONA], PERSONA),
      respuestas: { validar_fiel: { error: 'No se pudo leer el archivo: No such file or directory (os error 2)' } },
    })
    await clave(q).fill('mala')
    await q.getByRole('button', { name: 'Validar', exact: true }).click()
    await error(q).waitFor()
    expect(await error(q).innerText()).toBe('Contraseña incorrecta. Verifica e intenta de nuevo.')
    expect(await seccion2(q).count()).toBe(0)
  })

  it('switches to add mode from the sidebar, cancels back, and follows an e.firma chosen in the sidebar', async () => {
    const empresa = { ...EMPRESA, fielInfo: { ...EMPRESA.fielInfo, rfc_representante: 'REPR800101AB9' } } as unknown as typeof EMPRESA
    const p = await validada(almacen([empresa, PERSONA], empresa), { validar_fiel: { ok: empresa.fielInfo } })
    // A legal person with a representative chooses the RFC to ask for.
    const rfcs = p.getByLabel('RFC a consultar')
    expect(await rfcs.locator('option').allInnerTexts()).toEqual(['EMP010101AB1 — Empresa', 'REPR800101AB9 — Representante Legal'])
    await rfcs.selectOption('REPR800101AB9')
    await expect.poll(() => p.locator('[data-prueba="rfc-activo"]').innerText()).toBe('REPR800101AB9')

    await p.locator('[data-prueba="selector-fiel"] > button').click()
    await p.getByText('Agregar / cargar FIEL').click()
    await p.locator('main h2', { hasText: 'Agregar nueva e.firma (FIEL)' }).waitFor()
    expect(await p.getByText('La FIEL activa REPR800101AB9 seguirá guardada.', { exact: false }).count()).toBe(1)
    expect(await p.getByLabel('Certificado (.cer)').inputValue()).toBe('')
    expect(await clave(p).inputValue()).toBe('')
    expect(await seccion2(p).count()).toBe(0)
    await p.getByRole('button', { name: 'Cancelar' }).click()
    expect(await p.getByText('Nombre:').count()).toBe(1)

    // Another e.firma made active in the sidebar: the password must be typed and validated again.
    await p.locator('[data-prueba="selector-fiel"] > button').click()
    await p.locator('[data-prueba="fila-fiel"]').nth(1).click()
    await p.getByText('RFC:', { exact: true }).waitFor()
    expect(await clave(p).inputValue()).toBe('')
    expect(await seccion2(p).count()).toBe(0)
    await clave(p).fill('otra')
    await p.getByRole('button', { name: 'Validar', exact: true }).click()
    await p.getByRole('button', { name: 'Validada' }).waitFor()
    expect((await de(p, 'validar_fiel')).at(-1)).toEqual({ cerPath: PERSONA.cerPath, keyPath: PERSONA.keyPath, password: 'otra' })
  })
})

describe('PaginaDescarga: a download', () => {
  const verif = (estado: string, extra: object = {}) => ({
    id_solicitud: 'S-1',
    estado,
    cod_estado_sol: '',
    mensaje: '',
    numero_cfdis: 0,
    total_paquetes: 0,
    paquetes: [],
    sat_raw: '',
    ...extra,
  })
  const CARPETA = '/datos/cfdis/PEGJ800101XY2/2025/Mayo'

  it('runs from the form to the stored CFDIs, paced by the page clock', async () => {
    const p = await validada(
      almacen([PERSONA], PERSONA),
      {
        obtener_token_sat: { ok: { token: 'tok', expira: '' } },
        obtener_ruta_cfdis: { ok: CARPETA },
        solicitar_descarga: { ok: { id_solicitud: 'S-1', estado: '5000', mensaje: 'Solicitud Aceptada' } },
        guardar_solicitud: { ok: null },
        verificar_solicitud: {
          cola: [{ ok: verif('EnProceso', { numero_cfdis: 1500 }) }, { ok: verif('Terminada', { numero_cfdis: 1500, total_paquetes: 1, paquetes: ['P-1'] }) }],
        },
        actualizar_solicitud: { ok: null },
        descargar_paquete: { ok: { id_paquete: 'P-1', xmls_count: 1500, bytes: 10, omitidos: [] } },
        parsear_directorio: { ok: { cfdis: [{ uuid: 'U-1' }], omitidos: [] } },
        guardar_cfdis: { ok: 1499 },
        abrir_directorio: { ok: null },
      },
      true,
    )
    await fecha(p, 0, '2025-05-01')
    await fecha(p, 1, '2025-05-31')
    await p.getByLabel('Tipo', { exact: true }).selectOption('emitidas')
    await p.getByRole('button', { name: /^Opciones avanzadas/ }).click()
    await p.getByLabel('Filtrar por RFC(s) Receptor', { exact: false }).fill('aaa010101aaa, bbb010101bbb')
    await p.getByRole('button', { name: 'Iniciar descarga' }).click()

    const mensaje = p.locator('[data-prueba="mensaje-progreso"]')
    await expect.poll(() => mensaje.innerText()).toBe('Esperando respuesta del SAT... próxima consulta en 60s · 0s transcurrido')
    expect(await p.getByRole('button', { name: 'Iniciar descarga' }).count()).toBe(0)
    expect(await de(p, 'solicitar_descarga')).toEqual([
      {
        token: 'tok',
        cerPath: PERSONA.cerPath,
        keyPath: PERSONA.keyPath,
        password: 'secreta',
        params: {
          rfc: 'PEGJ800101XY2',
          es_emitidos: true,
          fecha_inicio: '2025-05-01T00:00:00',
          fecha_fin: '2025-05-31T23:59:59',
          tipo_solicitud: 'CFDI',
          rfc_receptores: ['AAA010101AAA', 'BBB010101BBB'],
          estado_comprobante: 'Vigente',
        },
      },
    ])
    expect(await de(p, 'obtener_ruta_cfdis')).toEqual([{ rfc: 'PEGJ800101XY2', anio: '2025', mes: 'Mayo' }])
    expect(await de(p, 'guardar_solicitud')).toEqual([
      { id: 'S-1', rfc: 'PEGJ800101XY2', tipo: 'emitidos', fechaInicio: '2025-05-01T00:00:00', fechaFin: '2025-05-31T23:59:59', destinoDir: CARPETA },
    ])

    await p.clock.runFor(59_000)
    expect(await de(p, 'verificar_solicitud')).toEqual([])
    await p.clock.runFor(1_000)
    await expect.poll(() => mensaje.innerText()).toBe('Esperando respuesta del SAT... próxima consulta en 60s · 1m transcurrido · 1,500 CFDIs')
    expect(await de(p, 'verificar_solicitud')).toEqual([
      { token: 'tok', idSolicitud: 'S-1', cerPath: PERSONA.cerPath, keyPath: PERSONA.keyPath, password: 'secreta', rfc: 'PEGJ800101XY2' },
    ])

    await p.clock.runFor(60_000)
    await expect.poll(() => mensaje.innerText()).toBe('Descarga completa: 1,500 XMLs · 1,499 nuevos importados')
    expect(await p.getByRole('heading', { name: 'Descarga completa' }).count()).toBe(1)
    expect(await p.locator('[data-prueba="progreso"]').innerText()).toContain('1 / 1 paquetes · 1,500 XMLs')
    expect((await de(p, 'descargar_paquete'))[0]).toMatchObject({ token: 'tok', idPaquete: 'P-1', destinoDir: CARPETA })
    expect((await de(p, 'actualizar_solicitud')).map((a) => [a.estado, a.totalPaquetes, a.paquetesDescargados, a.xmlsProcesados])).toEqual([
      ['EnProceso', 0, 0, 0],
      ['Descargando', 1, 0, 0],
      ['Descargando', 1, 1, 1500],
      ['Terminada', 1, 1, 1500],
    ])
    expect(await de(p, 'guardar_cfdis')).toEqual([{ cfdis: [{ uuid: 'U-1' }] }])
    // The history is asked for again when the run ends, even with its panel closed.
    expect(await de(p, 'obtener_historial_solicitudes')).toHaveLength(1)

    await p.getByRole('button', { name: 'Abrir carpeta de XMLs' }).click()
    expect(await de(p, 'abrir_directorio')).toEqual([{ path: CARPETA }])
    await p.getByRole('button', { name: 'Nueva descarga' }).click()
    expect(await p.getByRole('button', { name: 'Iniciar descarga' }).isEnabled()).toBe(true)
    expect(await p.locator('[data-prueba="progreso"]').count()).toBe(0)
  })

  it('shows the SAT refusal with its diagnosis, and a cancel within a second', async () => {
    const p = await validada(
      almacen([PERSONA], PERSONA),
      {
        obtener_token_sat: { ok: { token: 'tok', expira: '' } },
        obtener_ruta_cfdis: { ok: '/datos/cfdis/PEGJ800101XY2/uuid/ABCDEF12' },
        solicitar_descarga: { ok: { id_solicitud: 'S-2', estado: '5000', mensaje: '' } },
        guardar_solicitud: { ok: null },
        verificar_solicitud: { ok: verif('Rechazada', { mensaje: 'Solicitud rechazada por el SAT. Causas…', sat_raw: '<s:Envelope EstadoSolicitud="5"/>' }) },
        actualizar_solicitud: { ok: null },
      },
      true,
    )
    await p.getByRole('button', { name: /^Opciones avanzadas/ }).click()
    await p.getByLabel('UUID específico (omite rango de fechas)').fill('ABCDEF12-0000-0000-0000-000000000000')
    expect(await p.locator('[data-prueba="linea-fechas"]').count()).toBe(0)
    await p.getByRole('button', { name: 'Iniciar descarga' }).click()
    const mensaje = p.locator('[data-prueba="mensaje-progreso"]')
    // The count-down is drawn once the request is saved and its first tick set.
    await expect.poll(() => mensaje.innerText()).toMatch(/^Esperando respuesta del SAT/)
    await p.clock.runFor(60_000)
    await error(p).waitFor()
    expect(await error(p).locator('p').innerText()).toBe('Error: Solicitud rechazada por el SAT: Solicitud rechazada por el SAT. Causas…')
    await p.getByText('Respuesta XML del SAT (diagnóstico)').click()
    expect(await error(p).locator('pre').innerText()).toBe('<s:Envelope EstadoSolicitud="5"/>')
    expect(await de(p, 'guardar_solicitud')).toMatchObject([{ tipo: 'folio', fechaInicio: 'ABCDEF12-0000-0000-0000-000000000000' }])

    // The form is back; a second run is cancelled half-way through its wait.
    await p.getByRole('button', { name: 'Iniciar descarga' }).click()
    await expect.poll(() => mensaje.innerText()).toMatch(/^Esperando respuesta del SAT... próxima consulta en 60s/)
    await p.clock.runFor(30_500)
    // Thirty ticks gone, the thirty-first set.
    await expect.poll(() => mensaje.innerText()).toMatch(/^Esperando respuesta del SAT... próxima consulta en 30s/)
    await p.getByRole('button', { name: 'Cancelar' }).click()
    await p.clock.runFor(1_000)
    await expect.poll(() => error(p).locator('p').innerText()).toBe('Error: Descarga cancelada.')
    expect(await de(p, 'verificar_solicitud')).toHaveLength(1)
    expect(await p.getByRole('button', { name: 'Iniciar descarga' }).count()).toBe(1)
  })
})

describe('PaginaDescarga: pending request and history', () => {
  const fila = (x: object) => ({
    id: 'S-9',
    rfc: 'PEGJ800101XY2',
    tipo: 'recibidos',
    fecha_inicio: '2025-04-01T00:00:00',
    fecha_fin: '2025-04-30T23:59:59',
    estado: 'EnProceso',
    total_paquetes: 0,
    paquetes_descargados: 0,
    xmls_procesados: 0,
    destino_dir: '/datos/cfdis/PEGJ800101XY2/2025/Abril',
    created_at: '2025-06-14 20:05:00',
    ...x,
  })

  it('offers the unfinished request after validation; "Ignorar" hides it until the screen opens again; "Reanudar" takes it up', async () => {
    const respuestas = { obtener_solicitud_pendiente: { ok: fila({}) }, obtener_token_sat: { nunca: true } } as const
    const p = await validada(almacen([PERSONA], PERSONA), respuestas)
    const banner = p.locator('[data-prueba="pendiente"]')
    expect(await banner.innerText()).toContain('Descarga anterior incompleta')
    expect(await banner.innerText()).toContain('recibidos · 2025-04-01 → 2025-04-30 · Estado: EnProceso')
    await p.getByRole('button', { name: 'Ignorar' }).click()
    expect(await banner.count()).toBe(0)

    const q = await validada(almacen([PERSONA], PERSONA), respuestas)
    await q.getByRole('button', { name: 'Reanudar' }).click()
    expect(await q.locator('[data-prueba="pendiente"]').count()).toBe(0)
    expect(await q.locator('[data-prueba="mensaje-progreso"]').innerText()).toBe('Retomando solicitud anterior...')
    expect(await de(q, 'obtener_token_sat')).toHaveLength(1)
    expect(await de(q, 'solicitar_descarga')).toEqual([])
  })

  it('lists the history and "Reintentar" refills the form from a row', async () => {
    const p = await validada(almacen([PERSONA], PERSONA), {
      obtener_historial_solicitudes: {
        ok: [
          fila({ id: 'A', estado: 'Terminada', xmls_procesados: 12345, paquetes_descargados: 2, total_paquetes: 2 }),
          fila({ id: 'B', estado: 'Error', tipo: 'folio', fecha_inicio: 'ABCDEF12-1111', fecha_fin: 'ABCDEF12-1111' }),
          fila({ id: 'C', tipo: 'emitidos' }),
        ],
      },
    })
    await p.getByText('Historial de solicitudes').click()
    const filas = p.locator('[data-prueba="fila-historial"]')
    await expect.poll(() => filas.count()).toBe(3)
    expect(await p.locator('[data-prueba="cuenta-historial"]').innerText()).toBe('3')
    expect(await p.locator('[data-prueba="historial"]').innerText()).toContain('Últimas 3 solicitudes para PEGJ800101XY2')
    // Stored in UTC, shown in local time (Mexico City is six hours behind).
    expect(await filas.nth(0).innerText()).toContain('14/06, 02:05 p.m.')
    expect(await filas.nth(0).innerText()).toContain('12,345 XMLs · 2/2 paquetes')
    expect(await filas.nth(1).innerText()).toContain('UUID: ABCDEF12-1111')
    expect(await filas.nth(2).innerText()).toMatch(/Emitidos[\s\S]*2025-04-01 → 2025-04-30[\s\S]*pendiente/)
    expect(await p.getByRole('button', { name: 'Reintentar' }).count()).toBe(1)

    await p.getByRole('button', { name: 'Reintentar' }).click()
    expect(await p.locator('[data-prueba="historial"]').count()).toBe(0)
    expect(await p.getByLabel('UUID específico (omite rango de fechas)').inputValue()).toBe('ABCDEF12-1111')
    expect(await p.getByRole('button', { name: 'Iniciar descarga' }).isEnabled()).toBe(true)
  })

  it('offers no "Reintentar" while a run is going, so two runs never share the screen', async () => {
    const p = await validada(almacen([PERSONA], PERSONA), {
      obtener_historial_solicitudes: { ok: [fila({ id: 'B', estado: 'Error' })] },
      obtener_token_sat: { nunca: true },
    })
    await fecha(p, 0, '2025-05-01')
    await fecha(p, 1, '2025-05-02')
    await p.getByRole('button', { name: 'Iniciar descarga' }).click()
    await p.locator('[data-prueba="progreso"]').waitFor()
    await p.getByText('Historial de solicitudes').click()
    await p.locator('[data-prueba="fila-historial"]').waitFor()
    expect(await p.getByRole('button', { name: 'Reintentar' }).isDisabled()).toBe(true)
  })

  it('warns of a long range and keeps the start disabled over a year', async () => {
    const p = await validada(almacen([PERSONA], PERSONA))
    const linea = p.locator('[data-prueba="linea-fechas"]')
    await fecha(p, 0, '2024-01-01')
    await fecha(p, 1, '2024-02-02')
    expect(await linea.innerText()).toBe('Rango de 32 días — el SAT recomienda máximo 31. Puede quedar en proceso indefinidamente.')
    expect(await p.getByRole('button', { name: 'Iniciar descarga' }).isEnabled()).toBe(true)
    await fecha(p, 1, '2025-01-01')
    expect(await linea.innerText()).toBe('El rango no puede superar 1 año. El SAT rechazará la solicitud.')
    expect(await p.getByRole('button', { name: 'Iniciar descarga' }).isDisabled()).toBe(true)
    // The date controls framed in red, and no longer once the range is a year.
    const borde = async () => papelDe(p, await p.getByTitle('Día').first().evaluate((s) => getComputedStyle(s).borderColor))
    expect(await borde()).toBe('rojo')
    await fecha(p, 1, '2024-12-31')
    expect(await borde()).toBe('gris')
  })
})
