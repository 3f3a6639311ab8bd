// One call operation per native command. Each takes its arguments in the order the command reads
// them and sends them under the command's camelCase keys; the promise settles with the command's
// JSON result, or is rejected with its error text unchanged.
import { argumentosLibro, type Hoja } from '../lib/libro'
import type { CanceladasEnColumnas } from './listaCanceladas'
import { invocar, invocarConTexto } from './puente'
import type {
  AlertaCfdiConMoneda,
  AppInfo,
  Cfdi,
  ConceptoDetalle,
  ConciliacionPpdConCambio,
  DiotLinea,
  FielInfo,
  ImpuestoDetalle,
  NominaDesglosada,
  NominaResumen,
  PaqueteResult,
  ReporteIvaMes,
  RfcEnLista,
  SolicitudDescarga,
  SolicitudParams,
  SolicitudResult,
  StatsLista,
  TokenSat,
  VerificacionResult,
} from './tipos'

// Configuration and the data folder.
export const getConfig = (key: string) => invocar<string | null>('get_config', { key })
export const setConfig = (key: string, value: string) => invocar<null>('set_config', { key, value })
export const getAllConfig = () => invocar<[string, string][]>('get_all_config', {})
export const getAppInfo = () => invocar<AppInfo>('get_app_info', {})
export const respaldarDb = (destino: string) => invocar<null>('respaldar_db', { destino })
export const abrirDirectorio = (path: string) => invocar<null>('abrir_directorio', { path })
export const obtenerRutaCfdis = (rfc: string, anio: string, mes: string) =>
  invocar<string>('obtener_ruta_cfdis', { rfc, anio, mes })

// CFDI import and storage.
export const parsearXml = (xmlPath: string) => invocar<Cfdi>('parsear_xml', { xmlPath })
/** A folder's CFDIs, and the XML files it holds that could not be read, each named with its reason. */
export const parsearDirectorio = (dirPath: string) =>
  invocar<{ cfdis: Cfdi[]; omitidos: string[] }>('parsear_directorio', { dirPath, conOmitidos: true })
export const guardarCfdis = (cfdis: Cfdi[]) => invocar<number>('guardar_cfdis', { cfdis })
export const reimportarDirectorio = (dirPath: string) =>
  invocar<[number, number, string[]]>('reimportar_directorio', { dirPath })
/** The CFDIs where `rfc` is the issuer or the receiver. */
export const obtenerCfdis = (rfc: string) => invocar<Cfdi[]>('obtener_cfdis', { rfc })
export const obtenerCfdiDetalle = (uuid: string) => invocar<Cfdi>('obtener_cfdi_detalle', { uuid })
export const obtenerNomina = (rfc: string, anio: string) =>
  invocar<NominaResumen[]>('obtener_nomina', { rfc, anio })
export const obtenerAniosDisponibles = (rfc: string) =>
  invocar<string[]>('obtener_anios_disponibles', { rfc })

// e.firma and the SAT mass download.
export const inspeccionarKey = (keyPath: string) => invocar<string>('inspeccionar_key', { keyPath })
export const guardarSolicitud = (
  id: string,
  rfc: string,
  tipo: string,
  fechaInicio: string,
  fechaFin: string,
  destinoDir: string,
) => invocar<null>('guardar_solicitud', { id, rfc, tipo, fechaInicio, fechaFin, destinoDir })
export const actualizarSolicitud = (
  id: string,
  estado: string,
  totalPaquetes: number,
  paquetesDescargados: number,
  xmlsProcesados: number,
) =>
  invocar<null>('actualizar_solicitud', {
    id,
    estado,
    totalPaquetes,
    paquetesDescargados,
    xmlsProcesados,
  })
export const obtenerSolicitudPendiente = (rfc: string) =>
  invocar<SolicitudDescarga | null>('obtener_solicitud_pendiente', { rfc })
export const obtenerHistorialSolicitudes = (rfc: string) =>
  invocar<SolicitudDescarga[]>('obtener_historial_solicitudes', { rfc })
export const validarFiel = (cerPath: string, keyPath: string, password: string) =>
  invocar<FielInfo>('validar_fiel', { cerPath, keyPath, password })
export const obtenerTokenSat = (cerPath: string, keyPath: string, password: string) =>
  invocar<TokenSat>('obtener_token_sat', { cerPath, keyPath, password })
export const solicitarDescarga = (
  token: string,
  cerPath: string,
  keyPath: string,
  password: string,
  params: SolicitudParams,
) => invocar<SolicitudResult>('solicitar_descarga', { token, cerPath, keyPath, password, params })
export const verificarSolicitud = (
  token: string,
  idSolicitud: string,
  cerPath: string,
  keyPath: string,
  password: string,
  rfc: string,
) =>
  invocar<VerificacionResult>('verificar_solicitud', {
    token,
    idSolicitud,
    cerPath,
    keyPath,
    password,
    rfc,
  })
export const descargarPaquete = (
  token: string,
  idPaquete: string,
  cerPath: string,
  keyPath: string,
  password: string,
  rfc: string,
  destinoDir: string,
) =>
  invocar<PaqueteResult>('descargar_paquete', {
    token,
    idPaquete,
    cerPath,
    keyPath,
    password,
    rfc,
    destinoDir,
  })
export const probarConexionSat = () => invocar<string>('probar_conexion_sat', {})

// Tax reports and black lists.
export const obtenerReporteIva = (rfc: string, anio: string) =>
  invocar<ReporteIvaMes[]>('obtener_reporte_iva', { rfc, anio })
export const obtenerConceptosDetalle = (rfc: string, anio: string) =>
  invocar<ConceptoDetalle[]>('obtener_conceptos_detalle', { rfc, anio })
export const obtenerImpuestosDetalle = (rfc: string, anio: string) =>
  invocar<ImpuestoDetalle[]>('obtener_impuestos_detalle', { rfc, anio })
export const obtenerNominaDesglosada = (rfc: string, anio: string) =>
  invocar<NominaDesglosada[]>('obtener_nomina_desglosada', { rfc, anio })

// Workbooks, written by the native half to a path the user chose.
/** Writes the sheets as an .xlsx file at `ruta`; the rows go over as text, a slice at a time. */
export const guardarLibro = async (ruta: string, hojas: readonly Hoja[]) =>
  invocarConTexto<LibroEscrito>('guardar_libro', await argumentosLibro(ruta, hojas))

/** The five workbooks of the export screen, read from the database by the native half. */
export type TipoLibro = 'conceptos_filas' | 'conceptos_columna' | 'impuestos' | 'ieps' | 'nomina_desglosada'

/** The sheets written, with their row counts, and how many texts were cut to Excel's limit (absent when none). */
export interface LibroEscrito {
  hojas: { nombre: string; filas: number }[]
  recortados?: number
}

export const exportarLibro = (tipo: TipoLibro, rfc: string, anio: string, ruta: string) =>
  invocar<LibroEscrito>('exportar_libro', { tipo, rfc, anio, ruta })
/** Settles when the workbook would have something to write; rejected with the text to show when it would not. */
export const comprobarExportacion = (tipo: TipoLibro, rfc: string, anio: string) =>
  invocar<null>('comprobar_exportacion', { tipo, rfc, anio })

// The screen sums the list in pesos, so it asks for each row's exchange rate as well.
export const obtenerCanceladas = (rfc: string, fechaInicio: string, fechaFin: string) =>
  invocar<CanceladasEnColumnas>('obtener_canceladas', { rfc, fechaInicio, fechaFin, conTipoCambio: true, forma: 'columnas' })
// The screen sums the invoices in pesos, so it asks for each one's exchange rate as well.
export const obtenerConciliacionPpd = (rfc: string, anio: string) =>
  invocar<ConciliacionPpdConCambio[]>('obtener_conciliacion_ppd', { rfc, anio, conTipoCambio: true })
export const obtenerDiot = (rfc: string, periodo: string) =>
  invocar<DiotLinea[]>('obtener_diot', { rfc, periodo })
export const generarTxtDiot = (lineas: DiotLinea[]) => invocar<string>('generar_txt_diot', { lineas })
export const verificarRfcs = (rfcs: string[]) => invocar<RfcEnLista[]>('verificar_rfcs', { rfcs })
export const importarListaNegra = (tipo: string, csvPath: string) =>
  invocar<number>('importar_lista_negra', { tipo, csvPath })
export const obtenerStatsListas = () => invocar<StatsLista[]>('obtener_stats_listas', {})
// The screen shows each total in its own currency, so it asks for the currency as well.
export const obtenerAlertasCfdis = (rfc: string) =>
  invocar<AlertaCfdiConMoneda[]>('obtener_alertas_cfdis', { rfc, conMoneda: true })
export const descargarListaSat = (tipo: string) => invocar<number>('descargar_lista_sat', { tipo })
