import type { SolicitudDescarga } from '../../api/tipos'
import { conGrupos } from '../comun/calculos'

/**
 * When a request was made. The database writes its timestamps in UTC ("2025-06-14 20:05:00"), so
 * the text is read as UTC and shown in the user's local time.
 */
export function momentoSolicitud(creada: string): string {
  const fecha = new Date(`${creada.replace(' ', 'T')}Z`)
  if (Number.isNaN(fecha.getTime())) return creada
  return fecha.toLocaleString('es-MX', { month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit' })
}

const COLOR_ESTADO: Record<string, string> = {
  Terminada: 'bg-green-900/40 text-green-300',
  Error: 'bg-red-900/40 text-red-300',
}

/**
 * One earlier request. The row of the request the screen offers for resumption carries
 * "Reanudar" as the banner does, so a run that just failed can be taken up again from here too.
 */
export function FilaHistorial({
  solicitud: s,
  onReintentar,
  reintentoPosible,
  onReanudar,
}: {
  solicitud: SolicitudDescarga
  onReintentar(s: SolicitudDescarga): void
  reintentoPosible: boolean
  /** Given only for the request offered for resumption. */
  onReanudar?: () => void
}) {
  const tipo = s.tipo ? s.tipo[0].toUpperCase() + s.tipo.slice(1) : s.tipo
  return (
    <div data-prueba="fila-historial" className="flex items-center gap-3 py-2 text-xs">
      <span className={`rounded px-2 py-0.5 font-medium ${COLOR_ESTADO[s.estado] ?? 'bg-amber-900/40 text-amber-300'}`}>{s.estado}</span>
      <div className="min-w-0 flex-1">
        <div className="flex gap-2 text-slate-300">
          <span className="font-medium">{tipo}</span>
          <span className="text-slate-500">{momentoSolicitud(s.created_at)}</span>
        </div>
        <div className="font-mono text-slate-400">
          {s.tipo === 'folio' ? `UUID: ${s.fecha_inicio}` : `${s.fecha_inicio.slice(0, 10)} → ${s.fecha_fin.slice(0, 10)}`}
        </div>
        {s.estado === 'Terminada' && s.xmls_procesados > 0 && (
          <div className="text-slate-500">
            {conGrupos(s.xmls_procesados)} XMLs · {conGrupos(s.paquetes_descargados)}/{conGrupos(s.total_paquetes)} paquetes
          </div>
        )}
      </div>
      {onReanudar ? (
        <button
          type="button"
          onClick={onReanudar}
          disabled={!reintentoPosible}
          className="rounded-md bg-amber-700 px-2 py-1 font-medium text-white hover:bg-amber-800 disabled:opacity-40"
        >
          Reanudar
        </button>
      ) : s.estado === 'Error' ? (
        <button
          type="button"
          onClick={() => onReintentar(s)}
          disabled={!reintentoPosible}
          className="rounded-md border border-slate-600 px-2 py-1 text-slate-200 hover:bg-slate-700 disabled:opacity-40"
        >
          Reintentar
        </button>
      ) : s.estado !== 'Terminada' ? (
        <span className="italic text-slate-500">pendiente</span>
      ) : null}
    </div>
  )
}
