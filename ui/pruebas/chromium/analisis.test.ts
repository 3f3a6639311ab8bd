import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { argsDe, celdas, escritos, llamadas, librosGuardados, respondidas, tablas, temporizadorPuesto, texto } from './ayudas'
import { almacen, PERSONA } from './datos'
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
const CON_FIEL = almacen([PERSONA], PERSONA)
const GUARDAR = { 'dialog.save': { ok: '/home/contador/salida.xlsx' }, 'fs.write_file': { ok: null }, guardar_libro: { ok: null } }

describe('PaginaReportes', () => {
  const mes = (m: string, x: object = {}) => ({
    mes: m,
    iva_trasladado: 0,
    iva_acreditable: 0,
    iva_retenido: 0,
    isr_retenido: 0,
    ieps_trasladado: 0,
    ieps_acreditable: 0,
    iva_neto: 0,
    total_ingresos: 0,
    total_egresos: 0,
    ...x,
  })

  it('shows its loading state, and asks for no report, while the years are not known', async () => {
    const p = await e.abrir('/reportes', { reloj: true, almacen: CON_FIEL, respuestas: { obtener_anios_disponibles: { nunca: true }, obtener_reporte_iva: { ok: [] } } })
    await p.getByText('Calculando impuestos…').waitFor()
    expect(await p.getByText(/No hay datos/).count()).toBe(0)
    expect(await argsDe(p, 'obtener_reporte_iva')).toEqual([])
  })

  it('switches to the newest year with data, shows the months, the yearly totals and the declaration summary', async () => {
    const p = await e.abrir('/reportes', {
      reloj: true,
      almacen: CON_FIEL,
      respuestas: {
        obtener_anios_disponibles: { ok: ['2024', '2023'] },
        obtener_reporte_iva: {
          ok: [
            mes('2024-01', { total_ingresos: 1000, iva_trasladado: 160, iva_acreditable: 40, iva_neto: 120 }),
            mes('2024-02', { total_egresos: 500, iva_acreditable: 80, iva_neto: -80.004, ieps_trasladado: 5 }),
          ],
        },
        ...GUARDAR,
      },
    })
    const tabla = p.locator('[data-prueba="tabla-iva"]')
    // The report waits for the years: the current year, about to be replaced, is never asked for.
    await expect.poll(() => p.getByText('Resumen de declaración 2024').count()).toBe(1)
    expect(await argsDe(p, 'obtener_reporte_iva')).toEqual([{ rfc: YO, anio: '2024' }])
    expect(await p.getByLabel('Año fiscal').inputValue()).toBe('2024')
    const filas = tabla.locator('tbody tr')
    expect(await celdas(filas.nth(0))).toEqual(['Enero', '$1,000.00', '—', '$160.00', '$40.00', '—', '—', '—', '—', '$120.00'])
    expect(await filas.nth(1).locator('[data-sentido]').getAttribute('data-sentido')).toBe('favor')
    expect(await filas.nth(1).locator('td').last().innerText()).toBe('($80.00)')
    const total = p.locator('[data-prueba="total-anual"] td')
    expect(await total.allInnerTexts()).toEqual([
      'Total anual', '$1,000.00', '$500.00', '$160.00', '$120.00', '$0.00', '$0.00', '$5.00', '—', '$40.00',
    ])
    expect(await texto(p.locator('[data-prueba="iva-enterar"]'))).toBe('IVA a Enterar\n$40.00')

    await p.getByRole('button', { name: 'Exportar Excel' }).click()
    await expect.poll(async () => (await librosGuardados(p)).length).toBe(1)
    expect(await argsDe(p, 'dialog.save')).toEqual([
      { title: 'Guardar Excel', filters: [{ name: 'Excel', extensions: ['xlsx'] }], defaultPath: `Reporte_IVA_ISR_${YO}_2024.xlsx` },
    ])
    const [libro] = await librosGuardados(p)
    expect(libro.ruta).toBe('/home/contador/salida.xlsx')
    const hoja = tablas(libro)['IVA-ISR 2024']
    expect(Object.keys(tablas(libro))).toEqual(['IVA-ISR 2024'])
    expect(hoja.map((r) => r.slice(0, 3))).toEqual([
      ['Mes', 'Período', 'Ingresos (total)'],
      ['Enero', '2024-01', 1000],
      ['Febrero', '2024-02', 0],
      ['TOTAL', '', 1000],
    ])
    // The summed net IVA goes unrounded; the writer shows it with two decimals.
    expect(hoja.at(-1)?.at(-1)).toBe(120 - 80.004)
    expect(libro.hojas[0].columnas.at(-1)).toEqual({ titulo: 'IVA Neto a Pagar', ancho: 18, moneda: true })
    expect(await escritos(p)).toEqual([])
  })

  it('queries cancelled CFDIs only on "Consultar", sending incomplete dates as empty', async () => {
    const p = await e.abrir('/reportes', {
      almacen: CON_FIEL,
      respuestas: {
        obtener_anios_disponibles: { ok: [] },
        obtener_reporte_iva: { ok: [] },
        obtener_canceladas: {
          ok: [
            {
              uuid: 'C-1', fecha: '2025-02-03T10:00:00', tipo: 'Ingreso', serie: '', folio: '', rfc_emisor: YO, nombre_emisor: 'Juana',
              rfc_receptor: 'CLI', nombre_receptor: 'Cliente', subtotal: 100, total: 116, moneda: 'MXN', metodo_pago: '', tipo_cambio: 1,
            },
            {
              uuid: 'C-2', fecha: '2025-02-04T10:00:00', tipo: 'Pago', serie: '', folio: '', rfc_emisor: YO, nombre_emisor: 'Juana',
              rfc_receptor: 'CLI', nombre_receptor: 'Cliente', subtotal: 0, total: 0, moneda: 'XXX', metodo_pago: '', tipo_cambio: 1,
            },
          ],
        },
      },
    })
    await expect.poll(() => texto(p.locator('[data-prueba="aviso"]'))).toMatch(/^No hay datos para PEGJ800101XY2 en \d{4}\.\nImporta CFDIs/)
    await p.getByRole('button', { name: 'Canceladas' }).click()
    expect(await p.getByText('Selecciona un RFC y rango de fechas, luego presiona Consultar.').count()).toBe(1)
    expect(await argsDe(p, 'obtener_canceladas')).toEqual([])
    await p.getByTitle('Año').first().selectOption('2025')
    await p.getByRole('button', { name: 'Consultar' }).click()
    await p.locator('[data-prueba="tabla-canceladas"]').waitFor()
    expect(await argsDe(p, 'obtener_canceladas')).toEqual([{ rfc: YO, fechaInicio: '', fechaFin: '', conTipoCambio: true, forma: 'columnas' }])
    expect(await p.locator('[data-prueba="resumen-canceladas"]').innerText()).toBe('2 CFDIs cancelados · Monto total: $116.00')
    const filas = p.locator('[data-prueba="tabla-canceladas"] tbody tr:not([data-relleno])')
    expect(await celdas(filas.nth(0))).toEqual([
      '03/02/2025', 'Ingreso', '—', 'Juana\nPEGJ800101XY2', 'Cliente\nCLI', '$100.00', '$116.00', 'MXN', '—',
    ])
    // A payment's zero in XXX reads as a peso zero.
    expect(await celdas(filas.nth(1))).toEqual([
      '04/02/2025', 'Pago', '—', 'Juana\nPEGJ800101XY2', 'Cliente\nCLI', '$0.00', '$0.00', 'XXX', '—',
    ])
  })
})

describe('PaginaConciliacion', () => {
  const ppd = (x: object) => ({
    uuid_ppd: 'U', fecha: '2025-06-01T10:00:00', serie: 'A', folio: '1', rfc_emisor: YO, nombre_emisor: 'Juana', rfc_receptor: 'CLI',
    nombre_receptor: 'Cliente', total: 1000, moneda: 'MXN', total_pagado: 0, saldo_insoluto: 1000, num_pagos: 0, ultimo_pago: '',
    estado: 'Pendiente', ...x,
  })

  it('filters by state without touching the cards, the counts or the ageing; the workbook holds the rows shown', async () => {
    const p = await e.abrir('/conciliacion', {
      reloj: true,
      almacen: CON_FIEL,
      respuestas: {
        obtener_anios_disponibles: { ok: ['2025'] },
        obtener_conciliacion_ppd: {
          ok: [
            ppd({ uuid_ppd: 'P-PAG', estado: 'Pagado', total_pagado: 1000, saldo_insoluto: 0.0005, num_pagos: 2, ultimo_pago: '2025-06-05T10:00:00' }),
            ppd({ uuid_ppd: 'P-PAR', estado: 'Parcial', total_pagado: 400, saldo_insoluto: 600, fecha: '2025-01-01T10:00:00' }),
            ppd({ uuid_ppd: 'P-PEN', fecha: '2025-04-01T10:00:00' }),
          ],
        },
        ...GUARDAR,
      },
    })
    await p.locator('[data-prueba="tabla-ppd"]').waitFor()
    const tarjetas = await texto(p.locator('[data-prueba="tarjetas-estado"]'))
    const tramos = await texto(p.locator('[data-prueba="antiguedad"]'))
    expect(tarjetas).toBe('Pagado\n1\nMonto total: $1,000.00\nParcial\n1\nMonto total: $1,000.00\nPendiente\n1\nSaldo pendiente: $1,000.00')
    expect(tramos).toBe(
      'Antigüedad de cartera pendiente\n≤ 30 días\n0 fact.\n$0.00\n31–60 días\n0 fact.\n$0.00\n61–90 días\n1 fact.\n$1,000.00\n> 90 días\n0 fact.\n$0.00',
    )
    const estado = p.getByLabel('Estado', { exact: true })
    expect(await estado.locator('option').allInnerTexts()).toEqual(['Todos (3)', 'Pagado (1)', 'Parcial (1)', 'Pendiente (1)'])
    await estado.selectOption('Pagado')
    expect(await texto(p.locator('[data-prueba="tarjetas-estado"]'))).toBe(tarjetas)
    expect(await texto(p.locator('[data-prueba="antiguedad"]'))).toBe(tramos)
    const filas = p.locator('[data-prueba="tabla-ppd"] tbody tr')
    expect(await filas.count()).toBe(1)
    // A balance of 0.0005 shows as "—" but still counts in the sums.
    expect(await celdas(filas.first())).toEqual([
      '01/06/2025', 'A-1', 'Juana\nPEGJ800101XY2', 'Cliente\nCLI', '$1,000.00', '$1,000.00', '—', '2', '05/06/2025', 'Pagado',
    ])
    expect(await texto(p.locator('[data-prueba="linea-totales"]'))).toBe('Total facturas: $1,000.00\nTotal pagado: $1,000.00\nSaldo insoluto: $0.00')

    await p.getByRole('button', { name: 'Exportar Excel' }).click()
    await expect.poll(async () => (await librosGuardados(p)).length).toBe(1)
    expect((await argsDe(p, 'dialog.save'))[0].defaultPath).toBe(`Conciliacion_PPD_${YO}_2025.xlsx`)
    const hoja = tablas((await librosGuardados(p))[0])['Conciliación PPD']
    expect(hoja.slice(1).map((r) => [r[0], r[11]])).toEqual([['P-PAG', 0.0005]])

  })
})

describe('PaginaNomina', () => {
  const recibo = (x: object) => ({
    uuid: 'N', fecha: '2025-03-15T10:00:00', fecha_pago: '2025-03-15', tipo_nomina: 'O', rfc_emisor: YO, rfc_receptor: '', nombre_receptor: '',
    curp_trabajador: '', num_seguridad_social: '', tipo_contrato: '01', tipo_jornada: '01', num_dias_pagados: 15, salario_base: 0,
    salario_diario_integrado: 0, total_percepciones: 0, total_deducciones: 0, total_otros_pagos: 0, neto: 0, ...x,
  })

  it('groups by month and by worker, searches workers, and exports three sheets ignoring the search', async () => {
    const p = await e.abrir('/nomina', {
      reloj: true,
      almacen: CON_FIEL,
      respuestas: {
        obtener_anios_disponibles: { ok: ['2025'] },
        obtener_nomina: {
          ok: [
            recibo({ uuid: 'N1', fecha: '2025-04-15T10:00:00', rfc_receptor: 'ANA', nombre_receptor: 'Ana', total_percepciones: 1000, neto: 900, total_deducciones: 100 }),
            recibo({ uuid: 'N2', rfc_receptor: 'BETO', nombre_receptor: 'Beto', total_percepciones: 500, neto: 500 }),
          ],
        },
        ...GUARDAR,
      },
    })
    await p.locator('[data-prueba="tabla-meses"]').waitFor()
    expect(await texto(p.locator('[data-prueba="cifras"]'))).toBe('CFDIs\n2\nTrabajadores\n2\nPercepciones\n$1,500.00\nNeto pagado\n$1,400.00')
    expect(await p.locator('[data-prueba="tabla-meses"] tbody tr').allInnerTexts()).toEqual([
      'Marzo\t1\t1\t$500.00\t$0.00\t—\t$500.00',
      'Abril\t1\t1\t$1,000.00\t$100.00\t—\t$900.00',
    ])
    await p.getByRole('button', { name: 'Por trabajador' }).click()
    await p.getByLabel('Buscar trabajador').fill('bet')
    expect(await p.locator('[data-prueba="tabla-trabajadores"] tbody tr').count()).toBe(1)
    await p.getByRole('button', { name: 'Exportar Excel' }).click()
    await expect.poll(async () => (await librosGuardados(p)).length).toBe(1)
    expect((await argsDe(p, 'dialog.save'))[0].defaultPath).toBe(`Nomina_${YO}_2025.xlsx`)
    const libro = tablas((await librosGuardados(p))[0])
    expect(Object.keys(libro)).toEqual(['Por Mes', 'Por Trabajador', 'Detalle CFDIs'])
    expect(libro['Por Trabajador'].slice(1).map((r) => r[0])).toEqual(['Ana', 'Beto'])
    // Switching the view clears the search.
    await p.getByRole('button', { name: 'Por mes' }).click()
    await p.getByRole('button', { name: 'Por trabajador' }).click()
    expect(await p.getByLabel('Buscar trabajador').inputValue()).toBe('')
  })
})

describe('PaginaDiot', () => {
  const linea = (x: object) => ({
    tipo_tercero: '04', tipo_operacion: '85', rfc_tercero: '', id_fiscal: '', nombre: '', pais: '', nacionalidad: '', num_cfdi: 1,
    total_operaciones: 0, iva_16: 0, iva_8: 0, iva_0: 0, iva_exento: 0, iva_retenido: 0, ...x,
  })

  it('starts on last month, keeps totals over every line while searching, and saves the SAT text of every line', async () => {
    const lineas = [
      linea({ rfc_tercero: 'AAA010101AAA', nombre: 'Papelería', num_cfdi: 3, total_operaciones: 11600, iva_16: 1600, iva_retenido: 100 }),
      linea({ tipo_tercero: '15', nombre: '', total_operaciones: 500, iva_exento: 500 }),
    ]
    const p = await e.abrir('/diot', {
      reloj: true,
      almacen: CON_FIEL,
      respuestas: { obtener_diot: { ok: lineas }, generar_txt_diot: { ok: '04|85|AAA010101AAA|\n15|85|' }, ...GUARDAR },
    })
    await p.locator('[data-prueba="tabla-diot"]').waitFor()
    expect(await argsDe(p, 'obtener_diot')).toEqual([{ rfc: YO, periodo: '2025-05' }])
    expect(await p.locator('main h1 + p').innerText()).toBe('Declaración Informativa de Operaciones con Terceros — Mayo 2025')
    const filas = p.locator('[data-prueba="tabla-diot"] tbody tr')
    expect(await celdas(filas.nth(0))).toEqual(['04', 'Papelería\nAAA010101AAA', '3', '11,600', '1,600', '—', '—', '—', '100'])
    expect(await celdas(filas.nth(1))).toEqual(['15', '—\nSin RFC', '1', '500', '—', '—', '—', '500', '—'])
    await p.getByLabel('Buscar proveedor').fill('nadie')
    expect(await filas.count()).toBe(0)
    expect(await celdas(p.locator('[data-prueba="total-diot"]'))).toEqual(['Total — 2 proveedores', '4', '12,100', '1,600', '—', '—', '500', '100'])
    expect(await texto(p.locator('[data-prueba="cifras"]'))).toBe(
      'Proveedores\n2\nTotal operaciones\n$12,100.00\nIVA 16% acreditable\n$1,600.00\nIVA retenido\n$100.00',
    )

    await p.getByRole('button', { name: 'Exportar TXT (SAT)' }).click()
    await expect.poll(async () => (await escritos(p)).length).toBe(1)
    expect(await argsDe(p, 'generar_txt_diot')).toEqual([{ lineas }])
    expect(await argsDe(p, 'dialog.save')).toEqual([
      { title: 'Guardar archivo TXT', filters: [{ name: 'Texto', extensions: ['txt'] }], defaultPath: `DIOT_${YO}_2025-05.txt` },
    ])
    expect((await escritos(p))[0].bytes.toString('utf8')).toBe('04|85|AAA010101AAA|\n15|85|')

    // The workbook holds every line too, the search ignored.
    await p.getByRole('button', { name: 'Excel', exact: true }).click()
    await expect.poll(async () => (await librosGuardados(p)).length).toBe(1)
    expect((await argsDe(p, 'dialog.save'))[1].defaultPath).toBe(`DIOT_${YO}_2025-05.xlsx`)
    expect(tablas((await librosGuardados(p))[0])['DIOT 2025-05'].slice(1).map((r) => [r[0], r[5]])).toEqual([
      ['04 - Nacional', 11600],
      ['15 - Global/Sin RFC', 500],
    ])

    // The month reads in Spanish in the page's own selects; a cleared month stops loading and the
    // heading ends after the dash.
    const periodo = p.getByRole('group', { name: 'Período (mes a declarar)' })
    expect(await periodo.locator('select').evaluateAll((s) => s.map((e) => (e as HTMLSelectElement).selectedOptions[0].text))).toEqual([
      'Mayo',
      '2025',
    ])
    await periodo.getByTitle('Mes').selectOption('')
    expect(await p.locator('main h1 + p').innerText()).toBe('Declaración Informativa de Operaciones con Terceros —')
    expect(await argsDe(p, 'obtener_diot')).toHaveLength(1)
  })
})

describe('PaginaExportar', () => {
  const tarjeta = (p: Page, boton: string) => p.locator('[data-prueba="tarjeta-exportar"]', { has: p.getByRole('button', { name: boton }) })
  // Every export asks first whether it has something to write; here each one has.
  const CON_FILAS = { comprobar_exportacion: { ok: null } }

  it('loads the years when the RFC field is left, asks where to save, then has the workbook written natively under the RFC and the year', async () => {
    const p = await e.abrir('/exportar', {
      reloj: true,
      almacen: CON_FIEL,
      respuestas: {
        obtener_anios_disponibles: { ok: ['2024', '2023'] },
        comprobar_exportacion: {
          cola: [{ ok: null }, { error: 'No se encontraron registros de IEPS para los filtros seleccionados.' }, { ok: null }],
        },
        exportar_libro: { cola: [{ ok: { hojas: [{ nombre: 'Conceptos', filas: 0 }] } }, { ok: { hojas: [{ nombre: 'Todos', filas: 0 }] } }] },
        ...GUARDAR,
      },
    })
    const anio = p.getByLabel('Año', { exact: true })
    expect(await anio.inputValue()).toBe('2025')
    expect(await anio.locator('option').allInnerTexts()).toEqual(['Todos los años', '2025'])
    expect(await argsDe(p, 'obtener_anios_disponibles')).toEqual([])
    await p.getByLabel('RFC', { exact: true }).focus()
    await p.getByLabel('RFC', { exact: true }).blur()
    await expect.poll(() => anio.inputValue()).toBe('2024')
    expect(await anio.locator('option').allInnerTexts()).toEqual(['Todos los años', '2024', '2023'])

    await p.getByRole('button', { name: 'Exportar Conceptos (Filas)' }).click()
    await expect.poll(async () => (await argsDe(p, 'exportar_libro')).length).toBe(1)
    expect(await argsDe(p, 'comprobar_exportacion')).toEqual([{ tipo: 'conceptos_filas', rfc: YO, anio: '2024' }])
    expect(await argsDe(p, 'dialog.save')).toEqual([
      { title: 'Guardar Excel', filters: [{ name: 'Excel', extensions: ['xlsx'] }], defaultPath: `Conceptos_${YO}_2024.xlsx` },
    ])
    expect(await argsDe(p, 'exportar_libro')).toEqual([{ tipo: 'conceptos_filas', rfc: YO, anio: '2024', ruta: '/home/contador/salida.xlsx' }])
    // The rows never cross to the page: no detail list is asked for, nothing is written from here.
    expect((await llamadas(p)).map((l) => l.cmd).filter((c) => c.startsWith('obtener_') && c !== 'obtener_anios_disponibles')).toEqual([])
    expect(await escritos(p)).toEqual([])
    await expect.poll(() => p.getByRole('button', { name: 'Exportar Conceptos (Filas)' }).isEnabled()).toBe(true)

    // No IEPS at all: the native half says so before any dialog, and the text shows in that card alone.
    await p.getByRole('button', { name: 'Exportar IEPS Multi-Tasa' }).click()
    const errorIeps = tarjeta(p, 'Exportar IEPS Multi-Tasa').locator('[data-prueba="error-exportar"]')
    await errorIeps.waitFor()
    expect(await errorIeps.innerText()).toBe('No se encontraron registros de IEPS para los filtros seleccionados.')
    expect(await p.locator('[data-prueba="error-exportar"]').count()).toBe(1)
    expect(await p.locator('[data-prueba="caja-error"]').count()).toBe(0)
    expect((await argsDe(p, 'comprobar_exportacion'))[1]).toEqual({ tipo: 'ieps', rfc: YO, anio: '2024' })
    expect(await argsDe(p, 'dialog.save')).toHaveLength(1)
    expect(await argsDe(p, 'exportar_libro')).toHaveLength(1)

    // Every year and every RFC: the year part of the name is empty. The IEPS card's text spoke of
    // 2024 alone, so it goes with the change of year.
    await anio.selectOption('')
    expect(await errorIeps.count()).toBe(0)
    await p.getByLabel('RFC', { exact: true }).fill('')
    await p.getByRole('button', { name: 'Exportar Impuestos' }).click()
    await expect.poll(async () => (await argsDe(p, 'exportar_libro')).length).toBe(2)
    expect((await argsDe(p, 'dialog.save'))[1].defaultPath).toBe('Impuestos__.xlsx')
    expect((await argsDe(p, 'exportar_libro'))[1]).toEqual({ tipo: 'impuestos', rfc: '', anio: '', ruta: '/home/contador/salida.xlsx' })
    expect(await tarjeta(p, 'Exportar Impuestos').locator('[data-prueba="error-exportar"]').count()).toBe(0)
    expect(await p.locator('[data-prueba="error-exportar"]').count()).toBe(0)
  })

  it.each([
    ['Exportar Conceptos (Columna)', 'conceptos_columna', 'Conceptos_Columna'],
    ['Exportar Nómina Desglosada', 'nomina_desglosada', 'Nomina_Desglosada'],
  ])('%s asks for its own kind of workbook under its own file name', async (boton, tipo, archivo) => {
    const p = await e.abrir('/exportar', {
      reloj: true,
      almacen: CON_FIEL,
      respuestas: { exportar_libro: { ok: { hojas: [] } }, ...CON_FILAS, ...GUARDAR },
    })
    await p.getByRole('button', { name: boton }).click()
    await expect.poll(async () => (await argsDe(p, 'exportar_libro')).length).toBe(1)
    expect((await argsDe(p, 'dialog.save'))[0].defaultPath).toBe(`${archivo}_${YO}_2025.xlsx`)
    expect((await argsDe(p, 'exportar_libro'))[0]).toEqual({ tipo, rfc: YO, anio: '2025', ruta: '/home/contador/salida.xlsx' })
  })

  it('writes nothing when the save dialog is cancelled', async () => {
    const p = await e.abrir('/exportar', {
      almacen: CON_FIEL,
      respuestas: { 'dialog.save': { ok: null }, exportar_libro: { ok: { hojas: [] } }, ...CON_FILAS },
    })
    await p.getByRole('button', { name: 'Exportar Impuestos' }).click()
    await expect.poll(async () => (await argsDe(p, 'dialog.save')).length).toBe(1)
    await expect.poll(() => p.getByRole('button', { name: 'Exportar Impuestos' }).isEnabled()).toBe(true)
    expect(await argsDe(p, 'exportar_libro')).toEqual([])
    expect(await p.locator('[data-prueba="error-exportar"]').count()).toBe(0)
  })

  it('says "Exportando…" on the card that runs while the others stay usable', async () => {
    const p = await e.abrir('/exportar', {
      almacen: CON_FIEL,
      respuestas: { ...GUARDAR, ...CON_FILAS, exportar_libro: { cola: [{ nunca: true }, { ok: { hojas: [] } }] } },
    })
    await p.getByRole('button', { name: 'Exportar Conceptos (Filas)' }).click()
    const ocupada = tarjeta(p, 'Exportando…')
    await ocupada.waitFor()
    expect(await ocupada.locator('h2').innerText()).toBe('Conceptos a Excel — Filas')
    expect(await ocupada.getByRole('button').isDisabled()).toBe(true)
    await p.getByRole('button', { name: 'Exportar Impuestos' }).click()
    await expect.poll(async () => (await argsDe(p, 'exportar_libro')).map((a) => a.tipo)).toEqual(['conceptos_filas', 'impuestos'])
    await expect.poll(() => p.getByRole('button', { name: 'Exportar Impuestos' }).isEnabled()).toBe(true)
    expect(await p.getByRole('button', { name: 'Exportando…' }).count()).toBe(1)
  })

  it('an export left behind writes nothing once its dialog answers, and its failure lands nowhere', async () => {
    // The page's clock stands still: the late answers below land when the test moves it on.
    const p = await e.abrir('/exportar', {
      reloj: true,
      almacen: CON_FIEL,
      respuestas: {
        obtener_cfdis: { ok: [] },
        // The first dialog answers only after the user has gone to another screen.
        'dialog.save': { cola: [{ ok: '/home/contador/tarde.xlsx', demora: 800 }, { ok: '/home/contador/salida.xlsx' }] },
        exportar_libro: { error: 'disco lleno', demora: 800 },
        ...CON_FILAS,
      },
    })
    const irA = async (ruta: string, titulo: string) => {
      await p.locator(`nav a[href="${ruta}"]`).click()
      await p.locator('main h1', { hasText: titulo }).waitFor()
    }
    await p.getByRole('button', { name: 'Exportar Conceptos (Filas)' }).click()
    await expect.poll(async () => (await argsDe(p, 'dialog.save')).length).toBe(1)
    await irA('/facturas', 'Facturas')
    // The dialog's late answer is waiting on the page's clock.
    await temporizadorPuesto(p, 800)
    await p.clock.runFor(1000)
    await respondidas(p)
    expect(await argsDe(p, 'dialog.save')).toHaveLength(1)
    expect(await argsDe(p, 'exportar_libro')).toEqual([])

    // This time the user leaves while the workbook is being written, and the writer fails.
    await irA('/exportar', 'Exportar a Excel')
    await p.getByRole('button', { name: 'Exportar Impuestos' }).click()
    await expect.poll(async () => (await argsDe(p, 'exportar_libro')).length).toBe(1)
    await irA('/facturas', 'Facturas')
    await temporizadorPuesto(p, 800)
    await p.clock.runFor(1000)
    await respondidas(p)
    expect(await p.locator('[data-prueba="error-exportar"]').count()).toBe(0)
    expect(await p.locator('[role="alert"]').count()).toBe(0)
    // Back on the export screen the cards are idle, without the old failure.
    await irA('/exportar', 'Exportar a Excel')
    expect(await p.getByRole('button', { name: 'Exportar Impuestos' }).isEnabled()).toBe(true)
    expect(await p.locator('[data-prueba="error-exportar"]').count()).toBe(0)
    expect(await argsDe(p, 'dialog.save')).toHaveLength(2)
  })
})

describe('a screen workbook that fails', () => {
  it('shows the failure under the button that started it, and the button is back', async () => {
    const p = await e.abrir('/conciliacion', {
      reloj: true,
      almacen: CON_FIEL,
      respuestas: {
        obtener_anios_disponibles: { ok: ['2025'] },
        obtener_conciliacion_ppd: {
          ok: [
            {
              uuid_ppd: 'U', fecha: '2025-06-01T10:00:00', serie: 'A', folio: '1', rfc_emisor: YO, nombre_emisor: 'Juana', rfc_receptor: 'CLI',
              nombre_receptor: 'Cliente', total: 1000, moneda: 'MXN', total_pagado: 0, saldo_insoluto: 1000, num_pagos: 0, ultimo_pago: '',
              estado: 'Pendiente',
            },
          ],
        },
        'dialog.save': { ok: '/solo-lectura/Conciliacion.xlsx' },
        guardar_libro: { error: 'no se puede escribir en /solo-lectura: permiso denegado' },
      },
    })
    await p.locator('[data-prueba="tabla-ppd"]').waitFor()
    const boton = p.getByRole('button', { name: 'Exportar Excel' })
    await boton.click()
    const error = p.locator('[data-prueba="error-exportar"]')
    await error.waitFor()
    expect(await error.innerText()).toBe('no se puede escribir en /solo-lectura: permiso denegado')
    // Right by the button: in the same box, just under it.
    const caja = await boton.boundingBox()
    const cajaError = await error.boundingBox()
    expect(cajaError!.y).toBeGreaterThanOrEqual(caja!.y + caja!.height)
    expect(cajaError!.y - (caja!.y + caja!.height)).toBeLessThan(20)
    expect(await boton.isEnabled()).toBe(true)
    expect(await p.locator('[data-prueba="caja-error"]').count()).toBe(0)
  })
})
