// The pending-request banner at the top and the error box at the bottom of the download screen.
import { useEffect, useRef } from 'react'
import { AlertTriangle } from 'lucide-react'
import type { Descarga } from './useDescarga'

export function AvisoPendiente({ x }: { x: Descarga }) {
  const { e } = x
  const p = e.pendiente
  if (!p) return null
  return (
    <div data-prueba="pendiente" className="mb-4 flex items-center gap-3 rounded-xl border border-amber-700 bg-amber-900/30 px-4 py-3 text-amber-200">
      <AlertTriangle size={18} className="shrink-0 text-amber-400" />
      <div className="min-w-0 flex-1">
        <p className="text-sm font-semibold">Descarga anterior incompleta</p>
        <p className="text-xs text-amber-300/80">
          {p.tipo === 'folio' ? `UUID: ${p.fecha_inicio}` : `${p.tipo} · ${p.fecha_inicio.slice(0, 10)} → ${p.fecha_fin.slice(0, 10)}`} · Estado:{' '}
          <span className="font-mono">{p.estado}</span>
        </p>
      </div>
      <button
        type="button"
        onClick={x.reanudar}
        disabled={!e.claveValidada}
        title={e.claveValidada ? undefined : 'Valida tu contraseña primero'}
        className="rounded-md bg-amber-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-amber-800 disabled:opacity-50"
      >
        Reanudar
      </button>
      <button
        type="button"
        onClick={() => x.enviar({ tipo: 'poner', cambios: { pendienteIgnorado: true } })}
        className="rounded-md px-2 py-1.5 text-sm text-amber-300 hover:bg-amber-900/50"
      >
        Ignorar
      </button>
    </div>
  )
}

/**
 * The error box, last on the page: whenever a new error appears it is brought into view, so a
 * failed start is seen even when the history above pushed the box below the window's edge.
 */
export function CajaErrorDescarga({ error, diagnostico }: { error: string; diagnostico: string }) {
  const caja = useRef<HTMLDivElement>(null)
  useEffect(() => {
    if (error) caja.current?.scrollIntoView?.({ block: 'nearest', behavior: 'smooth' })
  }, [error])
  if (!error) return null
  return (
    <div ref={caja} role="alert" data-prueba="caja-error" className="rounded-xl border border-red-700 bg-red-900/30 px-4 py-3 text-sm text-red-300">
      <p className="whitespace-pre-wrap break-words">{error}</p>
      {diagnostico && (
        <details className="mt-2">
          <summary className="cursor-pointer text-xs text-red-400">Respuesta XML del SAT (diagnóstico)</summary>
          <pre className="mt-2 max-h-40 overflow-y-auto whitespace-pre-wrap break-all rounded bg-slate-950 p-2 font-mono text-[11px] text-slate-300">
            {diagnostico}
          </pre>
        </details>
      )}
    </div>
  )
}
