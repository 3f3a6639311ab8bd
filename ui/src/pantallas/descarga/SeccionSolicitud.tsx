// Section 2: the request form and its start button.
import { ChevronDown, ChevronRight } from 'lucide-react'
import { SelectorFecha } from '../../componentes/SelectorFecha'
import { CLASE_CAMPO } from '../comun/piezas'
import { Seccion } from './SeccionFiel'
import type { Descarga } from './useDescarga'

const CLASE_SELECTOR_FECHA_ERROR =
  'rounded-md border border-red-500 bg-slate-800 px-1.5 py-1.5 text-sm text-slate-100 outline-none focus:border-red-400'

const CLASE_LINEA = { error: 'text-red-400', aviso: 'text-amber-400', nota: 'text-slate-400' } as const

function Campo({ etiqueta, children }: { etiqueta: string; children: React.ReactNode }) {
  return (
    <label className="flex flex-col gap-1 text-xs text-slate-400">
      {etiqueta}
      {children}
    </label>
  )
}

export function SeccionSolicitud({ x }: { x: Descarga }) {
  const { e, d, enviar } = x
  const f = e.formulario
  const poner = (cambios: Partial<typeof f>) => enviar({ tipo: 'campo', cambios })
  const claseFecha = d.errorFechas ? CLASE_SELECTOR_FECHA_ERROR : undefined
  return (
    <Seccion resaltada={e.paso === 'solicitud'} prueba="seccion-solicitud">
      <h2 className="mb-4 font-semibold text-slate-100">2. Parámetros de descarga</h2>
      <div className="grid grid-cols-2 gap-4">
        <div className="flex flex-col gap-1 text-xs text-slate-400">
          Fecha inicio
          <SelectorFecha value={f.fechaInicio} onChange={(fechaInicio) => poner({ fechaInicio })} className={claseFecha} />
        </div>
        <div className="flex flex-col gap-1 text-xs text-slate-400">
          Fecha fin
          <SelectorFecha value={f.fechaFin} onChange={(fechaFin) => poner({ fechaFin })} className={claseFecha} />
        </div>
      </div>
      {d.linea && (
        <p data-prueba="linea-fechas" className={`mt-2 text-xs ${CLASE_LINEA[d.linea.clase]}`}>
          {d.linea.texto}
        </p>
      )}
      <div className="mt-4 grid grid-cols-2 gap-4">
        <Campo etiqueta="Tipo">
          <select
            aria-label="Tipo"
            className={CLASE_CAMPO}
            value={f.direccion}
            onChange={(ev) => poner({ direccion: ev.target.value as 'recibidas' | 'emitidas' })}
          >
            <option value="recibidas">Recibidas</option>
            <option value="emitidas">Emitidas</option>
          </select>
        </Campo>
        <Campo etiqueta="Tipo comprobante (opcional)">
          <select
            aria-label="Tipo comprobante (opcional)"
            className={CLASE_CAMPO}
            value={f.tipoComprobante}
            onChange={(ev) => poner({ tipoComprobante: ev.target.value })}
          >
            <option value="">Todos</option>
            <option value="I">Ingreso</option>
            <option value="E">Egreso</option>
            <option value="T">Traslado</option>
            <option value="N">Nómina</option>
            <option value="P">Pago</option>
          </select>
        </Campo>
      </div>
      <button
        type="button"
        onClick={() => enviar({ tipo: 'poner', cambios: { avanzadas: !e.avanzadas } })}
        className="mt-4 flex items-center gap-1 text-xs text-blue-400 hover:text-blue-300"
      >
        {e.avanzadas ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        Opciones avanzadas (UUID específico / filtrar RFC)
      </button>
      {e.avanzadas && (
        <div className="mt-3 space-y-3 rounded-lg border border-slate-700 bg-slate-900/40 p-3">
          <Campo etiqueta="UUID específico (omite rango de fechas)">
            <input
              aria-label="UUID específico (omite rango de fechas)"
              className={`${CLASE_CAMPO} font-mono`}
              placeholder="xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
              value={f.uuid}
              onChange={(ev) => poner({ uuid: ev.target.value })}
            />
          </Campo>
          <Campo etiqueta="Filtrar por RFC Emisor">
            <input
              aria-label="Filtrar por RFC Emisor"
              className={`${CLASE_CAMPO} font-mono`}
              placeholder="RFC del emisor (opcional)"
              value={f.rfcEmisor}
              onChange={(ev) => poner({ rfcEmisor: ev.target.value.toUpperCase() })}
            />
          </Campo>
          <Campo etiqueta="Filtrar por RFC(s) Receptor (separados por coma o línea)">
            <textarea
              aria-label="Filtrar por RFC(s) Receptor (separados por coma o línea)"
              rows={3}
              className={`${CLASE_CAMPO} font-mono`}
              placeholder="RFC1, RFC2, RFC3..."
              value={f.rfcReceptores}
              onChange={(ev) => poner({ rfcReceptores: ev.target.value.toUpperCase() })}
            />
          </Campo>
        </div>
      )}
      <p className="mt-4 text-xs text-slate-500">Los XMLs se guardan automáticamente organizados por RFC / año / mes.</p>
      {e.paso === 'solicitud' && (
        <div className="mt-4 flex items-center gap-3">
          <button
            type="button"
            onClick={x.iniciar}
            disabled={!d.listo}
            className="rounded-md bg-blue-700 px-4 py-2 text-sm font-medium text-white hover:bg-blue-800 disabled:cursor-not-allowed disabled:opacity-40"
          >
            Iniciar descarga
          </button>
          {!d.listo && d.falta && <span className="text-xs text-slate-500">{d.falta}</span>}
        </div>
      )}
    </Seccion>
  )
}
