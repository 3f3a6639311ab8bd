// Section 4: the taxpayer's earlier requests, behind a toggle.
import { ChevronDown, ChevronRight, History, RefreshCw } from 'lucide-react'
import { conGrupos } from '../comun/calculos'
import { FilaHistorial } from './FilaHistorial'
import type { Descarga } from './useDescarga'

export function SeccionHistorial({ x }: { x: Descarga }) {
  const { e } = x
  return (
    <section className="mb-4 rounded-xl border border-slate-700 bg-slate-800">
      <button
        type="button"
        onClick={x.alternarHistorial}
        className="flex w-full items-center gap-2 px-5 py-3 text-left text-sm font-semibold text-slate-200"
      >
        {e.historialAbierto ? <ChevronDown size={16} /> : <ChevronRight size={16} />}
        <History size={16} className="text-slate-400" />
        Historial de solicitudes
        {e.historial.length > 0 && (
          <span data-prueba="cuenta-historial" className="rounded-full bg-slate-700 px-2 text-xs font-normal text-slate-300">
            {conGrupos(e.historial.length)}
          </span>
        )}
      </button>
      {e.historialAbierto && (
        <div data-prueba="historial" className="border-t border-slate-700 px-5 py-3">
          <div className="mb-2 flex items-center justify-between text-xs text-slate-500">
            <span>
              Últimas {conGrupos(e.historial.length)} solicitudes para {x.rfc}
            </span>
            <button
              type="button"
              onClick={x.cargarHistorial}
              disabled={e.cargandoHistorial}
              className="flex items-center gap-1 text-blue-400 hover:text-blue-300 disabled:opacity-50"
            >
              <RefreshCw size={12} className={e.cargandoHistorial ? 'animate-spin' : ''} />
              Actualizar
            </button>
          </div>
          {e.historial.length === 0 ? (
            <p className="py-3 text-center text-xs italic text-slate-500">Sin solicitudes registradas.</p>
          ) : (
            <div className="divide-y divide-slate-700">
              {e.historial.map((s) => (
                <FilaHistorial
                  key={s.id}
                  solicitud={s}
                  onReintentar={x.reintentar}
                  reintentoPosible={e.paso !== 'descargando'}
                  onReanudar={e.pendiente?.id === s.id ? x.reanudar : undefined}
                />
              ))}
            </div>
          )}
        </div>
      )}
    </section>
  )
}
