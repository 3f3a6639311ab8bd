import { beforeEach, expect, it, vi } from 'vitest'

vi.mock('./puente', () => {
  const invocar = vi.fn()
  // A workbook's arguments go over as text written beforehand: read back, it is the same call.
  return { invocar, invocarConTexto: vi.fn((cmd: string, texto: string) => invocar(cmd, JSON.parse(texto))) }
})

import { invocar } from './puente'
import * as c from './comandos'
import { hojaDeColumnas } from '../lib/libro'
import type { Cfdi, DiotLinea, SolicitudParams } from './tipos'

const llamar = vi.mocked(invocar)

beforeEach(() => {
  llamar.mockReset()
  llamar.mockResolvedValue('respuesta')
})

const params: SolicitudParams = { rfc: 'AAA010101AAA', es_emitidos: false, tipo_solicitud: 'CFDI', rfc_receptores: [] }
const cfdis = [{ uuid: 'U-1' }] as Cfdi[]
const lineas = [{ rfc_tercero: 'X' }] as DiotLinea[]

// Every native command: the call as a screen makes it, the name sent and the keys in reading order.
const TABLA: [() => Promise<unknown>, string, Record<string, unknown>][] = [
  [() => c.getConfig('xml_dir'), 'get_config', { key: 'xml_dir' }],
  [() => c.setConfig('xml_dir', '/x'), 'set_config', { key: 'xml_dir', value: '/x' }],
  [() => c.getAllConfig(), 'get_all_config', {}],
  [() => c.getAppInfo(), 'get_app_info', {}],
  [() => c.respaldarDb('/r.db'), 'respaldar_db', { destino: '/r.db' }],
  [() => c.abrirDirectorio('/d'), 'abrir_directorio', { path: '/d' }],
  [() => c.obtenerRutaCfdis('R', '2024', 'Marzo'), 'obtener_ruta_cfdis', { rfc: 'R', anio: '2024', mes: 'Marzo' }],
  [() => c.parsearXml('/a.xml'), 'parsear_xml', { xmlPath: '/a.xml' }],
  [() => c.parsearDirectorio('/d'), 'parsear_directorio', { dirPath: '/d', conOmitidos: true }],
  [() => c.guardarCfdis(cfdis), 'guardar_cfdis', { cfdis }],
  [() => c.reimportarDirectorio('/d'), 'reimportar_directorio', { dirPath: '/d' }],
  [() => c.obtenerCfdis('PEGJ800101XY2'), 'obtener_cfdis', { rfc: 'PEGJ800101XY2' }],
  [() => c.obtenerCfdiDetalle('U-1'), 'obtener_cfdi_detalle', { uuid: 'U-1' }],
  [() => c.obtenerNomina('R', '2024'), 'obtener_nomina', { rfc: 'R', anio: '2024' }],
  [() => c.obtenerAniosDisponibles('R'), 'obtener_anios_disponibles', { rfc: 'R' }],
  [() => c.inspeccionarKey('/k.key'), 'inspeccionar_key', { keyPath: '/k.key' }],
  [
    () => c.guardarSolicitud('S1', 'R', 'recibidos', '2024-01-01', '2024-01-31', '/d'),
    'guardar_solicitud',
    { id: 'S1', rfc: 'R', tipo: 'recibidos', fechaInicio: '2024-01-01', fechaFin: '2024-01-31', destinoDir: '/d' },
  ],
  [
    () => c.actualizarSolicitud('S1', 'Descargando', 3, 1, 120),
    'actualizar_solicitud',
    { id: 'S1', estado: 'Descargando', totalPaquetes: 3, paquetesDescargados: 1, xmlsProcesados: 120 },
  ],
  [() => c.obtenerSolicitudPendiente('R'), 'obtener_solicitud_pendiente', { rfc: 'R' }],
  [() => c.obtenerHistorialSolicitudes('R'), 'obtener_historial_solicitudes', { rfc: 'R' }],
  [() => c.validarFiel('/c', '/k', 'pw'), 'validar_fiel', { cerPath: '/c', keyPath: '/k', password: 'pw' }],
  [() => c.obtenerTokenSat('/c', '/k', 'pw'), 'obtener_token_sat', { cerPath: '/c', keyPath: '/k', password: 'pw' }],
  [
    () => c.solicitarDescarga('T', '/c', '/k', 'pw', params),
    'solicitar_descarga',
    { token: 'T', cerPath: '/c', keyPath: '/k', password: 'pw', params },
  ],
  [
    () => c.verificarSolicitud('T', 'S1', '/c', '/k', 'pw', 'R'),
    'verificar_solicitud',
    { token: 'T', idSolicitud: 'S1', cerPath: '/c', keyPath: '/k', password: 'pw', rfc: 'R' },
  ],
  [
    () => c.descargarPaquete('T', 'P1', '/c', '/k', 'pw', 'R', '/d'),
    'descargar_paquete',
    { token: 'T', idPaquete: 'P1', cerPath: '/c', keyPath: '/k', password: 'pw', rfc: 'R', destinoDir: '/d' },
  ],
  [() => c.probarConexionSat(), 'probar_conexion_sat', {}],
  [() => c.obtenerReporteIva('R', '2024'), 'obtener_reporte_iva', { rfc: 'R', anio: '2024' }],
  [() => c.obtenerConceptosDetalle('R', ''), 'obtener_conceptos_detalle', { rfc: 'R', anio: '' }],
  [() => c.obtenerImpuestosDetalle('R', ''), 'obtener_impuestos_detalle', { rfc: 'R', anio: '' }],
  [() => c.obtenerNominaDesglosada('R', '2024'), 'obtener_nomina_desglosada', { rfc: 'R', anio: '2024' }],
  [
    () => c.guardarLibro('/l.xlsx', [hojaDeColumnas('H', [2.5], [['N', 8, (x: number) => x, 'moneda'], ['T', undefined, () => null]])]),
    'guardar_libro',
    { ruta: '/l.xlsx', hojas: [{ nombre: 'H', columnas: [{ titulo: 'N', ancho: 8, moneda: true }, { titulo: 'T', ancho: null }], filas: [[2.5, null]] }] },
  ],
  [() => c.exportarLibro('ieps', 'R', '', '/i.xlsx'), 'exportar_libro', { tipo: 'ieps', rfc: 'R', anio: '', ruta: '/i.xlsx' }],
  [() => c.comprobarExportacion('ieps', 'R', ''), 'comprobar_exportacion', { tipo: 'ieps', rfc: 'R', anio: '' }],
  [
    () => c.obtenerCanceladas('R', '2024-01-01', ''),
    'obtener_canceladas',
    { rfc: 'R', fechaInicio: '2024-01-01', fechaFin: '', conTipoCambio: true, forma: 'columnas' },
  ],
  [() => c.obtenerConciliacionPpd('R', '2024'), 'obtener_conciliacion_ppd', { rfc: 'R', anio: '2024', conTipoCambio: true }],
  [() => c.obtenerDiot('R', '2024-05'), 'obtener_diot', { rfc: 'R', periodo: '2024-05' }],
  [() => c.generarTxtDiot(lineas), 'generar_txt_diot', { lineas }],
  [() => c.verificarRfcs(['A', 'B']), 'verificar_rfcs', { rfcs: ['A', 'B'] }],
  [() => c.importarListaNegra('69-B', '/l.csv'), 'importar_lista_negra', { tipo: '69-B', csvPath: '/l.csv' }],
  [() => c.obtenerStatsListas(), 'obtener_stats_listas', {}],
  [() => c.obtenerAlertasCfdis('R'), 'obtener_alertas_cfdis', { rfc: 'R', conMoneda: true }],
  [() => c.descargarListaSat('69-B'), 'descargar_lista_sat', { tipo: '69-B' }],
]

it('covers every one of the 42 commands once', () => {
  expect(TABLA).toHaveLength(42)
  expect(new Set(TABLA.map(([, nombre]) => nombre)).size).toBe(42)
  expect(Object.keys(c)).toHaveLength(42)
})

it.each(TABLA)('%#: sends %s with its keys in reading order', async (llamada, nombre, args) => {
  await expect(llamada()).resolves.toBe('respuesta')
  expect(llamar).toHaveBeenCalledTimes(1)
  const [cmd, enviados] = llamar.mock.calls[0]
  expect(cmd).toBe(nombre)
  expect(enviados).toEqual(args)
  expect(Object.keys(enviados!)).toEqual(Object.keys(args))
})

it('passes a command failure on unchanged', async () => {
  llamar.mockRejectedValue('CFDI no encontrado: U-9')
  await expect(c.obtenerCfdiDetalle('U-9')).rejects.toBe('CFDI no encontrado: U-9')
})
