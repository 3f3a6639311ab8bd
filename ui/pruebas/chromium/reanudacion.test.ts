// A download cut short before its first package is here must stay resumable, and taking it up
// again stores every CFDI once. The native half is simulated outside the page (request rows, the
// folder, the database), so what a run recorded survives a reload as it survives a restart.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import type { SolicitudDescarga } from '../../src/api/tipos'
import { argsDe } from './ayudas'
import { almacen, PERSONA } from './datos'
import { usarEntorno } from './entorno'
import type { Respondida, Respuesta, Simulador } from './puenteSimulado'

const entorno = usarEntorno()

const RFC = PERSONA.fielInfo.rfc
const uuids = (desde: number, cuantos: number) =>
  Array.from({ length: cuantos }, (_, i) => `0000000${desde + i}`.slice(-8) + '-AAAA-4BBB-8CCC-DDDDDDDDDDDD')
/** Three packages of 4, 3 and 3 CFDIs, as the SAT lists them once the request is ready. */
const PAQUETES: Record<string, string[]> = { 'P-1': uuids(1, 4), 'P-2': uuids(5, 3), 'P-3': uuids(8, 3) }
const TODOS = Object.values(PAQUETES).flat().sort()
const FALLA_HTTP = 'Error al descargar paquete:  -  | Respuesta SAT: <s:Envelope><s:Body><s:Fault><faultstring>Internal Server Error</faultstring></s:Fault></s:Body></s:Envelope>'

/**
 * The native half as the download uses it. `paquetes` answers the package downloads in turn (a
 * failure, or never) before they start succeeding; `filas` seeds the request rows.
 */
function nativo(paquetes: Respondida[] = [], filas: SolicitudDescarga[] = []) {
  const carpetas = new Map<string, Set<string>>()
  const base = new Set<string>()
  let reloj = 0
  const simulador: Simulador = async (cmd, a) => {
    const fila = () => filas.find((f) => f.id === a.id)
    switch (cmd) {
      case 'validar_fiel':
        return { ok: PERSONA.fielInfo }
      case 'obtener_token_sat':
        return { ok: { token: 'tok', expira: '' } }
      case 'obtener_ruta_cfdis':
        return { ok: `/datos/cfdis/${a.rfc}/${a.anio}/${a.mes}` }
      case 'solicitar_descarga':
        return { ok: { id_solicitud: 'S-1', estado: '5000', mensaje: 'Solicitud Aceptada' } }
      case 'guardar_solicitud':
        filas = filas.filter((f) => f.id !== a.id)
        filas.push({
          id: a.id as string,
          rfc: a.rfc as string,
          tipo: a.tipo as string,
          fecha_inicio: a.fechaInicio as string,
          fecha_fin: a.fechaFin as string,
          estado: 'Pendiente',
          total_paquetes: 0,
          paquetes_descargados: 0,
          xmls_procesados: 0,
          destino_dir: a.destinoDir as string,
          created_at: `2025-06-15 16:00:${String(reloj++).padStart(2, '0')}`,
        })
        return { ok: null }
      case 'actualizar_solicitud':
        Object.assign(fila() ?? {}, {
          estado: a.estado,
          total_paquetes: a.totalPaquetes,
          paquetes_descargados: a.paquetesDescargados,
          xmls_procesados: a.xmlsProcesados,
        })
        return { ok: null }
      case 'obtener_solicitud_pendiente': {
        // The native rule: neither finished nor refused, or finished with packages missing.
        const pendientes = filas.filter(
          (f) =>
            f.rfc === a.rfc &&
            (!['Terminada', 'Error'].includes(f.estado) || (f.estado === 'Terminada' && f.paquetes_descargados < f.total_paquetes)),
        )
        return { ok: pendientes.sort((x, y) => y.created_at.localeCompare(x.created_at))[0] ?? null }
      }
      case 'obtener_historial_solicitudes':
        return { ok: filas.filter((f) => f.rfc === a.rfc) }
      case 'verificar_solicitud':
        return {
          ok: {
            id_solicitud: a.idSolicitud,
            estado: 'Terminada',
            cod_estado_sol: '5000',
            mensaje: 'Solicitud Aceptada',
            numero_cfdis: TODOS.length,
            total_paquetes: 3,
            paquetes: Object.keys(PAQUETES),
            sat_raw: '',
          },
        }
      case 'descargar_paquete': {
        const siguiente = paquetes.shift()
        if (siguiente) return siguiente
        const escritos = PAQUETES[a.idPaquete as string]
        const carpeta = carpetas.get(a.destinoDir as string) ?? new Set<string>()
        carpetas.set(a.destinoDir as string, carpeta)
        for (const u of escritos) carpeta.add(u)
        return { ok: { id_paquete: a.idPaquete, xmls_count: escritos.length, bytes: 1, omitidos: [] } }
      }
      case 'parsear_directorio': {
        const carpeta = carpetas.get(a.dirPath as string)
        if (!carpeta) return { error: `Directorio no encontrado: ${a.dirPath as string}` }
        return { ok: { cfdis: [...carpeta].map((uuid) => ({ uuid })), omitidos: [] } }
      }
      case 'guardar_cfdis': {
        // Keyed by UUID as the table is: a CFDI stored again is not new.
        const nuevos = (a.cfdis as { uuid: string }[]).filter((c) => !base.has(c.uuid))
        for (const c of nuevos) base.add(c.uuid)
        return { ok: nuevos.length }
      }
      default:
        return { error: `Command ${cmd} not found` }
    }
  }
  const respuestas = Object.fromEntries(
    [
      'validar_fiel',
      'obtener_token_sat',
      'obtener_ruta_cfdis',
      'solicitar_descarga',
      'guardar_solicitud',
      'actualizar_solicitud',
      'obtener_solicitud_pendiente',
      'obtener_historial_solicitudes',
      'verificar_solicitud',
      'descargar_paquete',
      'parsear_directorio',
      'guardar_cfdis',
    ].map((c) => [c, { simulado: true } as Respuesta]),
  )
  return { simulador, respuestas, base, filas: () => filas }
}

type Nativo = ReturnType<typeof nativo>

async function abrir(n: Nativo): Promise<Page> {
  const p = await entorno().abrir('/descarga', { almacen: almacen([PERSONA], PERSONA), respuestas: n.respuestas, simulador: n.simulador, reloj: true })
  await validar(p)
  return p
}

async function validar(p: Page) {
  await p.getByLabel('Contraseña de clave privada').fill('secreta')
  await p.getByRole('button', { name: 'Validar', exact: true }).click()
  await p.getByRole('button', { name: 'Validada' }).waitFor()
}

async function pedirMayo(p: Page) {
  for (const [n, d] of [[0, '01'], [1, '31']] as const) {
    await p.getByTitle('Año').nth(n).selectOption('2025')
    await p.getByTitle('Mes').nth(n).selectOption('05')
    await p.getByTitle('Día').nth(n).selectOption(d)
  }
  await p.getByRole('button', { name: 'Iniciar descarga' }).click()
  await esperandoAlSat(p)
}

const banner = (p: Page) => p.locator('[data-prueba="pendiente"]')
const mensaje = (p: Page) => p.locator('[data-prueba="mensaje-progreso"]')

/**
 * Waits for the count-down: the page draws it once the request is saved and the first tick of its
 * minute is set, so the test's move of the clock then fires that minute.
 */
const esperandoAlSat = (p: Page) => expect.poll(() => mensaje(p).innerText()).toMatch(/^Esperando respuesta del SAT/)

/** "Reanudar" (on the banner unless told), one verification a minute later, and the whole download to its end. */
async function reanudarHastaElFin(p: Page, n: Nativo, reanudar = banner(p).getByRole('button', { name: 'Reanudar' })) {
  await reanudar.click()
  await esperandoAlSat(p)
  await p.clock.runFor(60_000)
  await expect.poll(() => mensaje(p).innerText()).toBe(`Descarga completa: ${TODOS.length} XMLs · ${TODOS.length} nuevos importados`)
  expect([...n.base].sort()).toEqual(TODOS)
  expect(n.filas().map((f) => [f.id, f.estado, f.total_paquetes, f.paquetes_descargados, f.xmls_procesados])).toEqual([
    ['S-1', 'Terminada', 3, 3, TODOS.length],
  ])
}

describe('PaginaDescarga: a download cut short before its first package', () => {
  it.each([
    ['an HTTP 500 from the SAT', 'banner', { error: FALLA_HTTP }],
    ['a refused token', 'history row', { error: 'Error al descargar paquete: 300 - Usuario No Válido | Respuesta SAT: <s:Envelope/>' }],
  ])('when package 1 fails with %s, offers to resume at once and, resumed from its %s, stores every CFDI once', async (_, desde, falla) => {
    const n = nativo([falla])
    const p = await abrir(n)
    await pedirMayo(p)
    await p.clock.runFor(60_000)
    await p.locator('[data-prueba="caja-error"]').waitFor()
    expect(await p.locator('[data-prueba="caja-error"]').innerText()).toBe(falla.error)
    await expect.poll(() => n.filas().map((f) => [f.estado, f.total_paquetes, f.paquetes_descargados])).toEqual([['Descargando', 3, 0]])
    // On the same screen, with the password still validated: no reload, no second validation.
    await banner(p).waitFor()
    expect(await banner(p).innerText()).toContain('recibidos · 2025-05-01 → 2025-05-31 · Estado: Descargando')
    expect(await banner(p).getByRole('button', { name: 'Reanudar' }).isEnabled()).toBe(true)
    // The history row of that request offers it too, in place of "pendiente".
    await p.getByText('Historial de solicitudes').click()
    const fila = p.locator('[data-prueba="fila-historial"]')
    await expect.poll(() => fila.innerText()).toMatch(/^Descargando[\s\S]*Reanudar$/)
    await reanudarHastaElFin(p, n, desde === 'banner' ? undefined : fila.getByRole('button', { name: 'Reanudar' }))
    expect(await argsDe(p, 'validar_fiel')).toHaveLength(1)
    expect((await argsDe(p, 'descargar_paquete')).map((a) => a.idPaquete)).toEqual(['P-1', 'P-1', 'P-2', 'P-3'])
    expect(await argsDe(p, 'solicitar_descarga')).toHaveLength(1)
  })

  it('after a reload while package 1 downloads, offers the request and stores every CFDI once', async () => {
    const n = nativo([{ nunca: true }])
    const p = await abrir(n)
    await pedirMayo(p)
    await p.clock.runFor(60_000)
    await expect.poll(() => mensaje(p).innerText()).toBe('Descargando paquete 1 de 3...')
    await expect.poll(() => n.filas().map((f) => [f.estado, f.total_paquetes, f.paquetes_descargados])).toEqual([['Descargando', 3, 0]])

    await p.reload()
    await validar(p)
    await banner(p).waitFor()
    expect(await banner(p).innerText()).toContain('Estado: Descargando')
    await reanudarHastaElFin(p, n)
    expect((await argsDe(p, 'descargar_paquete')).map((a) => a.idPaquete)).toEqual(['P-1', 'P-2', 'P-3'])
    expect(await argsDe(p, 'solicitar_descarga')).toEqual([])
  })

  it('offers a request left "Terminada" with 0 of 3 packages and resumes it into its folder', async () => {
    const carpeta = '/datos/cfdis/PEGJ800101XY2/2025/Mayo'
    const n = nativo([], [
      {
        id: 'S-1',
        rfc: RFC,
        tipo: 'recibidos',
        fecha_inicio: '2025-05-01T00:00:00',
        fecha_fin: '2025-05-31T23:59:59',
        estado: 'Terminada',
        total_paquetes: 3,
        paquetes_descargados: 0,
        xmls_procesados: 0,
        destino_dir: carpeta,
        created_at: '2025-06-15 15:00:00',
      },
    ])
    const p = await abrir(n)
    await banner(p).waitFor()
    expect(await banner(p).innerText()).toContain('Descarga anterior incompleta')
    expect(await banner(p).innerText()).toContain('Estado: Terminada')
    await reanudarHastaElFin(p, n)
    expect(new Set((await argsDe(p, 'descargar_paquete')).map((a) => a.destinoDir))).toEqual(new Set([carpeta]))
  })
})
