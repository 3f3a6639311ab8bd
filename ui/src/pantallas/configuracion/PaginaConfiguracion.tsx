import { useEffect, useRef, useState, type ReactNode } from 'react'
import { Eye, EyeOff, Loader2, RefreshCw, Save } from 'lucide-react'
import {
  getAppInfo,
  getConfig,
  probarConexionSat,
  respaldarDb,
  setConfig,
  validarFiel,
} from '../../api/comandos'
import { dialogoGuardar } from '../../api/plugins'
import type { AppInfo } from '../../api/tipos'
import { useFielStore } from '../../estado/fielStore'
import { elegirArchivo, elegirCarpeta } from '../../lib/dialogos'
import { textoDeFalla } from '../../lib/errores'
import { formatoFecha } from '../../lib/formato'
import { VERSION_APP } from '../../version'
import { conGrupos, hoyUtc, sinEleccion } from '../comun/calculos'
import { BOTON_SECUNDARIO, CajaError, CajaExito, CampoArchivo, CLASE_CAMPO } from '../comun/piezas'

/** The SAT host the mass download signs in to; what a firewall would have to let through. */
export const HOST_AUTENTICACION_SAT = 'cfdidescargamasivasolicitud.clouda.sat.gob.mx'

function Tarjeta({ titulo, children }: { titulo: string; children: ReactNode }) {
  return (
    <section className="rounded-xl border border-slate-700 bg-slate-800 p-5">
      <h2 className="mb-4 font-semibold text-slate-100">{titulo}</h2>
      {children}
    </section>
  )
}

/** The success box while there is no error, else the error box; brought into view when they change. */
function Mensajes({ exito, error }: { exito: string; error: string }) {
  const caja = useRef<HTMLDivElement>(null)
  useEffect(() => {
    if (exito || error) caja.current?.scrollIntoView?.({ block: 'nearest', behavior: 'smooth' })
  }, [exito, error])
  return (
    <div ref={caja}>
      {!error && <CajaExito texto={exito} />}
      <CajaError texto={error} />
    </div>
  )
}

function Fila({ etiqueta, children }: { etiqueta: string; children: ReactNode }) {
  return (
    <div className="flex justify-between gap-4 py-1 text-sm">
      <span className="shrink-0 text-slate-500">{etiqueta}</span>
      <span className="min-w-0 text-right text-slate-200">{children}</span>
    </div>
  )
}

/** The buttons whose messages the screen shows: "Guardar cambios" and "Respaldar BD". */
type Origen = 'guardar' | 'respaldar'

export function PaginaConfiguracion() {
  const fielInfo = useFielStore((s) => s.fielInfo)
  const cerPath = useFielStore((s) => s.cerPath)
  const keyPath = useFielStore((s) => s.keyPath)
  const setFiel = useFielStore((s) => s.setFiel)
  const setRfcActivo = useFielStore((s) => s.setRfcActivo)

  const [xmlDir, setXmlDir] = useState('')
  // The RFC field starts from rfcActivo as it was when the screen opened and then is the user's.
  const [rfcDefault, setRfcDefault] = useState(() => useFielStore.getState().rfcActivo)
  const [tipoTercero, setTipoTercero] = useState('04')
  const [tipoOperacion, setTipoOperacion] = useState('03')
  const [info, setInfo] = useState<AppInfo | null>(null)
  const [cargandoInfo, setCargandoInfo] = useState(false)
  const [guardando, setGuardando] = useState(false)
  const [exito, setExito] = useState('')
  const [error, setError] = useState('')
  // The screen's messages show beside the button that caused them: saving at the top, the
  // backup in the database card at the bottom. Each message keeps its own place, since a backup
  // clears only the error and leaves the success of an earlier save where it stands.
  const [origenExito, setOrigenExito] = useState<Origen>('guardar')
  const [origenError, setOrigenError] = useState<Origen>('guardar')
  const [probando, setProbando] = useState(false)
  const [prueba, setPrueba] = useState<{ ok: boolean; texto: string } | null>(null)
  const [nuevoCer, setNuevoCer] = useState('')
  const [nuevoKey, setNuevoKey] = useState('')
  const [clave, setClave] = useState('')
  const [verClave, setVerClave] = useState(false)
  const [reemplazando, setReemplazando] = useState(false)
  const [errorReemplazo, setErrorReemplazo] = useState('')
  const [reemplazado, setReemplazado] = useState(false)

  const cargarInfo = () => {
    setCargandoInfo(true)
    getAppInfo()
      .then(setInfo, () => {})
      .finally(() => setCargandoInfo(false))
  }

  useEffect(() => {
    let vigente = true
    Promise.all([
      getConfig('xml_dir'),
      getConfig('rfc_default'),
      getConfig('diot_tipo_tercero'),
      getConfig('diot_tipo_operacion'),
    ]).then(
      ([dir, rfc, tercero, operacion]) => {
        if (!vigente) return
        if (dir) setXmlDir(dir)
        if (rfc) setRfcDefault(rfc)
        if (tercero) setTipoTercero(tercero)
        if (operacion) setTipoOperacion(operacion)
      },
      () => {},
    )
    cargarInfo()
    return () => {
      vigente = false
    }
  }, [])

  const guardar = async () => {
    setGuardando(true)
    setOrigenExito('guardar')
    setOrigenError('guardar')
    setExito('')
    setError('')
    try {
      await Promise.all([
        setConfig('xml_dir', xmlDir),
        setConfig('rfc_default', rfcDefault),
        setConfig('diot_tipo_tercero', tipoTercero),
        setConfig('diot_tipo_operacion', tipoOperacion),
      ])
      setRfcActivo(rfcDefault)
      setExito('Configuración guardada correctamente.')
    } catch (falla) {
      setError(textoDeFalla(falla, 'Error al guardar'))
    } finally {
      setGuardando(false)
    }
  }

  const respaldar = async () => {
    setError('')
    const fallaRespaldo = (falla: unknown) => {
      setOrigenError('respaldar')
      setError(textoDeFalla(falla, 'Error al respaldar'))
    }
    const destino = await dialogoGuardar({
      title: 'Guardar respaldo',
      filters: [{ name: 'SQLite', extensions: ['db'] }],
      defaultPath: `corvan_respaldo_${hoyUtc()}.db`,
    }).catch((falla) => {
      fallaRespaldo(falla)
      return null
    })
    if (!destino) return
    try {
      await respaldarDb(destino)
      setOrigenExito('respaldar')
      setExito('Respaldo guardado correctamente.')
    } catch (falla) {
      fallaRespaldo(falla)
    }
  }

  const probar = async () => {
    setProbando(true)
    setPrueba(null)
    try {
      setPrueba({ ok: true, texto: await probarConexionSat() })
    } catch (falla) {
      setPrueba({ ok: false, texto: textoDeFalla(falla, 'Error desconocido') })
    } finally {
      setProbando(false)
    }
  }

  const reemplazar = async () => {
    if (!nuevoCer || !nuevoKey || !clave || !fielInfo) return
    setReemplazando(true)
    setErrorReemplazo('')
    setReemplazado(false)
    try {
      const nueva = await validarFiel(nuevoCer, nuevoKey, clave)
      const activa = useFielStore.getState().fielInfo
      if (nueva.rfc !== activa?.rfc) {
        setErrorReemplazo(
          `El certificado pertenece a ${nueva.rfc}, pero la FIEL activa es ${activa?.rfc ?? ''}. Verifica los archivos.`,
        )
        return
      }
      setFiel(nueva, nuevoCer, nuevoKey)
      setClave('')
      setReemplazado(true)
    } catch (falla) {
      setErrorReemplazo(textoDeFalla(falla, 'Error al validar los certificados'))
    } finally {
      setReemplazando(false)
    }
  }

  return (
    <div className="max-w-5xl p-6">
      <div className="mb-5 flex items-start justify-between">
        <div>
          <h1 className="text-2xl font-bold text-slate-100">Configuración</h1>
          <p className="mt-0.5 text-sm text-slate-500">Preferencias y ajustes de la aplicación</p>
        </div>
        <button
          type="button"
          onClick={() => void guardar()}
          disabled={guardando}
          className="flex items-center gap-2 rounded-md bg-blue-700 px-4 py-2 text-sm font-medium text-white hover:bg-blue-800 disabled:opacity-60"
        >
          {guardando ? <Loader2 size={14} className="animate-spin" /> : <Save size={14} />}
          Guardar cambios
        </button>
      </div>
      <Mensajes exito={origenExito === 'guardar' ? exito : ''} error={origenError === 'guardar' ? error : ''} />

      <div className="grid gap-4 lg:grid-cols-2">
        <Tarjeta titulo="E.firma (FIEL) activa">
          {fielInfo ? (
            <div data-prueba="fiel-activa">
              <Fila etiqueta="RFC">
                <span className="font-mono">{fielInfo.rfc}</span>
              </Fila>
              <Fila etiqueta="Nombre">
                <span className="block truncate" title={fielInfo.nombre}>
                  {fielInfo.nombre}
                </span>
              </Fila>
              <Fila etiqueta="Tipo">{fielInfo.tipo}</Fila>
              <Fila etiqueta="Vigente">
                {fielInfo.vigente ? <span className="text-green-400">✓ Sí</span> : <span className="text-red-400">✗ Vencida</span>}
              </Fila>
              <Fila etiqueta="Vencimiento">{formatoFecha(fielInfo.fecha_vencimiento)}</Fila>
              <hr className="my-2 border-slate-700" />
              <p className="truncate font-mono text-xs text-slate-500" title={cerPath}>
                CER: {cerPath || '—'}
              </p>
              <p className="truncate font-mono text-xs text-slate-500" title={keyPath}>
                KEY: {keyPath || '—'}
              </p>
            </div>
          ) : (
            <p className="text-sm text-slate-400">
              No hay FIEL cargada. Ve a <b>Descarga Masiva</b> para cargarla.
            </p>
          )}
        </Tarjeta>

        {fielInfo && (
          <Tarjeta titulo="Reemplazar certificados">
            <p className="mb-3 text-xs text-slate-400">
              Actualiza los archivos .cer y .key de {fielInfo.rfc} sin perder sus datos ni descargas.
            </p>
            <div className="space-y-3">
              <CampoArchivo
                etiqueta="Nuevo certificado (.cer)"
                boton="Elegir"
                placeholder="Sin seleccionar…"
                valor={nuevoCer}
                onElegir={async () => {
                  const r = await sinEleccion(elegirArchivo('Seleccionar nuevo certificado (.cer)', [{ name: 'Certificado', extensions: ['cer'] }]))
                  if (r) setNuevoCer(r)
                }}
              />
              <CampoArchivo
                etiqueta="Nueva llave privada (.key)"
                boton="Elegir"
                placeholder="Sin seleccionar…"
                valor={nuevoKey}
                onElegir={async () => {
                  const r = await sinEleccion(elegirArchivo('Seleccionar nueva llave privada (.key)', [{ name: 'Llave privada', extensions: ['key'] }]))
                  if (r) setNuevoKey(r)
                }}
              />
              <label className="flex flex-col gap-1 text-xs text-slate-400">
                Contraseña de la llave privada
                <div className="flex gap-2">
                  <input
                    type={verClave ? 'text' : 'password'}
                    aria-label="Contraseña de la llave privada"
                    placeholder="Contraseña del .key"
                    className={`${CLASE_CAMPO} flex-1`}
                    value={clave}
                    onChange={(e) => setClave(e.target.value)}
                  />
                  <button
                    type="button"
                    title={verClave ? 'Ocultar' : 'Mostrar'}
                    onClick={() => setVerClave((v) => !v)}
                    className="rounded-md border border-slate-600 px-2 text-slate-400 hover:text-slate-200"
                  >
                    {verClave ? <EyeOff size={14} /> : <Eye size={14} />}
                  </button>
                </div>
              </label>
              <CajaError texto={errorReemplazo} />
              {reemplazado && <p className="text-sm text-green-400">Certificados actualizados correctamente.</p>}
              <button
                type="button"
                onClick={() => void reemplazar()}
                disabled={!nuevoCer || !nuevoKey || !clave || reemplazando}
                className="flex items-center gap-2 rounded-md bg-blue-700 px-4 py-2 text-sm font-medium text-white hover:bg-blue-800 disabled:opacity-40"
              >
                {reemplazando && <Loader2 size={14} className="animate-spin" />}
                {reemplazando ? 'Validando…' : 'Validar y reemplazar'}
              </button>
            </div>
          </Tarjeta>
        )}

        <Tarjeta titulo="RFC activo">
          <label className="flex flex-col gap-1 text-xs text-slate-400">
            RFC a usar en reportes, nómina y DIOT
            <input
              aria-label="RFC a usar en reportes, nómina y DIOT"
              className={`${CLASE_CAMPO} font-mono`}
              placeholder="Ej. XAXX010101000"
              value={rfcDefault}
              onChange={(e) => setRfcDefault(e.target.value.toUpperCase())}
            />
          </label>
          <p className="mt-2 text-xs text-slate-500">Este RFC se pre-carga automáticamente en todos los módulos al abrir la app.</p>
          {fielInfo?.rfc_representante && (
            <p className="mt-2 text-xs text-amber-400">
              Tu FIEL tiene RFC de representante: <b>{fielInfo.rfc_representante}</b>
            </p>
          )}
        </Tarjeta>

        <Tarjeta titulo="Directorio de XMLs">
          <CampoArchivo
            etiqueta="Carpeta por defecto para importar XMLs"
            boton="Elegir"
            placeholder="Selecciona una carpeta…"
            valor={xmlDir}
            onChange={setXmlDir}
            onElegir={async () => {
              const r = await sinEleccion(elegirCarpeta('Carpeta de XMLs'))
              if (r) setXmlDir(r)
            }}
          />
          <p className="mt-2 text-xs text-slate-500">
            Al hacer clic en "Importar XMLs" en Facturas, esta carpeta se abrirá por defecto.
          </p>
        </Tarjeta>

        <Tarjeta titulo="Preferencias DIOT">
          <div className="grid gap-3">
            <label className="flex flex-col gap-1 text-xs text-slate-400">
              Tipo de tercero por defecto
              <select aria-label="Tipo de tercero por defecto" className={CLASE_CAMPO} value={tipoTercero} onChange={(e) => setTipoTercero(e.target.value)}>
                <option value="04">04 — Nacional</option>
                <option value="15">15 — Global / Sin RFC</option>
              </select>
            </label>
            <label className="flex flex-col gap-1 text-xs text-slate-400">
              Tipo de operación por defecto
              <select
                aria-label="Tipo de operación por defecto"
                className={CLASE_CAMPO}
                value={tipoOperacion}
                onChange={(e) => setTipoOperacion(e.target.value)}
              >
                <option value="03">03 — Prestación de servicios</option>
                <option value="06">06 — Arrendamiento de bienes</option>
                <option value="85">85 — Otros</option>
              </select>
            </label>
          </div>
        </Tarjeta>

        <Tarjeta titulo="Base de datos">
          <div data-prueba="base-datos">
            {cargandoInfo ? (
              <p className="text-sm text-slate-500">Cargando…</p>
            ) : info ? (
              <>
                <Fila etiqueta="CFDIs almacenados">{conGrupos(info.total_cfdis)}</Fila>
                <Fila etiqueta="CFDIs de nómina">{conGrupos(info.total_nomina)}</Fila>
                <Fila etiqueta="RFCs en listas negras">{conGrupos(info.total_listas)}</Fila>
                <Fila etiqueta="Tamaño BD">{conGrupos(info.db_size_kb)} KB</Fila>
                <hr className="my-2 border-slate-700" />
                <p className="break-all font-mono text-[11px] text-slate-500">{info.db_path}</p>
              </>
            ) : (
              <p className="text-sm text-slate-500">No se pudo cargar la información.</p>
            )}
            <div className="mt-3 flex gap-2">
              <button type="button" className={BOTON_SECUNDARIO} onClick={cargarInfo} disabled={cargandoInfo}>
                <RefreshCw size={14} className={cargandoInfo ? 'animate-spin' : ''} />
                Actualizar
              </button>
              <button type="button" className={BOTON_SECUNDARIO} onClick={() => void respaldar()}>
                Respaldar BD
              </button>
            </div>
            {((origenExito === 'respaldar' && exito) || (origenError === 'respaldar' && error)) && (
              <div className="mt-3">
                <Mensajes exito={origenExito === 'respaldar' ? exito : ''} error={origenError === 'respaldar' ? error : ''} />
              </div>
            )}
          </div>
        </Tarjeta>

        <Tarjeta titulo="Diagnóstico de conexión SAT">
          <p className="mb-3 text-xs text-slate-400">
            Verifica que la app pueda alcanzar los servidores del SAT. Útil si la descarga masiva no funciona en la versión instalada.
          </p>
          <button
            type="button"
            onClick={() => void probar()}
            disabled={probando}
            className="flex items-center gap-2 rounded-md bg-blue-700 px-4 py-2 text-sm font-medium text-white hover:bg-blue-800 disabled:opacity-60"
          >
            {probando && <Loader2 size={14} className="animate-spin" />}
            {probando ? 'Probando…' : 'Probar conexión al SAT'}
          </button>
          {prueba && (
            <div data-prueba="resultado-prueba" className="mt-3">
              <p
                className={`whitespace-pre-wrap break-words rounded-md border px-3 py-2 font-mono text-xs ${
                  prueba.ok ? 'border-green-700 bg-green-900/30 text-green-300' : 'border-red-700 bg-red-900/30 text-red-300'
                }`}
              >
                {prueba.ok ? '✓ ' : '✗ '}
                {prueba.texto}
              </p>
              {!prueba.ok && (
                <div className="mt-2 text-xs text-slate-400">
                  <p>Posibles causas:</p>
                  <ul className="ml-4 list-disc">
                    <li>Un firewall o proxy del equipo bloqueando a Corvan</li>
                    <li>
                      Firewall corporativo bloqueando <span className="font-mono">{HOST_AUTENTICACION_SAT}</span>
                    </li>
                    <li>Sin conexión a internet</li>
                  </ul>
                </div>
              )}
            </div>
          )}
        </Tarjeta>

        <Tarjeta titulo="Acerca de">
          <Fila etiqueta="Aplicación">Corvan - Administrador de CFDIs para el SAT</Fila>
          <Fila etiqueta="Versión">{VERSION_APP}</Fila>
          <Fila etiqueta="Motor">C++ · SQLite · WebKitGTK · React</Fila>
        </Tarjeta>
      </div>
    </div>
  )
}

