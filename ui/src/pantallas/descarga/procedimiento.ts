// The mass download as the page drives it: the native commands each do one step and keep nothing
// between calls, so the order, the waits, the retries and the bookkeeping all live here.
import * as comandosReales from '../../api/comandos'
import type { SolicitudDescarga, SolicitudParams, VerificacionResult } from '../../api/tipos'
import { textoDeFalla } from '../../lib/errores'
import { MESES } from '../../lib/formato'
import { conGrupos } from '../comun/calculos'

export const ESPERA_VERIFICACION_MS = 60_000
export const TICK_MS = 1_000
export const MAX_RESPUESTAS = 60
export const MAX_FALLOS = 5
export const EDAD_MAXIMA_TOKEN_MS = 240_000

export type Paso = 'fiel' | 'solicitud' | 'descargando' | 'listo'

export interface Progreso {
  total: number
  descargados: number
  xmls: number
  mensaje: string
}

export const PROGRESO_VACIO: Progreso = { total: 0, descargados: 0, xmls: 0, mensaje: '' }

/** The commands a download uses; the real ones by default, fakes in the tests. */
export type ComandosDescarga = Pick<
  typeof comandosReales,
  | 'obtenerTokenSat'
  | 'obtenerRutaCfdis'
  | 'solicitarDescarga'
  | 'guardarSolicitud'
  | 'verificarSolicitud'
  | 'actualizarSolicitud'
  | 'descargarPaquete'
  | 'parsearDirectorio'
  | 'guardarCfdis'
>

/** What the procedures read from and write on the download screen. */
export interface VistaDescarga {
  setPaso(paso: Paso): void
  setProgreso(cambios: Partial<Progreso>): void
  setError(texto: string): void
  setDiagnostico(texto: string): void
  setDestino(carpeta: string): void
  limpiarPendiente(): void
  recargarHistorial(): void
  /** Asks again for the request to offer for resumption, which a failed run may have left. */
  recargarPendiente(): void
  setCancelado(valor: boolean): void
  cancelado(): boolean
}

export interface Entorno {
  comandos: ComandosDescarga
  vista: VistaDescarga
  confirmar(mensaje: string): boolean
  esperar(ms: number): Promise<void>
  ahora(): number
}

export function entornoReal(vista: VistaDescarga): Entorno {
  return {
    comandos: comandosReales,
    vista,
    confirmar: (m) => window.confirm(m),
    esperar: (ms) => new Promise((listo) => setTimeout(listo, ms)),
    ahora: () => Date.now(),
  }
}

export interface Credenciales {
  cerPath: string
  keyPath: string
  password: string
}

export interface Formulario {
  fechaInicio: string
  fechaFin: string
  direccion: 'recibidas' | 'emitidas'
  tipoComprobante: string
  uuid: string
  rfcEmisor: string
  rfcReceptores: string
}

/** Whole days from start to end, both read as midnight UTC; 0 unless both are set. */
export function diasDelRango(inicio: string, fin: string): number {
  if (!inicio || !fin) return 0
  return Math.round((Date.parse(fin) - Date.parse(inicio)) / 86_400_000)
}

/** A duration as "42s", "3m", "3m 5s"; there is no hour unit. */
export function formatoDuracion(ms: number): string {
  const s = Math.floor(ms / 1000)
  if (s < 60) return `${s}s`
  const m = Math.floor(s / 60)
  const r = s - 60 * m
  return r ? `${m}m ${r}s` : `${m}m`
}

/** The request as `solicitar_descarga` reads it, members in the order the SAT envelope is built from. */
export function construirParams(rfc: string, f: Formulario): SolicitudParams {
  const uuid = f.uuid.trim()
  const fechas = uuid
    ? { folio_uuid: uuid }
    : { fecha_inicio: `${f.fechaInicio}T00:00:00`, fecha_fin: `${f.fechaFin}T23:59:59` }
  const rfcEmisor = f.rfcEmisor.trim()
  return {
    rfc,
    es_emitidos: f.direccion === 'emitidas',
    ...fechas,
    tipo_solicitud: 'CFDI',
    ...(f.tipoComprobante ? { tipo_comprobante: f.tipoComprobante } : {}),
    rfc_receptores: f.rfcReceptores
      .split(/[,\r\n]+/)
      .map((r) => r.trim().toUpperCase())
      .filter(Boolean),
    ...(rfcEmisor ? { rfc_emisor: rfcEmisor } : {}),
    estado_comprobante: 'Vigente',
  }
}

/** The folder levels below the RFC for a request: "uuid" and 8 characters, or the year and month name. */
export function nivelesCarpeta(uuid: string, fechaInicio: string): [string, string] {
  if (uuid) return ['uuid', uuid.slice(0, 8)]
  return [fechaInicio.slice(0, 4), MESES[Number(fechaInicio.slice(5, 7)) - 1] ?? '']
}

function textoDe(falla: unknown): string {
  return falla instanceof Error ? falla.message : String(falla ?? '')
}

export type TokenVigente = () => Promise<string>

/** The token keeper: each call gives a token younger than the limit, renewing it first when needed. */
export function crearTokenVigente(e: Entorno, cred: Credenciales, token: string): TokenVigente {
  let actual = token
  let desde = e.ahora()
  return async () => {
    if (e.ahora() - desde > EDAD_MAXIMA_TOKEN_MS) {
      e.vista.setProgreso({ mensaje: 'Renovando token SAT...' })
      const nuevo = await e.comandos.obtenerTokenSat(cred.cerPath, cred.keyPath, cred.password)
      actual = nuevo.token
      desde = e.ahora()
    }
    return actual
  }
}

const ESTADOS_FINALES = ['Terminada', 'Error', 'Rechazada']

/**
 * Polls the request until the SAT gives a final state, downloads every package into `carpeta` and
 * imports the folder. Completes only when the request ended "Terminada" and its packages were
 * downloaded; otherwise it fails with a message.
 */
export async function procesarSolicitud(
  e: Entorno,
  id: string,
  rfc: string,
  carpeta: string,
  tokenVigente: TokenVigente,
  cred: Credenciales,
): Promise<void> {
  const { comandos: c, vista } = e
  const inicio = e.ahora()
  const transcurrido = () => formatoDuracion(e.ahora() - inicio)
  const siCancelado = () => {
    if (vista.cancelado()) throw new Error('Descarga cancelada.')
  }
  let ultima: VerificacionResult | null = null
  let respuestas = 0
  let fallos = 0

  for (;;) {
    siCancelado()
    for (let k = ESPERA_VERIFICACION_MS / TICK_MS; k >= 1; k--) {
      siCancelado()
      const cfdis = ultima && ultima.numero_cfdis !== 0 ? ` · ${conGrupos(ultima.numero_cfdis)} CFDIs` : ''
      vista.setProgreso({
        mensaje: `Esperando respuesta del SAT... próxima consulta en ${k}s · ${transcurrido()} transcurrido${cfdis}`,
      })
      await e.esperar(TICK_MS)
      siCancelado()
    }

    let respuesta: VerificacionResult | null | undefined
    try {
      const token = await tokenVigente()
      respuesta = await c.verificarSolicitud(token, id, cred.cerPath, cred.keyPath, cred.password, rfc)
    } catch (falla) {
      fallos++
      if (fallos > MAX_FALLOS)
        throw new Error(`El servicio del SAT no responde tras ${MAX_FALLOS} reintentos: ${textoDe(falla)}`)
      vista.setProgreso({ mensaje: `Error temporal del SAT (${fallos}/${MAX_FALLOS}), reintentando...` })
      continue
    }
    if (!respuesta) {
      fallos++
      if (fallos > MAX_FALLOS) throw new Error(`El SAT devolvió respuesta vacía tras ${MAX_FALLOS} reintentos.`)
      continue
    }

    fallos = 0
    respuestas++
    ultima = respuesta
    // Bookkeeping only: the next wait must not depend on the database. The SAT's "Terminada" means
    // its packages are ready, not that they are here: recorded as such, a run that failed or was
    // killed before its first package arrived would look finished and never be offered again.
    const registrado = respuesta.estado === 'Terminada' ? 'Descargando' : respuesta.estado
    c.actualizarSolicitud(id, registrado, respuesta.total_paquetes, 0, 0).catch(() => {})
    const encontrados =
      respuesta.numero_cfdis > 0 ? ` · ${conGrupos(respuesta.numero_cfdis)} CFDIs encontrados` : ''
    vista.setProgreso({
      mensaje: `SAT procesando... verificación ${respuestas}/${MAX_RESPUESTAS} · ${transcurrido()}${encontrados}`,
    })
    if (ESTADOS_FINALES.includes(respuesta.estado)) break
    if (respuestas >= MAX_RESPUESTAS)
      throw new Error(
        `Tiempo de espera agotado (${transcurrido()}). El SAT sigue en proceso — puedes reanudar más tarde usando el ID guardado.`,
      )
  }

  const final = ultima as VerificacionResult
  if (final.estado !== 'Terminada') {
    await c.actualizarSolicitud(id, 'Error', 0, 0, 0)
    vista.setDiagnostico(final.sat_raw ?? '')
    const causa = final.estado === 'Rechazada' ? 'Solicitud rechazada por el SAT' : 'Error del SAT'
    throw new Error(`${causa}: ${final.mensaje}`)
  }

  const paquetes = final.paquetes ?? []
  const n = paquetes.length
  let xmls = 0
  const omitidos: string[] = []
  vista.setProgreso({ total: n, mensaje: 'Descargando paquetes...' })
  for (let i = 1; i <= n; i++) {
    vista.setProgreso({ mensaje: `Descargando paquete ${conGrupos(i)} de ${conGrupos(n)}...` })
    const token = await tokenVigente()
    const r = await c.descargarPaquete(token, paquetes[i - 1], cred.cerPath, cred.keyPath, cred.password, rfc, carpeta)
    xmls += r.xmls_count
    omitidos.push(...r.omitidos)
    vista.setProgreso({ descargados: i, xmls })
    await c.actualizarSolicitud(id, 'Descargando', n, i, xmls)
  }

  vista.setProgreso({ mensaje: 'Importando XMLs a la base de datos...' })
  // A file the reader cannot take stays out of the books; the request is still finished, since a
  // new download would only bring the same file again, but the user is told which it is.
  let ilegibles: string[] = []
  let nuevos: number
  try {
    const leidos = await c.parsearDirectorio(carpeta)
    ilegibles = leidos.omitidos
    nuevos = await c.guardarCfdis(leidos.cfdis)
    await c.actualizarSolicitud(id, 'Terminada', n, n, xmls)
  } catch {
    await c.actualizarSolicitud(id, 'Terminada', n, n, xmls)
    vista.setPaso('listo')
    vista.setProgreso({
      mensaje: `Descarga completa: ${conGrupos(xmls)} XMLs (error al importar a BD)${textoFaltantes(omitidos, ilegibles)}`,
    })
    return
  }
  vista.setPaso('listo')
  vista.setProgreso({
    mensaje: `Descarga completa: ${conGrupos(xmls)} XMLs · ${conGrupos(nuevos)} nuevos importados${textoFaltantes(omitidos, ilegibles)}`,
  })
}

/**
 * After the final count: the XML files a package could not write, then those of the folder the
 * reader could not read, each with its reason.
 */
function textoFaltantes(noEscritos: string[], noLeidos: string[]): string {
  const lista = (archivos: string[], participio: string) =>
    archivos.length === 0
      ? ''
      : ` · ${conGrupos(archivos.length)} XML no ${participio}${archivos.length === 1 ? '' : 's'}: ${archivos.join('; ')}`
  return lista(noEscritos, 'escrito') + lista(noLeidos, 'leído')
}

/** A new request from the screen's form. */
export async function iniciarDescarga(e: Entorno, cred: Credenciales, rfc: string, f: Formulario): Promise<void> {
  const { comandos: c, vista } = e
  const uuid = f.uuid.trim()
  if (!uuid) {
    if (!f.fechaInicio || !f.fechaFin) return vista.setError('Ingresa un UUID o un rango de fechas.')
    if (f.fechaInicio > f.fechaFin) return vista.setError('La fecha de inicio no puede ser posterior a la fecha fin.')
    const dias = diasDelRango(f.fechaInicio, f.fechaFin)
    if (dias > 365)
      return vista.setError(
        'El rango seleccionado es mayor a 1 año. El SAT rechazará o ignorará la solicitud. Divide en periodos mensuales.',
      )
    if (
      dias > 31 &&
      !e.confirmar(
        `El rango seleccionado es de ${conGrupos(Math.ceil(dias))} días.\n\n` +
          'El SAT recomienda rangos de máximo 1 mes (31 días). Rangos mayores pueden quedar en "EnProceso" indefinidamente.\n\n' +
          '¿Deseas continuar de todas formas?',
      )
    )
      return
  }

  vista.setError('')
  vista.setDiagnostico('')
  vista.setCancelado(false)
  vista.setPaso('descargando')
  vista.setProgreso({ ...PROGRESO_VACIO, mensaje: 'Obteniendo token del SAT...' })
  try {
    const { token } = await c.obtenerTokenSat(cred.cerPath, cred.keyPath, cred.password)
    const [anio, mes] = nivelesCarpeta(uuid, f.fechaInicio)
    const carpeta = await c.obtenerRutaCfdis(rfc, anio, mes)
    vista.setDestino(carpeta)
    const params = construirParams(rfc, f)
    vista.setProgreso({ mensaje: 'Enviando solicitud al SAT...' })
    const r = await c.solicitarDescarga(token, cred.cerPath, cred.keyPath, cred.password, params)
    if (!r?.id_solicitud) throw new Error(`SAT rechazó la solicitud: ${r?.mensaje ?? ''}`)
    const tokenVigente = crearTokenVigente(e, cred, token)
    const tipo = uuid ? 'folio' : f.direccion === 'emitidas' ? 'emitidos' : 'recibidos'
    await c.guardarSolicitud(
      r.id_solicitud,
      rfc,
      tipo,
      params.fecha_inicio ?? uuid,
      params.fecha_fin ?? uuid,
      carpeta,
    )
    vista.setProgreso({ mensaje: 'Esperando que el SAT procese la solicitud...' })
    await procesarSolicitud(e, r.id_solicitud, rfc, carpeta, tokenVigente, cred)
  } catch (falla) {
    vista.setError(textoDeFalla(falla, 'Error durante la descarga'))
    vista.setPaso('solicitud')
  } finally {
    vista.recargarHistorial()
    vista.recargarPendiente()
  }
}

/**
 * Takes up an unfinished request again. Its folder is the one recorded with it; rows recorded
 * before folders were kept have none, and then the folder the screen last used stands in, or,
 * when there is none either, the folder the request would have been given when it was made.
 */
export async function reanudarDescarga(
  e: Entorno,
  cred: Credenciales,
  rfc: string,
  pendiente: SolicitudDescarga | null,
  destinoPrevio: string,
): Promise<void> {
  if (!pendiente) return
  const { comandos: c, vista } = e
  vista.limpiarPendiente()
  vista.setDestino(pendiente.destino_dir)
  vista.setError('')
  vista.setDiagnostico('')
  vista.setCancelado(false)
  vista.setPaso('descargando')
  vista.setProgreso({ ...PROGRESO_VACIO, mensaje: 'Retomando solicitud anterior...' })
  try {
    const { token } = await c.obtenerTokenSat(cred.cerPath, cred.keyPath, cred.password)
    const tokenVigente = crearTokenVigente(e, cred, token)
    let carpeta = pendiente.destino_dir || destinoPrevio
    if (!carpeta) {
      const esFolio = pendiente.tipo === 'folio'
      const [a, m] = nivelesCarpeta(esFolio ? pendiente.fecha_inicio : '', pendiente.fecha_inicio)
      carpeta = await c.obtenerRutaCfdis(rfc, a, m)
    }
    if (carpeta !== pendiente.destino_dir) vista.setDestino(carpeta)
    await procesarSolicitud(e, pendiente.id, rfc, carpeta, tokenVigente, cred)
  } catch (falla) {
    vista.setError(textoDeFalla(falla, 'Error al reanudar la descarga'))
    vista.setPaso('solicitud')
  } finally {
    vista.recargarHistorial()
    vista.recargarPendiente()
  }
}
