import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { argsDe, celdas, texto } from './ayudas'
import { almacen, EMPRESA, fiel, PERSONA } from './datos'
import { iniciar, type Entorno } from './entorno'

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

const YO = PERSONA.fielInfo.rfc
const error = (p: Page) => p.locator('[data-prueba="caja-error"]')
const exito = (p: Page) => p.locator('[data-prueba="caja-exito"]')

describe('PaginaListas', () => {
  it('with no list loaded warns on the alerts tab; while a list downloads every button of every card waits', async () => {
    const p = await e.abrir('/listas', {
      almacen: almacen([PERSONA], PERSONA),
      respuestas: { obtener_stats_listas: { ok: [] }, obtener_alertas_cfdis: { ok: [] }, descargar_lista_sat: { nunca: true } },
    })
    await p.locator('[data-prueba="sin-alertas"]').waitFor()
    expect(await argsDe(p, 'obtener_alertas_cfdis')).toEqual([{ rfc: YO, conMoneda: true }])
    expect(await p.locator('[data-prueba="sin-listas"]').innerText()).toBe(
      'No hay listas cargadas. Ve a "Gestionar listas" e importa los CSV del SAT.',
    )
    expect(await texto(p.locator('[data-prueba="sin-alertas"]'))).toBe('Sin alertas detectadas\nImporta las listas del SAT primero para poder verificar.')

    await p.getByRole('button', { name: 'Gestionar listas' }).click()
    const tarjetas = p.locator('[data-prueba="tarjeta-lista"]')
    expect(await tarjetas.evaluateAll((ts) => ts.map((t) => t.getAttribute('data-tipo')))).toEqual(['69-B', '69-Firmes', '69-Exigibles', '69-NoLocalizados'])
    expect(await p.locator('[data-prueba="estado-lista"]').allInnerTexts()).toEqual(Array(4).fill('Sin datos cargados'))
    await tarjetas.nth(0).getByRole('button', { name: 'Descargar del SAT' }).click()
    expect(await tarjetas.nth(0).getByRole('button', { name: 'Descargando…' }).count()).toBe(1)
    for (const b of await p.locator('[data-prueba="tarjeta-lista"] button').all()) expect(await b.isDisabled()).toBe(true)
    expect(await argsDe(p, 'descargar_lista_sat')).toEqual([{ tipo: '69-B' }])
  })

  it('shows the alerts with their lists and situations, and reloads both after an import', async () => {
    const alerta = {
      uuid: 'A-1', fecha: '2025-03-01T10:00:00', tipo_cfdi: 'Ingreso', rfc_emisor: 'EFO010101AAA', nombre_emisor: 'Factureras SA',
      rfc_receptor: YO, nombre_receptor: 'Juana', total: 11600, alerta_emisor: '69-B,69-Firmes', alerta_receptor: '', sit_emisor: 'Definitivo', sit_receptor: '',
    }
    const p = await e.abrir('/listas', {
      almacen: almacen([PERSONA], PERSONA),
      respuestas: {
        obtener_stats_listas: { ok: [{ tipo: '69-B', total: 12345, fecha_actualizacion: '2025-06-01 18:30:00' }] },
        obtener_alertas_cfdis: { ok: [alerta] },
        'dialog.open': { cola: [{ ok: null }, { ok: '/home/contador/Firmes.csv' }] },
        importar_lista_negra: { ok: 4567 },
      },
    })
    const fila = p.locator('[data-prueba="tabla-alertas"] tbody tr')
    await fila.waitFor()
    expect(await p.getByRole('button', { name: 'Alertas en mis CFDIs (1)' }).count()).toBe(1)
    await expect.poll(() => p.locator('[data-prueba="sin-listas"]').count()).toBe(0)
    expect(await celdas(fila)).toEqual([
      '01/03/2025', 'Ingreso', 'Factureras SA\nEFO010101AAA', `Juana\n${YO}`, '$11,600.00', '69-B,69-Firmes\nDefinitivo', '—',
    ])
    expect(await fila.locator('[data-grado]').getAttribute('data-grado')).toBe('red')

    await p.getByRole('button', { name: 'Gestionar listas' }).click()
    expect(await p.locator('[data-prueba="estado-lista"]').first().innerText()).toBe('12,345 RFCs · Actualizado 2025-06-01')
    const firmes = p.locator('[data-prueba="tarjeta-lista"][data-tipo="69-Firmes"]')
    // A cancelled file dialog does nothing.
    await firmes.getByRole('button', { name: 'CSV local' }).click()
    await firmes.getByRole('button', { name: 'CSV local' }).click()
    await exito(p).waitFor()
    expect(await argsDe(p, 'dialog.open')).toEqual([
      { title: 'Importar 69-Firmes', filters: [{ name: 'Archivos CSV / TXT', extensions: ['csv', 'txt'] }] },
      { title: 'Importar 69-Firmes', filters: [{ name: 'Archivos CSV / TXT', extensions: ['csv', 'txt'] }] },
    ])
    expect(await argsDe(p, 'importar_lista_negra')).toEqual([{ tipo: '69-Firmes', csvPath: '/home/contador/Firmes.csv' }])
    expect(await exito(p).innerText()).toBe('69-Firmes: 4,567 registros importados')
    await expect.poll(async () => (await argsDe(p, 'obtener_stats_listas')).length).toBe(2)
    await expect.poll(async () => (await argsDe(p, 'obtener_alertas_cfdis')).length).toBe(2)
  })
})

describe('PaginaConfiguracion', () => {
  const INFO = { db_path: '/home/contador/.local/share/com.corvan.app/corvan.db', db_size_kb: 20480, total_cfdis: 12345, total_nomina: 67, total_listas: 0 }

  it('loads the four settings, saves them at once and makes the RFC the active one', async () => {
    const p = await e.abrir('/config', {
      almacen: almacen([EMPRESA, PERSONA], PERSONA),
      respuestas: {
        // In the order the screen asks: xml_dir, rfc_default, diot_tipo_tercero, diot_tipo_operacion.
        get_config: { cola: [{ ok: '/home/contador/xml' }, { ok: 'OTRO010101AAA' }, { ok: '' }, { ok: '85' }] },
        get_app_info: { ok: INFO },
        set_config: { ok: null },
      },
    })
    const rfc = p.getByLabel('RFC a usar en reportes, nómina y DIOT')
    await expect.poll(() => rfc.inputValue()).toBe('OTRO010101AAA')
    expect(await p.getByLabel('Carpeta por defecto para importar XMLs').inputValue()).toBe('/home/contador/xml')
    expect(await p.getByLabel('Tipo de tercero por defecto').inputValue()).toBe('04')
    expect(await p.getByLabel('Tipo de operación por defecto').inputValue()).toBe('85')
    await expect.poll(() => texto(p.locator('[data-prueba="base-datos"]'))).toContain('CFDIs almacenados\n12,345\nCFDIs de nómina\n67\nRFCs en listas negras\n0\nTamaño BD\n20,480 KB')
    expect(await texto(p.locator('[data-prueba="fiel-activa"]'))).toContain(`RFC\n${YO}`)

    await rfc.fill('nuevo010101aaa')
    expect(await rfc.inputValue()).toBe('NUEVO010101AAA')
    await p.getByRole('button', { name: 'Guardar cambios' }).click()
    await exito(p).waitFor()
    expect(await exito(p).innerText()).toBe('Configuración guardada correctamente.')
    expect(await argsDe(p, 'set_config')).toEqual([
      { key: 'xml_dir', value: '/home/contador/xml' },
      { key: 'rfc_default', value: 'NUEVO010101AAA' },
      { key: 'diot_tipo_tercero', value: '04' },
      { key: 'diot_tipo_operacion', value: '85' },
    ])
    expect(await p.locator('[data-prueba="rfc-activo"]').innerText()).toBe('NUEVO010101AAA')

    // An empty RFC is stored empty and leaves no active RFC.
    await rfc.fill('')
    await p.getByRole('button', { name: 'Guardar cambios' }).click()
    await expect.poll(async () => (await argsDe(p, 'set_config')).length).toBe(8)
    expect((await argsDe(p, 'set_config'))[5]).toEqual({ key: 'rfc_default', value: '' })
    await expect.poll(() => p.evaluate(() => JSON.parse(localStorage.getItem('corvan-fiel-v2')!).state.rfcActivo)).toBe('')
  })

  it('reports a failed save and leaves rfcActivo; a cancelled backup only clears the error; a failed test lists causes', async () => {
    const p = await e.abrir('/config', {
      almacen: almacen([PERSONA], PERSONA),
      respuestas: {
        get_config: { error: 'database is locked' },
        get_app_info: { error: 'x' },
        set_config: { cola: [{ ok: null }, { error: 'attempt to write a readonly database' }] },
        'dialog.save': { ok: null },
        probar_conexion_sat: { error: 'Error de red al conectar con el SAT: Could not resolve host' },
      },
    })
    const rfc = p.getByLabel('RFC a usar en reportes, nómina y DIOT')
    expect(await rfc.inputValue()).toBe(YO)
    await expect.poll(() => p.locator('[data-prueba="base-datos"]').innerText()).toContain('No se pudo cargar la información.')
    await rfc.fill('')
    await p.getByRole('button', { name: 'Guardar cambios' }).click()
    await error(p).waitFor()
    expect(await error(p).innerText()).toBe('attempt to write a readonly database')
    expect(await p.locator('[data-prueba="rfc-activo"]').innerText()).toBe(YO)

    await p.getByRole('button', { name: 'Respaldar BD' }).click()
    await expect.poll(() => error(p).count()).toBe(0)
    const [dialogo] = await argsDe(p, 'dialog.save')
    expect(dialogo).toEqual({ title: 'Guardar respaldo', filters: [{ name: 'SQLite', extensions: ['db'] }], defaultPath: expect.stringMatching(/^corvan_respaldo_\d{4}-\d{2}-\d{2}\.db$/) })
    expect(await argsDe(p, 'respaldar_db')).toEqual([])

    await p.getByRole('button', { name: 'Probar conexión al SAT' }).click()
    const resultado = p.locator('[data-prueba="resultado-prueba"]')
    await resultado.waitFor()
    expect(await texto(resultado)).toBe(
      '✗ Error de red al conectar con el SAT: Could not resolve host\nPosibles causas:\nUn firewall o proxy del equipo bloqueando a Corvan\n' +
        'Firewall corporativo bloqueando cfdidescargamasivasolicitud.clouda.sat.gob.mx\nSin conexión a internet',
    )
  })

  it('refuses replacement files of another RFC, and replaces those of the same RFC in place', async () => {
    const persona = { ...PERSONA }
    const p = await e.abrir('/config', {
      almacen: almacen([EMPRESA, persona], persona, 'REPR800101AB9'),
      respuestas: {
        get_config: { ok: null },
        get_app_info: { ok: INFO },
        'dialog.open': { cola: [{ ok: '/nuevo.cer' }, { ok: '/nuevo.key' }] },
        validar_fiel: { cola: [{ ok: fiel('AJENO010101AAA', 'Otra persona') }, { ok: { ...PERSONA.fielInfo, vigente: false } }] },
      },
    })
    await p.getByRole('button', { name: 'Elegir' }).nth(0).click()
    await p.getByRole('button', { name: 'Elegir' }).nth(1).click()
    await p.getByLabel('Contraseña de la llave privada').fill('clave')
    await p.getByRole('button', { name: 'Validar y reemplazar' }).click()
    await expect.poll(() => error(p).count()).toBe(1)
    expect(await error(p).innerText()).toBe(`El certificado pertenece a AJENO010101AAA, pero la FIEL activa es ${YO}. Verifica los archivos.`)

    await p.getByRole('button', { name: 'Validar y reemplazar' }).click()
    await p.getByText('Certificados actualizados correctamente.').waitFor()
    expect(await p.getByLabel('Contraseña de la llave privada').inputValue()).toBe('')
    expect(await texto(p.locator('[data-prueba="fiel-activa"]'))).toContain('✗ Vencida')
    const item = await p.evaluate(() => JSON.parse(localStorage.getItem('corvan-fiel-v2')!))
    expect(item.state.fieles.map((f: { id: string; cerPath: string }) => [f.id, f.cerPath])).toEqual([
      ['id-empresa', EMPRESA.cerPath],
      ['id-persona', '/nuevo.cer'],
    ])
    expect(item.state.rfcActivo).toBe(YO)
  })
})
