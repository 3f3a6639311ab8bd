import { ALTO_FILA_DOBLE, TablaLarga } from '../comun/filasVirtuales'
import { useEffect, useState } from 'react'
import { Download, FileUp, Loader2, ShieldAlert, ShieldCheck, TriangleAlert } from 'lucide-react'
import { descargarListaSat, importarListaNegra, obtenerAlertasCfdis, obtenerStatsListas } from '../../api/comandos'
import type { AlertaCfdiConMoneda, StatsLista } from '../../api/tipos'
import { elegirArchivo } from '../../lib/dialogos'
import { textoDeFalla } from '../../lib/errores'
import { formatoFecha, formatoMoneda } from '../../lib/formato'
import { conGrupos, sinEleccion, sumar } from '../comun/calculos'
import { useCargaVigente, useRfcPantalla } from '../comun/ganchos'
import {
  BotonActualizar,
  CajaError,
  CajaExito,
  CampoRfc,
  CeldasEmisorReceptor,
  CLASE_CELDA,
  claseFila,
  Encabezado,
  Pestanas,
} from '../comun/piezas'

/** The tax authority's open-data host the lists come from. */
export const HOST_DATOS_ABIERTOS_SAT = 'omawww.sat.gob.mx'

type Color = 'red' | 'yellow' | 'orange'

export const LISTAS: { tipo: string; titulo: string; descripcion: string; color: Color }[] = [
  {
    tipo: '69-B',
    titulo: 'Lista 69-B (Completa)',
    descripcion: 'Histórico completo: Definitivos, Presuntos y Desvirtuados (art. 69-B CFF). Archivo más grande ~20 MB.',
    color: 'red',
  },
  {
    tipo: '69-Firmes',
    titulo: 'Lista 69 — Firmes',
    descripcion: 'Contribuyentes con créditos fiscales con resolución firme (art. 69 CFF)',
    color: 'yellow',
  },
  {
    tipo: '69-Exigibles',
    titulo: 'Lista 69 — Exigibles',
    descripcion: 'Contribuyentes con créditos fiscales exigibles no pagados (art. 69 CFF)',
    color: 'yellow',
  },
  {
    tipo: '69-NoLocalizados',
    titulo: 'Lista 69 — No Localizados',
    descripcion: 'Contribuyentes cuyo domicilio fiscal no pudo ser localizado por el SAT',
    color: 'orange',
  },
]

const ICONO: Record<Color, string> = { red: 'text-red-400', yellow: 'text-yellow-400', orange: 'text-orange-400' }
const BORDE: Record<Color, string> = { red: 'border-red-700', yellow: 'border-yellow-700', orange: 'border-orange-700' }

/**
 * How serious an alert looks. The alert text names the lists, so the words that grade it come from
 * the situation on the list as well: a final 69-B listing (or an EFOS) is red, a presumed one orange.
 */
export function gradoAlerta(alerta: string, situacion: string): Color {
  const t = `${alerta} ${situacion}`
  if (/definitivo|efos/i.test(t)) return 'red'
  if (/presunto/i.test(t)) return 'orange'
  return 'yellow'
}

const INSIGNIA: Record<Color, string> = {
  red: 'bg-red-900/40 text-red-300 border-red-800/60',
  orange: 'bg-orange-900/40 text-orange-300 border-orange-800/60',
  yellow: 'bg-yellow-900/40 text-yellow-300 border-yellow-800/60',
}

function CeldaAlerta({ alerta, situacion }: { alerta: string; situacion: string }) {
  if (!alerta) return <span className="text-slate-500">—</span>
  return (
    <div>
      <span data-grado={gradoAlerta(alerta, situacion)} className={`inline-block rounded border px-2 py-0.5 text-xs ${INSIGNIA[gradoAlerta(alerta, situacion)]}`}>
        {alerta}
      </span>
      {situacion && <div className="mt-0.5 text-xs text-slate-500">{situacion}</div>}
    </div>
  )
}

export function PaginaListas() {
  const rfcPantalla = useRfcPantalla()
  // Chosen once when the screen opens; the sidebar does not change what is being checked here.
  const [rfc, setRfc] = useState(rfcPantalla)
  const [pestana, setPestana] = useState<'alertas' | 'listas'>('alertas')
  const [stats, setStats] = useState<StatsLista[]>([])
  const [alertas, setAlertas] = useState<AlertaCfdiConMoneda[]>([])
  const [cargandoAlertas, setCargandoAlertas] = useState(false)
  const [importando, setImportando] = useState<string | null>(null)
  const [descargando, setDescargando] = useState<string | null>(null)
  const [error, setError] = useState('')
  const [exito, setExito] = useState('')
  const vigente = useCargaVigente()

  const cargarStats = () => void obtenerStatsListas().then(setStats, () => {})
  const cargarAlertas = (r: string) => {
    if (!r) return
    setCargandoAlertas(true)
    setError('')
    vigente(obtenerAlertasCfdis(r), (res) => {
      if (res.ok) setAlertas(res.valor)
      else setError(textoDeFalla(res.falla, 'Error al verificar'))
      setCargandoAlertas(false)
    })
  }

  useEffect(cargarStats, [])
  useEffect(() => cargarAlertas(rfc), [rfc])

  const totalListas = sumar(stats, (s) => s.total)
  const ocupado = importando !== null || descargando !== null

  const descargar = async (tipo: string) => {
    setDescargando(tipo)
    setError('')
    setExito('')
    try {
      const n = await descargarListaSat(tipo)
      setExito(`${tipo}: ${conGrupos(n)} registros descargados del SAT`)
      cargarStats()
      cargarAlertas(rfc)
    } catch (falla) {
      setError(textoDeFalla(falla, 'Error al descargar'))
    } finally {
      setDescargando(null)
    }
  }

  const importar = async (tipo: string) => {
    const ruta = await sinEleccion(elegirArchivo(`Importar ${tipo}`, [{ name: 'Archivos CSV / TXT', extensions: ['csv', 'txt'] }]))
    if (!ruta) return
    setImportando(tipo)
    setError('')
    setExito('')
    try {
      const n = await importarListaNegra(tipo, ruta)
      setExito(`${tipo}: ${conGrupos(n)} registros importados`)
      cargarStats()
      cargarAlertas(rfc)
    } catch (falla) {
      setError(textoDeFalla(falla, 'Error al importar'))
    } finally {
      setImportando(null)
    }
  }

  return (
    <div className="p-6">
      <Encabezado titulo="Listas Negras SAT" subtitulo="Verifica emisores y receptores contra las listas del SAT">
        <BotonActualizar
          cargando={cargandoAlertas}
          onClick={() => {
            cargarStats()
            cargarAlertas(rfc)
          }}
        />
      </Encabezado>
      <CajaError texto={error} />
      {!error && <CajaExito texto={exito} />}

      <Pestanas
        opciones={[
          ['alertas', `Alertas en mis CFDIs${alertas.length ? ` (${conGrupos(alertas.length)})` : ''}`],
          ['listas', 'Gestionar listas'],
        ]}
        actual={pestana}
        onElegir={setPestana}
      />

      {pestana === 'alertas' ? (
        <div>
          <div className="mb-4">
            <CampoRfc etiqueta="RFC a verificar" valor={rfc} onChange={setRfc} />
          </div>
          {totalListas === 0 && (
            <div data-prueba="sin-listas" className="mb-4 flex items-center gap-2 rounded-lg border border-amber-700 bg-amber-900/30 px-4 py-3 text-sm text-amber-300">
              <TriangleAlert size={16} className="shrink-0" />
              <span>
                No hay listas cargadas. Ve a "Gestionar listas" e importa los CSV del SAT.
              </span>
            </div>
          )}
          {cargandoAlertas ? (
            <p className="py-12 text-center text-sm text-slate-500">Verificando…</p>
          ) : alertas.length === 0 ? (
            <div data-prueba="sin-alertas" className="py-12 text-center">
              <ShieldCheck size={36} className="mx-auto text-green-400" />
              <p className="mt-2 font-medium text-slate-200">Sin alertas detectadas</p>
              <p className="mt-1 text-xs text-slate-500">
                {totalListas > 0
                  ? 'Ningún emisor ni receptor de tus CFDIs aparece en las listas negras del SAT.'
                  : 'Importa las listas del SAT primero para poder verificar.'}
              </p>
            </div>
          ) : (
            <TablaLarga
              prueba="tabla-alertas"
              cabeceras={['Fecha', 'Tipo', 'Emisor', 'Receptor', 'Total', 'Alerta emisor', 'Alerta receptor']}
              cuenta={alertas.length}
              alto={ALTO_FILA_DOBLE}
              fila={(i, estilo) => {
                const a = alertas[i]
                return (
                  <tr key={`${a.uuid}-${i}`} style={estilo} className={claseFila(i)}>
                    <td className={CLASE_CELDA}>{formatoFecha(a.fecha)}</td>
                    <td className={CLASE_CELDA}>{a.tipo_cfdi}</td>
                    <CeldasEmisorReceptor cfdi={a} ancho={160} />
                    <td className={`${CLASE_CELDA} font-mono`}>{formatoMoneda(a.total, a.moneda)}</td>
                    <td className={CLASE_CELDA}>
                      <CeldaAlerta alerta={a.alerta_emisor} situacion={a.sit_emisor} />
                    </td>
                    <td className={CLASE_CELDA}>
                      <CeldaAlerta alerta={a.alerta_receptor} situacion={a.sit_receptor} />
                    </td>
                  </tr>
                )
              }}
            />
          )}
        </div>
      ) : (
        <div>
          <p className="mb-4 text-sm text-slate-400">
            Usa <b>"Descargar del SAT"</b> para importar automáticamente, o <b>"CSV local"</b> si ya tienes el archivo descargado. Los
            archivos provienen de <span className="font-mono">{HOST_DATOS_ABIERTOS_SAT}</span>.
          </p>
          <div className="grid grid-cols-2 gap-4">
            {LISTAS.map((l) => {
              const s = stats.find((x) => x.tipo === l.tipo)
              return (
                <div
                  key={l.tipo}
                  data-prueba="tarjeta-lista"
                  data-tipo={l.tipo}
                  className={`rounded-xl border bg-slate-800 p-4 ${s ? BORDE[l.color] : 'border-slate-700'}`}
                >
                  <div className="flex items-start gap-2">
                    <ShieldAlert size={18} className={`mt-0.5 shrink-0 ${ICONO[l.color]}`} />
                    <div>
                      <h3 className="font-semibold text-slate-100">{l.titulo}</h3>
                      <p className="mt-0.5 text-xs text-slate-400">{l.descripcion}</p>
                    </div>
                  </div>
                  <div className="mt-3 flex gap-2">
                    <button
                      type="button"
                      disabled={ocupado}
                      onClick={() => void descargar(l.tipo)}
                      className="flex items-center gap-1.5 rounded-md bg-blue-700 px-3 py-1.5 text-xs font-medium text-white hover:bg-blue-800 disabled:opacity-40"
                    >
                      {descargando === l.tipo ? <Loader2 size={12} className="animate-spin" /> : <Download size={12} />}
                      {descargando === l.tipo ? 'Descargando…' : 'Descargar del SAT'}
                    </button>
                    <button
                      type="button"
                      disabled={ocupado}
                      onClick={() => void importar(l.tipo)}
                      className="flex items-center gap-1.5 rounded-md border border-slate-600 px-3 py-1.5 text-xs text-slate-200 hover:bg-slate-700 disabled:opacity-40"
                    >
                      <FileUp size={12} className={importando === l.tipo ? 'animate-pulse' : ''} />
                      {importando === l.tipo ? 'Importando…' : 'CSV local'}
                    </button>
                  </div>
                  <p data-prueba="estado-lista" className="mt-3 text-xs text-slate-500">
                    {s ? `${conGrupos(s.total)} RFCs · Actualizado ${s.fecha_actualizacion.slice(0, 10)}` : 'Sin datos cargados'}
                  </p>
                </div>
              )
            })}
          </div>
        </div>
      )}
    </div>
  )
}
