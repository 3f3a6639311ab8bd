// Section 3: the running or finished download.
import { CheckCircle2, FolderOpen, Loader2 } from 'lucide-react'
import { conGrupos } from '../comun/calculos'
import { Seccion } from './SeccionFiel'
import type { Descarga } from './useDescarga'

export function SeccionProgreso({ x }: { x: Descarga }) {
  const { e, enviar } = x
  const p = e.progreso
  return (
    <Seccion resaltada={false}>
      <div data-prueba="progreso">
        <div className="mb-2 flex items-center justify-between">
          <h2 className="flex items-center gap-2 font-semibold text-slate-100">
            {e.paso === 'listo' ? (
              <>
                <CheckCircle2 size={18} className="text-green-400" />
                Descarga completa
              </>
            ) : (
              <>
                <Loader2 size={18} className="animate-spin text-blue-400" />
                Descargando...
              </>
            )}
          </h2>
          {e.paso === 'descargando' && !e.cancelado && (
            <button type="button" onClick={x.cancelar} className="text-xs text-red-400 hover:underline">
              Cancelar
            </button>
          )}
        </div>
        <p data-prueba="mensaje-progreso" className="break-words text-sm text-slate-300">
          {p.mensaje}
        </p>
        {p.total > 0 && (
          <div className="mt-3">
            <div className="h-2 overflow-hidden rounded-full bg-slate-700">
              <div className="h-full rounded-full bg-blue-500 transition-all" style={{ width: `${Math.min(100, (p.descargados / p.total) * 100)}%` }} />
            </div>
            <p className="mt-1 text-xs text-slate-400">
              {conGrupos(p.descargados)} / {conGrupos(p.total)} paquetes · {conGrupos(p.xmls)} XMLs
            </p>
          </div>
        )}
        {e.paso === 'listo' && (
          <div className="mt-4 flex items-center gap-4">
            {e.destino && (
              <button
                type="button"
                onClick={x.abrirCarpeta}
                className="flex items-center gap-2 rounded-md bg-slate-700 px-3 py-1.5 text-sm text-slate-100 hover:bg-slate-600"
              >
                <FolderOpen size={14} />
                Abrir carpeta de XMLs
              </button>
            )}
            <button type="button" onClick={() => enviar({ tipo: 'nuevaDescarga' })} className="text-sm text-blue-400 hover:underline">
              Nueva descarga
            </button>
          </div>
        )}
      </div>
    </Seccion>
  )
}
