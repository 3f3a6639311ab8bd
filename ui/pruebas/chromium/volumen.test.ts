// Screens at a bookkeeper's volume: a list of 100,000 CFDIs, and the workbooks handed to the writer.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import type { Cfdi } from '../../src/api/tipos'
import { argsDe, librosGuardados, tablas } from './ayudas'
import { almacen, PERSONA } from './datos'
import { usarEntorno } from './entorno'

const entorno = usarEntorno()

const YO = PERSONA.fielInfo.rfc
const N = 100_000

/**
 * Runs in the page: `n` CFDIs of `rfc`, newest first as obtener_cfdis answers, made the stub's
 * answer. Row i has the total i (so the largest total is the last row) and uuid "U-" + i.
 */
function sembrarLista([n, rfc]: [number, string]) {
  const lista = new Array(n)
  for (let i = 0; i < n; i++) {
    const dia = new Date(Date.UTC(2025, 5, 30) - Math.floor(i / 50) * 86_400_000).toISOString().slice(0, 10)
    const emitida = i % 3 === 0
    lista[i] = {
      uuid: `U-${i}`, version: '4.0', tipo: i % 7 === 0 ? 'Nomina' : 'Ingreso', estatus: i % 11 === 0 ? 'Cancelado' : 'Vigente',
      serie: 'A', folio: String(i), fecha: `${dia}T12:00:00`, fecha_timbrado: `${dia}T12:01:00`, sello_cfd: '', no_certificado_sat: '',
      rfc_emisor: emitida ? rfc : `PRV${String(i % 997).padStart(6, '0')}AA1`, nombre_emisor: emitida ? 'Yo' : `Proveedor ${i % 997}`,
      lugar_expedicion: '06600', rfc_receptor: emitida ? `CLI${String(i % 991).padStart(6, '0')}AA1` : rfc,
      nombre_receptor: emitida ? `Cliente ${i % 991}` : 'Yo', uso_cfdi: 'G03', subtotal: i, descuento: 0, total: i, moneda: 'MXN',
      tipo_cambio: 1, metodo_pago: 'PUE', forma_pago: '03', condiciones_pago: null, impuestos: [], conceptos: [], nomina: null, pagos: [],
    }
  }
  ;(window as unknown as { __respuestas: Record<string, unknown> }).__respuestas.obtener_cfdis = { ok: lista }
}

const enDocumento = (p: Page) => p.locator('[data-prueba="tabla-facturas"] tr[data-uuid]')
const caja = (p: Page) => p.locator('[data-prueba="caja-facturas"]')

/** Whether the row of `uuid` is in the document and inside the table's scroll view. */
const visible = (p: Page, uuid: string) =>
  p.evaluate((u) => {
    const fila = document.querySelector(`tr[data-uuid="${u}"]`)
    const c = document.querySelector('[data-prueba="caja-facturas"]')
    if (!fila || !c) return false
    const f = fila.getBoundingClientRect()
    const v = c.getBoundingClientRect()
    return f.bottom > v.top && f.top < v.bottom
  }, uuid)

describe('Facturas over 100,000 CFDIs', () => {
  it('puts a bounded number of rows in the document and still sorts, selects, scrolls and keeps the selection in view', async () => {
    const p = await entorno().abrir('/exportar', { almacen: almacen([PERSONA], PERSONA), respuestas: { obtener_cfdi_detalle: { nunca: true } } })
    await p.evaluate(sembrarLista, [N, YO] as [number, string])
    await p.locator('nav a[href="/facturas"]').click()
    await enDocumento(p).first().waitFor({ timeout: 30_000 })
    expect(await p.locator('[data-prueba="subtitulo"]').innerText()).toBe(`100,000 de 100,000 CFDIs · ${YO}`)
    const cuenta = await enDocumento(p).count()
    expect(cuenta).toBeGreaterThan(5)
    expect(cuenta).toBeLessThan(80)
    expect(await enDocumento(p).first().getAttribute('data-uuid')).toBe('U-0')
    // The rows are placed by one fixed height: every drawn row must have exactly that height.
    expect(new Set(await enDocumento(p).evaluateAll((trs) => trs.map((t) => t.getBoundingClientRect().height))).size).toBe(1)

    // Scrolled to the bottom: the last rows are drawn, and still only a few.
    await caja(p).evaluate((c) => (c.scrollTop = c.scrollHeight))
    await expect.poll(() => visible(p, `U-${N - 1}`)).toBe(true)
    expect(await enDocumento(p).count()).toBeLessThan(80)
    // The keyboard scrolls the table: Home goes back to the top.
    await caja(p).focus()
    await p.keyboard.press('Home')
    await expect.poll(() => visible(p, 'U-0')).toBe(true)

    // A numeric column sorts largest first: the last row of the list comes to the top.
    await p.getByRole('button', { name: 'Total', exact: true }).click()
    await expect.poll(async () => enDocumento(p).first().getAttribute('data-uuid')).toBe(`U-${N - 1}`)
    expect(await enDocumento(p).count()).toBeLessThan(80)

    // Select a row in view, then reverse the order from the keyboard while its drawer is open: that
    // row, now near the bottom, is brought into view, highlighted.
    const elegida = (await enDocumento(p).nth(3).getAttribute('data-uuid'))!
    await p.locator(`tr[data-uuid="${elegida}"]`).click()
    await p.locator('[data-prueba="panel-detalle"]').waitFor()
    await p.getByRole('button', { name: 'Total', exact: true }).focus()
    await p.keyboard.press('Enter')
    await expect.poll(async () => enDocumento(p).first().getAttribute('data-uuid')).not.toBe(`U-${N - 1}`)
    await expect.poll(() => visible(p, elegida)).toBe(true)
    expect(await p.locator(`tr[data-uuid="${elegida}"]`).getAttribute('class')).toContain('bg-blue-900/40')
    expect(await enDocumento(p).count()).toBeLessThan(80)

    // A search filters the whole list, not the rows drawn.
    await p.keyboard.press('Escape')
    await p.getByLabel('Buscar').fill('u-99999')
    await expect.poll(async () => p.locator('[data-prueba="subtitulo"]').innerText()).toBe(`1 de 100,000 CFDIs · ${YO}`)
    expect(await enDocumento(p).evaluateAll((trs) => trs.map((t) => t.getAttribute('data-uuid')))).toEqual(['U-99999'])
    expect(await argsDe(p, 'obtener_cfdis')).toEqual([{ rfc: YO, forma: 'columnas' }])
  }, 120_000)
})

const cfdi = (uuid: string, x: Partial<Cfdi>): Cfdi =>
  ({
    uuid, version: '4.0', tipo: 'Ingreso', estatus: 'Vigente', serie: null, folio: 'F-1', fecha: '2025-06-10T12:00:00',
    fecha_timbrado: '2025-06-10T12:01:00', sello_cfd: '', no_certificado_sat: '', rfc_emisor: YO, nombre_emisor: 'Juana Pérez García',
    lugar_expedicion: '06600', rfc_receptor: 'CLI010101AAA', nombre_receptor: 'Cliente «Ñandú» & Cía', uso_cfdi: 'G03', subtotal: 100.5,
    descuento: 0, total: 116.58, moneda: 'MXN', tipo_cambio: 1, metodo_pago: null, forma_pago: '03', condiciones_pago: null,
    impuestos: [], conceptos: [], nomina: null, pagos: [], ...x,
  }) as Cfdi

describe('workbooks handed to the writer', () => {
  it('carry texts, numbers and absent values exactly as the rows hold them', async () => {
    const lista = [
      cfdi('U-1', { total: 0.1 + 0.2 }),
      cfdi('U-2', { moneda: 'USD', tipo_cambio: 17.25, serie: 'B', metodo_pago: 'PPD' }),
      cfdi('U-3', { rfc_emisor: 'PRV010101AA1', rfc_receptor: YO, descuento: -0, nombre_emisor: '' }),
    ]
    const p = await entorno().abrir('/facturas', {
      reloj: true,
      almacen: almacen([PERSONA], PERSONA),
      respuestas: { obtener_cfdis: { ok: lista }, 'dialog.save': { ok: '/home/contador/libro.xlsx' }, guardar_libro: { ok: null } },
    })
    await enDocumento(p).first().waitFor()
    await p.getByRole('button', { name: 'Exportar Excel' }).click()
    await expect.poll(async () => (await librosGuardados(p)).length).toBe(1)
    const filas = tablas((await librosGuardados(p))[0]).CFDIs.slice(1)
    expect(filas.map((f) => [f[0], f[5], f[8], f[10], f[13], f[14], f[15], f[16], f[17]])).toEqual([
      ['U-1', '', 'Juana Pérez García', 'Cliente «Ñandú» & Cía', 0, 0.30000000000000004, 'MXN', 1, ''],
      ['U-2', 'B', 'Juana Pérez García', 'Cliente «Ñandú» & Cía', 0, 116.58, 'USD', 17.25, 'PPD'],
      ['U-3', '', '', 'Cliente «Ñandú» & Cía', 0, 116.58, 'MXN', 1, ''],
    ])
    // The button is back once the writer has answered.
    await expect.poll(() => p.getByRole('button', { name: 'Exportar Excel' }).isEnabled()).toBe(true)
  })

  it('hand over all 100,000 rows of the list in list order', async () => {
    const p = await entorno().abrir('/exportar', {
      almacen: almacen([PERSONA], PERSONA),
      respuestas: { 'dialog.save': { ok: '/home/contador/CFDIs.xlsx' }, guardar_libro: { ok: null } },
    })
    await p.evaluate(sembrarLista, [N, YO] as [number, string])
    await p.locator('nav a[href="/facturas"]').click()
    await enDocumento(p).first().waitFor({ timeout: 30_000 })
    await p.getByRole('button', { name: 'Exportar Excel' }).click()
    // Counted in the page: the call's arguments are tens of megabytes.
    const guardados = () =>
      p.evaluate(() => (window as unknown as { __llamadas: { cmd: string }[] }).__llamadas.filter((l) => l.cmd === 'guardar_libro').length)
    await expect.poll(guardados, { timeout: 30_000 }).toBe(1)
    const resumen = await p.evaluate(() => {
      const llamada = (window as unknown as { __llamadas: { cmd: string; args: { hojas: { nombre: string; filas: unknown[][] }[] } }[] }).__llamadas.find(
        (l) => l.cmd === 'guardar_libro',
      )!
      const [hoja] = llamada.args.hojas
      return { nombres: llamada.args.hojas.map((h) => h.nombre), n: hoja.filas.length, enOrden: hoja.filas.every((f, i) => f[0] === `U-${i}` && f[14] === i) }
    })
    expect(resumen).toEqual({ nombres: ['CFDIs'], n: N, enOrden: true })
  }, 120_000)
})

describe('the other long tables', () => {
  it('Conciliación PPD with 20,000 invoices draws only the rows in view, and scrolls to the last one', async () => {
    const n = 20_000
    const p = await entorno().abrir('/exportar', { reloj: true, almacen: almacen([PERSONA], PERSONA), respuestas: { obtener_anios_disponibles: { ok: ['2025'] } } })
    await p.evaluate(
      ([n, rfc]) => {
        const filas = Array.from({ length: n }, (_, i) => ({
          uuid_ppd: `P-${i}`, fecha: '2025-06-01T10:00:00', serie: 'A', folio: String(i), rfc_emisor: rfc, nombre_emisor: 'Juana',
          rfc_receptor: 'CLI010101AAA', nombre_receptor: `Cliente ${i}`, total: 1000 + i, moneda: 'MXN', total_pagado: 0,
          saldo_insoluto: 1000 + i, num_pagos: 0, ultimo_pago: '', estado: 'Pendiente',
        }))
        ;(window as unknown as { __respuestas: Record<string, unknown> }).__respuestas.obtener_conciliacion_ppd = { ok: filas }
      },
      [n, YO] as [number, string],
    )
    await p.locator('nav a[href="/conciliacion"]').click()
    const drawn = p.locator('[data-prueba="tabla-ppd"] tbody tr:not([data-relleno])')
    await drawn.first().waitFor()
    expect(await drawn.count()).toBeLessThan(60)
    await p.locator('[data-prueba="caja-tabla-ppd"]').evaluate((c) => (c.scrollTop = c.scrollHeight))
    await expect.poll(async () => (await drawn.last().innerText()).includes(`Cliente ${n - 1}`)).toBe(true)
    expect(await drawn.count()).toBeLessThan(60)
  })
})
