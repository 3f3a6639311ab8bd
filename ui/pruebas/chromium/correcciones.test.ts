// What the review of the screens in the real window found, each held by a test of its own.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { argsDe, descargaValidada, escritos, respondidas } from './ayudas'
import { almacen, PERSONA } from './datos'
import { usarEntorno } from './entorno'
import type { Respuesta } from './puenteSimulado'

const entorno = usarEntorno()

const YO = PERSONA.fielInfo.rfc
const CON_FIEL = almacen([PERSONA], PERSONA)
const clave = (p: Page) => p.getByLabel('Contraseña de clave privada')
const seccion2 = (p: Page) => p.getByText('2. Parámetros de descarga')
const boton = (p: Page, nombre: string) => p.getByRole('button', { name: nombre, exact: true })
const caja = (p: Page) => p.locator('[data-prueba="caja-error"]')

/** Whether an element lies wholly inside the visible part of the main area. */
const aLaVista = (p: Page, selector: string) =>
  p.evaluate((s) => {
    const m = document.querySelector('main')!.getBoundingClientRect()
    const r = document.querySelector(s)!.getBoundingClientRect()
    return r.top >= m.top - 1 && r.bottom <= m.bottom + 1
  }, selector)

const validadaConFiel = (respuestas: Record<string, Respuesta> = {}) => descargaValidada(entorno(), CON_FIEL, respuestas)

const fila = (i: number) => ({
  id: `S-${i}`, rfc: YO, tipo: 'recibidos', fecha_inicio: '2025-01-01 00:00:00', fecha_fin: '2025-01-31 23:59:59', estado: 'Error',
  total_paquetes: 0, paquetes_descargados: 0, xmls_procesados: 0, destino_dir: '', created_at: '2025-02-01 10:00:00',
})

describe('Descarga Masiva', () => {
  it('asks for Validar again after another e.firma is loaded, and after adding one is cancelled', async () => {
    const p = await validadaConFiel({ 'dialog.open': { cola: [{ ok: '/home/u/otra.cer' }, { ok: '/home/u/otra.key' }] } })
    await p.getByRole('button', { name: 'Agregar otra e.firma' }).click()
    await p.getByRole('button', { name: 'Seleccionar' }).nth(0).click()
    await p.getByRole('button', { name: 'Seleccionar' }).nth(1).click()
    await expect.poll(() => p.getByLabel('Llave privada (.key)').inputValue()).toBe('/home/u/otra.key')
    await clave(p).fill('otra')
    await boton(p, 'Validar FIEL').click()
    await p.getByText('Nombre:').waitFor()
    // The new e.firma's summary: its password typed, not yet validated, no request form.
    expect(await boton(p, 'Validar').isEnabled()).toBe(true)
    expect(await boton(p, 'Validada').count()).toBe(0)
    expect(await seccion2(p).count()).toBe(0)

    await boton(p, 'Validar').click()
    await boton(p, 'Validada').waitFor()
    await p.getByRole('button', { name: 'Agregar otra e.firma' }).click()
    await boton(p, 'Cancelar').click()
    await p.getByText('Nombre:').waitFor()
    expect(await clave(p).inputValue()).toBe('')
    expect(await boton(p, 'Validar').isDisabled()).toBe(true)
    expect(await boton(p, 'Validada').count()).toBe(0)
    expect(await p.getByRole('button', { name: 'Iniciar descarga' }).count()).toBe(0)
  })

  it('scrolls back to the top after "Reintentar", and brings a failure of "Iniciar descarga" into view', async () => {
    const p = await validadaConFiel({
      obtener_historial_solicitudes: { ok: Array.from({ length: 25 }, (_, i) => fila(i)) },
      obtener_token_sat: { error: 'Error de red al conectar con el SAT: Could not resolve host' },
    })
    await p.getByRole('button', { name: /Historial de solicitudes/ }).click()
    await p.locator('[data-prueba="fila-historial"]').nth(24).waitFor()
    await p.locator('main').evaluate((m) => m.scrollTo(0, m.scrollHeight))
    expect(await p.locator('main').evaluate((m) => m.scrollTop)).toBeGreaterThan(300)
    await p.getByRole('button', { name: 'Reintentar' }).last().click()
    await expect.poll(() => p.locator('main').evaluate((m) => m.scrollTop)).toBe(0)

    // The history open again below the form pushes the error box out of sight; it comes into view.
    await p.getByRole('button', { name: /Historial de solicitudes/ }).click()
    await p.locator('[data-prueba="fila-historial"]').nth(24).waitFor()
    await p.getByRole('button', { name: 'Iniciar descarga' }).click()
    await caja(p).waitFor()
    expect(await caja(p).innerText()).toContain('Could not resolve host')
    await expect.poll(() => aLaVista(p, '[data-prueba="caja-error"]')).toBe(true)
  })

  it('shows the expiry as a date of the es-MX form', async () => {
    const p = await entorno().abrir('/descarga', { almacen: CON_FIEL, respuestas: { obtener_solicitud_pendiente: { ok: null } } })
    await p.getByText('Vence:').waitFor()
    expect(await p.locator('dt:has-text("Vence:") + dd').innerText()).toBe('15/03/2027')
  })
})

const cfdi = (x: object) => ({
  uuid: 'U-1', version: '4.0', tipo: 'Ingreso', estatus: 'Vigente', serie: null, folio: null, fecha: '2025-06-10T12:00:00',
  fecha_timbrado: '2025-06-10T12:01:00', sello_cfd: '', no_certificado_sat: '', rfc_emisor: 'PROV010101AAA', nombre_emisor: 'Proveedor',
  lugar_expedicion: '06600', rfc_receptor: YO, nombre_receptor: 'Juana', uso_cfdi: 'G03', subtotal: 100, descuento: 0, total: 116,
  moneda: 'MXN', tipo_cambio: 1, metodo_pago: 'PUE', forma_pago: '03', condiciones_pago: null, impuestos: [], conceptos: [],
  nomina: null, pagos: [], ...x,
})

describe('Facturas', () => {
  it('clears a failed load\'s error once "Actualizar" succeeds', async () => {
    const p = await entorno().abrir('/facturas', {
      almacen: CON_FIEL,
      respuestas: { obtener_cfdis: { cola: [{ error: 'database is locked' }, { ok: [cfdi({})] }] } },
    })
    await caja(p).waitFor()
    expect(await caja(p).innerText()).toBe('database is locked')
    await boton(p, 'Actualizar').click()
    await p.locator('tr[data-uuid="U-1"]').waitFor()
    expect(await caja(p).count()).toBe(0)
  })

  it('shows a payment in currency XXX as a peso zero, and its drawer without empty RFC and period lines', async () => {
    const pago = cfdi({ uuid: 'U-PAGO', tipo: 'Pago', moneda: 'XXX', total: 0, subtotal: 0, rfc_emisor: '', nombre_emisor: 'Emisora Anónima' })
    const nomina = cfdi({
      uuid: 'U-NOM', tipo: 'Nomina', rfc_emisor: YO, rfc_receptor: '',
      nomina: { tipo_nomina: 'O', fecha_inicial_pago: '', fecha_final_pago: '', fecha_pago: '2025-06-15', num_dias_pagados: 15, rfc_patron: '', curp_trabajador: 'X', num_seguridad_social: '', salario_base: 0, salario_diario_integrado: 0, total_percepciones: 1, total_deducciones: 0, total_otros_pagos: 0 },
    })
    const p = await entorno().abrir('/facturas', {
      almacen: CON_FIEL,
      // Without a detail the drawer shows the list row itself (the payment); the payroll comes with its detail,
      // as list rows carry no payroll.
      respuestas: { obtener_cfdis: { ok: [pago, nomina] }, obtener_cfdi_detalle: { cola: [{ error: 'sin detalle' }, { ok: nomina }] } },
    })
    const fila = p.locator('tr[data-uuid="U-PAGO"]')
    await fila.waitFor()
    // Whatever the engine's own format gives for XXX ("¤0.00" in the window's WebKit, the code in
    // this Chromium), the screen writes a peso zero.
    const cero = '$0.00'
    expect((await fila.innerText()).split('\t')).toContain(cero)

    await fila.click()
    const panel = p.locator('[data-prueba="panel-detalle"]')
    await panel.getByText('Importes').waitFor()
    // It slides in from the right.
    expect(await panel.evaluate((a) => getComputedStyle(a).animationName)).toBe('entrar-derecha')
    expect(await panel.innerText()).toContain(`Total\n${cero}`)
    const lineasEmisor = await panel.locator('section', { hasText: 'Emisor' }).first().innerText()
    expect(lineasEmisor).not.toMatch(/\bRFC\b/)
    expect(lineasEmisor).toContain('Emisora Anónima')
    await p.keyboard.press('Escape')

    await p.locator('tr[data-uuid="U-NOM"]').click()
    await panel.getByText('Días pagados').waitFor()
    expect(await panel.locator('section', { hasText: 'Receptor' }).first().innerText()).not.toMatch(/\bRFC\b/)
    expect(await panel.innerText()).not.toContain('Período')
  })
})

describe('results next to their actions', () => {
  it('Exportar keeps only the newest answer of the years, whatever order they arrive in', async () => {
    const p = await entorno().abrir('/exportar', {
      reloj: false,
      almacen: CON_FIEL,
      respuestas: { obtener_anios_disponibles: { cola: [{ ok: ['2019'], demora: 700 }, { ok: ['2024', '2023'] }] } },
    })
    const rfc = p.getByLabel('RFC', { exact: true })
    await rfc.focus()
    await rfc.blur()
    await rfc.fill('OTRO010101AAA')
    await rfc.blur()
    const anio = p.getByLabel('Año', { exact: true })
    await expect.poll(() => anio.locator('option').allInnerTexts()).toEqual(['Todos los años', '2024', '2023'])
    await respondidas(p)
    expect(await argsDe(p, 'obtener_anios_disponibles')).toEqual([{ rfc: YO }, { rfc: 'OTRO010101AAA' }])
    expect(await anio.locator('option').allInnerTexts()).toEqual(['Todos los años', '2024', '2023'])
  })

  it('Configuración shows the backup\'s outcome in the database card, beside its button', async () => {
    const p = await entorno().abrir('/config', {
      almacen: CON_FIEL,
      respuestas: {
        get_config: { ok: null },
        get_app_info: { ok: { db_path: '/d/corvan.db', db_size_kb: 10, total_cfdis: 1, total_nomina: 0, total_listas: 0 } },
        'dialog.save': { ok: '/home/u/respaldo.db' },
        respaldar_db: { cola: [{ error: 'disk I/O error' }, { ok: null }] },
      },
    })
    const tarjeta = p.locator('[data-prueba="base-datos"]')
    await p.getByRole('button', { name: 'Respaldar BD' }).click()
    await tarjeta.locator('[data-prueba="caja-error"]').waitFor()
    expect(await tarjeta.locator('[data-prueba="caja-error"]').innerText()).toBe('disk I/O error')
    await p.getByRole('button', { name: 'Respaldar BD' }).click()
    await tarjeta.locator('[data-prueba="caja-exito"]').waitFor()
    expect(await tarjeta.locator('[data-prueba="caja-exito"]').innerText()).toBe('Respaldo guardado correctamente.')
    // Nothing of it at the top of the screen.
    expect(await p.locator('[data-prueba="caja-exito"], [data-prueba="caja-error"]').count()).toBe(1)
    await expect.poll(() => aLaVista(p, '[data-prueba="base-datos"] [data-prueba="caja-exito"]')).toBe(true)
  })

  it('DIOT confirms the saved text, and says why it could not be saved', async () => {
    const linea = { tipo_tercero: '04', tipo_operacion: '85', rfc_tercero: 'AAA010101AAA', id_fiscal: '', nombre: 'A', pais: '', nacionalidad: '', num_cfdi: 1, total_operaciones: 100, iva_16: 16, iva_8: 0, iva_0: 0, iva_exento: 0, iva_retenido: 0 }
    const p = await entorno().abrir('/diot', {
      almacen: CON_FIEL,
      respuestas: {
        obtener_diot: { ok: [linea] },
        generar_txt_diot: { ok: '04|85|AAA010101AAA|' },
        'dialog.save': { ok: '/home/u/DIOT.txt' },
        'fs.write_file': { cola: [{ ok: null }, { error: 'forbidden path: /home/u/DIOT.txt' }] },
      },
    })
    await p.locator('[data-prueba="tabla-diot"]').waitFor()
    await p.getByRole('button', { name: 'Exportar TXT (SAT)' }).click()
    await p.locator('[data-prueba="caja-exito"]').waitFor()
    expect(await p.locator('[data-prueba="caja-exito"]').innerText()).toBe('Archivo TXT de la DIOT guardado.')
    expect(await escritos(p)).toHaveLength(1)
    await p.getByRole('button', { name: 'Exportar TXT (SAT)' }).click()
    await caja(p).waitFor()
    expect(await caja(p).innerText()).toBe('forbidden path: /home/u/DIOT.txt')
    expect(await p.locator('[data-prueba="caja-exito"]').count()).toBe(0)
  })
})
