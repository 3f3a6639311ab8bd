import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { argsDe, enPantalla, librosGuardados, tablas, texto } from './ayudas'
import { almacen, EMPRESA, PERSONA } from './datos'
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
let n = 0
const cfdi = (x: object) => ({
  uuid: `0000000${++n}-AAAA-BBBB-CCCC-DDDDDDDDDDDD`,
  version: '4.0',
  tipo: 'Ingreso',
  estatus: 'Vigente',
  serie: null,
  folio: null,
  fecha: '2025-06-10T12:00:00',
  fecha_timbrado: '2025-06-10T12:01:00',
  sello_cfd: '',
  no_certificado_sat: '',
  rfc_emisor: 'PROV010101AAA',
  nombre_emisor: 'Proveedor Uno SA',
  lugar_expedicion: '06600',
  rfc_receptor: YO,
  nombre_receptor: 'Juana Pérez García',
  uso_cfdi: 'G03',
  subtotal: 100,
  descuento: 0,
  total: 116,
  moneda: 'MXN',
  tipo_cambio: 1,
  metodo_pago: 'PUE',
  forma_pago: '03',
  condiciones_pago: null,
  impuestos: [],
  conceptos: [],
  nomina: null,
  pagos: [],
  ...x,
})

// Newest first, as obtener_cfdis answers.
const LISTA = [
  cfdi({ uuid: 'U-JUN-EMITIDA', rfc_emisor: YO, nombre_emisor: 'Juana Pérez García', rfc_receptor: 'CLI010101AAA', nombre_receptor: 'Cliente SA', total: 5000, folio: 'F-778' }),
  cfdi({ uuid: 'U-JUN-RECIBIDA', fecha: '2025-06-02T09:00:00', total: 1160 }),
  cfdi({ uuid: 'U-JUN-USD', fecha: '2025-06-01T09:00:00', total: 100, moneda: 'USD', tipo_cambio: 17.5, nombre_emisor: 'Acme Inc' }),
  cfdi({ uuid: 'U-MAY-CANCELADA', fecha: '2025-05-20T09:00:00', estatus: 'Cancelado', total: 999 }),
  cfdi({ uuid: 'U-OTRO', rfc_emisor: 'X', rfc_receptor: 'Y', fecha: '2024-01-01T00:00:00' }),
]

const filas = (p: Page) => p.locator('[data-prueba="tabla-facturas"] tbody tr')
const uuidsEnTabla = (p: Page) => filas(p).evaluateAll((trs) => trs.map((t) => t.getAttribute('data-uuid')))

describe('PaginaInicio', () => {
  it('without an e.firma: the greeting alone, the loading box and the quick links', async () => {
    const p = await e.abrir('/', { reloj: true })
    expect(await p.locator('main h1').innerText()).toBe('Buenos días')
    expect(await p.getByText('Carga una e.firma para comenzar').count()).toBe(1)
    expect(await p.locator('[data-prueba="sin-fiel"]').innerText()).toContain('No hay e.firma cargada')
    expect(await p.locator('[data-prueba="resumen-mes"]').count()).toBe(0)
    const accesos = p.locator('[data-prueba="accesos"] a')
    expect(await accesos.evaluateAll((as) => as.map((a) => a.getAttribute('href')))).toEqual([
      '/descarga', '/facturas', '/reportes', '/conciliacion', '/nomina', '/diot', '/listas', '/exportar',
    ])
    await p.locator('[data-prueba="sin-fiel"] a').click()
    await enPantalla(p, '/descarga')
    expect(new URL(p.url()).pathname).toBe('/descarga')
  })

  it('shows the loading state while it loads the active RFC’s list itself after a start', async () => {
    const p = await e.abrir('/', { reloj: true, almacen: almacen([PERSONA], PERSONA), respuestas: { obtener_cfdis: { nunca: true } } })
    expect(await texto(p.locator('[data-prueba="resumen-mes"]'))).toBe('JUNIO 2025\nCargando CFDIs…')
    // Only the active RFC's CFDIs of the month are asked for, not its whole list.
    expect(await argsDe(p, 'obtener_cfdis')).toEqual([{ rfc: YO, forma: 'columnas', fechaInicio: '2025-06-01', fechaFin: '2025-06-30' }])
    expect(await p.locator('[data-prueba="tarjeta"]').count()).toBe(0)
  })

  it('a failed load of its own shows the command’s error instead of zero figures', async () => {
    const p = await e.abrir('/', { reloj: true, almacen: almacen([PERSONA], PERSONA), respuestas: { obtener_cfdis: { error: 'database is locked' } } })
    await p.locator('[data-prueba="caja-error"]').waitFor()
    expect(await p.locator('[data-prueba="caja-error"]').innerText()).toBe('database is locked')
    expect(await p.locator('[data-prueba="tarjeta"]').count()).toBe(0)
  })

  it('warns of an expiry within a week, sums the month of the list it loaded itself, and lists the stored e.firmas', async () => {
    const persona = { ...PERSONA, fielInfo: { ...PERSONA.fielInfo, fecha_vencimiento: 'Sun, 22 Jun 2025 06:00:00 +0000' } }
    const p = await e.abrir('/', { reloj: true, almacen: almacen([EMPRESA, persona], persona), respuestas: { obtener_cfdis: { ok: LISTA } } })
    expect(await p.locator('main h1').innerText()).toBe('Buenos días, Juana')
    expect(await p.getByText(`RFC activo: ${YO} · Junio 2025`).count()).toBe(1)
    const aviso = p.locator('[data-prueba="aviso-vencimiento"]')
    expect(await texto(aviso)).toBe(
      'Tu e.firma vence en 7 días\nRenuévala en el portal del SAT antes de que expire. Vence el 22/06/2025.',
    )
    expect(await aviso.getAttribute('class')).toContain('bg-red-900/30')
    expect(await p.locator('[data-prueba="fieles-guardadas"] [data-activa="true"]').innerText()).toContain(YO)
    // Straight after the start the screen asks for the active RFC's month: no invoices screen needed.
    const tarjetas = p.locator('[data-prueba="tarjeta"]')
    await expect.poll(async () => (await tarjetas.allInnerTexts()).map((t) => t.replace(/\n+/g, '\n'))).toEqual([
      'Ingresos vigentes\n$5,000.00\n3 CFDIs',
      'Gastos vigentes\n$2,910.00',
      'Nómina vigente\n$0.00',
      'Cancelados\n0\nen el mes',
    ])
    expect(await p.locator('[data-prueba="saldo-neto"]').innerText()).toContain('$2,090.00')
    expect(await tarjetas.nth(3).getAttribute('data-color')).toBe('slate')
    expect(await p.locator('[data-prueba="saldo-neto"] svg.lucide-trending-up').count()).toBe(1)
    expect(await argsDe(p, 'obtener_cfdis')).toEqual([{ rfc: YO, forma: 'columnas', fechaInicio: '2025-06-01', fechaFin: '2025-06-30' }])

    // Once the invoices screen holds the RFC's list, the figures come from it and nothing more is asked.
    await p.locator('nav a', { hasText: 'Facturas' }).click()
    await p.locator('tr[data-uuid]').first().waitFor()
    await p.locator('nav a', { hasText: 'Inicio' }).click()
    await tarjetas.first().waitFor()
    expect(await tarjetas.first().innerText()).toContain('$5,000.00')
    expect(await argsDe(p, 'obtener_cfdis')).toEqual([{ rfc: YO, forma: 'columnas', fechaInicio: '2025-06-01', fechaFin: '2025-06-30' }, { rfc: YO, forma: 'columnas' }])
  })
})

describe('PaginaFacturas', () => {
  it('lists, filters, sorts and totals the active RFC’s CFDIs and opens one in the drawer', async () => {
    const detalle = cfdi({
      ...LISTA[1],
      conceptos: [{ clave_prod_serv: '1', descripcion: 'Papel bond', cantidad: 10, clave_unidad: 'H87', unidad: null, valor_unitario: 100, importe: 1000, descuento: 0 }],
      impuestos: [{ tipo: 'IVA', traslado_retencion: 'Traslado', tasa: 0.16, base_impuesto: 1000, importe: 160 }],
    })
    const p = await e.abrir('/facturas', {
      reloj: true,
      almacen: almacen([PERSONA], PERSONA),
      respuestas: { obtener_cfdis: { ok: LISTA }, obtener_cfdi_detalle: { ok: detalle }, 'dialog.save': { ok: '/home/contador/CFDIs.xlsx' }, guardar_libro: { ok: null } },
    })
    await filas(p).first().waitFor()
    expect(await argsDe(p, 'obtener_cfdis')).toEqual([{ rfc: YO, forma: 'columnas' }])
    expect(await uuidsEnTabla(p)).toEqual(['U-JUN-EMITIDA', 'U-JUN-RECIBIDA', 'U-JUN-USD', 'U-MAY-CANCELADA'])
    expect(await p.locator('[data-prueba="subtitulo"]').innerText()).toBe(`4 de 5 CFDIs · ${YO}`)
    // A foreign currency shows in its own currency, and counts in pesos at its rate in the MXN
    // totals: 1,160 + 100 USD at 17.50.
    expect(await filas(p).nth(2).innerText()).toContain('USD')
    expect(await texto(p.locator('[data-prueba="totales"]'))).toBe(
      'Ingresos vigentes\n$5,000.00\nGastos vigentes\n$2,910.00\nNómina vigente\n$0.00\nSaldo neto\n+$2,090.00',
    )

    await p.getByRole('button', { name: 'Recibidas' }).click()
    expect(await uuidsEnTabla(p)).toEqual(['U-JUN-RECIBIDA', 'U-JUN-USD', 'U-MAY-CANCELADA'])
    expect(await p.locator('[data-prueba="totales"]').innerText()).toContain('+$2,090.00')
    await p.getByRole('button', { name: 'Todas' }).click()
    await p.getByLabel('Buscar').fill('f-77')
    expect(await uuidsEnTabla(p)).toEqual(['U-JUN-EMITIDA'])
    await p.getByLabel('Buscar').fill('')
    await p.getByRole('button', { name: 'Mes anterior' }).click()
    expect(await uuidsEnTabla(p)).toEqual(['U-MAY-CANCELADA'])
    expect(await p.locator('[data-prueba="subtitulo"]').innerText()).toBe(`1 de 5 CFDIs · ${YO} · Mayo 2025`)
    await p.getByTitle('Quitar filtro de periodo').click()
    expect(await p.getByLabel('Mes', { exact: true }).isDisabled()).toBe(true)

    // Sorting the table by total does not change the workbook's order.
    await p.getByRole('button', { name: 'Total', exact: true }).click()
    const orden = await uuidsEnTabla(p)
    expect(orden).not.toEqual(['U-JUN-EMITIDA', 'U-JUN-RECIBIDA', 'U-JUN-USD', 'U-MAY-CANCELADA'])
    expect([...orden].sort()).toEqual(['U-JUN-EMITIDA', 'U-JUN-RECIBIDA', 'U-JUN-USD', 'U-MAY-CANCELADA'].sort())
    await p.getByRole('button', { name: 'Exportar Excel' }).click()
    await expect.poll(async () => (await librosGuardados(p)).length).toBe(1)
    expect(await argsDe(p, 'dialog.save')).toEqual([
      { title: 'Guardar Excel', filters: [{ name: 'Excel', extensions: ['xlsx'] }], defaultPath: 'CFDIs_2025-06-15.xlsx' },
    ])
    const [libro] = await librosGuardados(p)
    expect(libro.ruta).toBe('/home/contador/CFDIs.xlsx')
    const hoja = tablas(libro).CFDIs
    expect(hoja.slice(1).map((r) => r[0])).toEqual(['U-JUN-EMITIDA', 'U-JUN-RECIBIDA', 'U-JUN-USD', 'U-MAY-CANCELADA'])

    // The drawer shows the row at once and the detail when it arrives; Escape closes it.
    await p.locator('tr[data-uuid="U-JUN-RECIBIDA"]').click()
    const panel = p.locator('[data-prueba="panel-detalle"]')
    await panel.getByText('Conceptos (1)').waitFor()
    expect(await argsDe(p, 'obtener_cfdi_detalle')).toEqual([{ uuid: 'U-JUN-RECIBIDA' }])
    expect(await panel.innerText()).toContain('10 H87 @ $100.00')
    expect(await panel.innerText()).toMatch(/IVA\s+Tras\.\s+16%/)
    expect(await panel.innerText()).not.toContain('Descuento')
    await p.keyboard.press('Escape')
    expect(await panel.count()).toBe(0)
  })

  it('without an active RFC asks for no list and shows nothing to export; a re-import reports both counts', async () => {
    const p = await e.abrir('/facturas', {
      respuestas: {
        obtener_cfdis: { ok: LISTA },
        get_config: { ok: '/home/contador/xml' },
        'dialog.open': { ok: '/home/contador/xml/junio' },
        reimportar_directorio: {
          cola: [
            { ok: [2, 1, []] },
            { ok: [1, 0, ['/home/contador/xml/junio/a.xml: No se encontró el UUID del TimbreFiscalDigital', '/home/contador/xml/junio/b.xml: UUID repetido, ya leído de /home/contador/xml/junio/c.xml']] },
            { error: 'Directorio no encontrado: /home/contador/xml/junio' },
          ],
        },
      },
    })
    await p.locator('[data-prueba="aviso"]').waitFor()
    expect(await texto(p.locator('[data-prueba="aviso"]'))).toBe(
      'Selecciona una FIEL para ver sus facturas.\nUsa el selector en la barra lateral o carga una e.firma desde Descarga Masiva.',
    )
    expect(await p.locator('[data-prueba="totales"]').count()).toBe(0)
    expect(await p.getByRole('button', { name: 'Exportar Excel' }).isDisabled()).toBe(true)

    await p.getByRole('button', { name: 'Importar XMLs' }).click()
    await p.locator('[data-prueba="caja-exito"]').waitFor()
    expect(await p.locator('[data-prueba="caja-exito"]').innerText()).toBe('Importación completa: 2 nuevos · 1 actualizados')
    expect(await argsDe(p, 'get_config')).toEqual([{ key: 'xml_dir' }])
    expect(await argsDe(p, 'dialog.open')).toEqual([{ title: 'Seleccionar carpeta con XMLs', directory: true, defaultPath: '/home/contador/xml' }])
    expect(await argsDe(p, 'reimportar_directorio')).toEqual([{ dirPath: '/home/contador/xml/junio' }])
    expect(await argsDe(p, 'obtener_cfdis')).toEqual([])
    expect(await p.locator('[data-prueba="omitidos"]').count()).toBe(0)

    // Files left out are counted, and each is named with its reason on request.
    await p.getByRole('button', { name: 'Importar XMLs' }).click()
    await p.getByText('Importación completa: 1 nuevos · 0 actualizados · 2 omitidos').waitFor()
    const omitidos = p.locator('[data-prueba="omitidos"]')
    expect(await omitidos.locator('li').first().isVisible()).toBe(false)
    await omitidos.getByText('Ver archivos omitidos y la razón').click()
    expect(await omitidos.locator('li').allInnerTexts()).toEqual([
      '/home/contador/xml/junio/a.xml: No se encontró el UUID del TimbreFiscalDigital',
      '/home/contador/xml/junio/b.xml: UUID repetido, ya leído de /home/contador/xml/junio/c.xml',
    ])

    await p.getByRole('button', { name: 'Importar XMLs' }).click()
    await p.locator('[data-prueba="caja-error"]').waitFor()
    expect(await p.locator('[data-prueba="caja-error"]').innerText()).toBe('Directorio no encontrado: /home/contador/xml/junio')
    expect(await p.locator('[data-prueba="caja-exito"]').count()).toBe(0)
  })
})
