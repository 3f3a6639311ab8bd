import { useEffect, useRef, useState } from 'react'
import { useNavigate } from 'react-router'
import { Building2, Check, ChevronDown, Plus, Trash2, User } from 'lucide-react'
import { useFielStore } from '../estado/fielStore'

/** The e.firma selector at the top of the sidebar. */
export function SelectorFiel() {
  const fieles = useFielStore((s) => s.fieles)
  const fielActivaId = useFielStore((s) => s.fielActivaId)
  const fielInfo = useFielStore((s) => s.fielInfo)
  const rfcActivo = useFielStore((s) => s.rfcActivo)
  const setFielActiva = useFielStore((s) => s.setFielActiva)
  const eliminarFiel = useFielStore((s) => s.eliminarFiel)
  const navigate = useNavigate()
  const [abierto, setAbierto] = useState(false)
  const raiz = useRef<HTMLDivElement>(null)

  // A press anywhere outside the button and its list closes the list; nobody listens while closed.
  useEffect(() => {
    if (!abierto) return
    const alPresionar = (e: MouseEvent) => {
      if (raiz.current && !raiz.current.contains(e.target as Node)) setAbierto(false)
    }
    document.addEventListener('mousedown', alPresionar)
    return () => document.removeEventListener('mousedown', alPresionar)
  }, [abierto])

  const esMoral = fielInfo?.tipo === 'Moral'
  const varias = fieles.length > 1

  return (
    <div ref={raiz} className="relative border-b border-slate-700" data-prueba="selector-fiel">
      <button
        type="button"
        onClick={() => setAbierto((a) => !a)}
        aria-expanded={abierto}
        className="flex w-full items-center gap-2.5 bg-slate-800 px-3 py-2.5 text-left transition-colors hover:bg-slate-700/60"
      >
        <span
          className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-md ${
            fielInfo ? 'bg-blue-700' : 'bg-slate-700'
          }`}
        >
          {esMoral ? <Building2 size={16} className="text-white" /> : <User size={16} className="text-white" />}
        </span>
        <span className="min-w-0 flex-1">
          {fielInfo ? (
            <>
              <span className="flex items-center gap-1.5 text-[11px] text-slate-400">
                {esMoral ? 'Persona Moral' : 'Persona Física'}
                {varias && (
                  <span
                    data-prueba="contador-fieles"
                    className="rounded-full bg-blue-600 px-1.5 text-[10px] font-semibold leading-4 text-white"
                  >
                    {fieles.length}
                  </span>
                )}
              </span>
              <span className="block truncate font-mono text-sm font-bold text-blue-300" data-prueba="rfc-activo">
                {rfcActivo}
              </span>
              <span className="block truncate text-xs text-slate-400" title={fielInfo.nombre}>
                {fielInfo.nombre}
              </span>
            </>
          ) : (
            <span className="text-sm italic text-slate-400">Sin FIEL activa</span>
          )}
        </span>
        <ChevronDown
          size={13}
          className={`shrink-0 text-slate-400 transition-transform ${abierto ? 'rotate-180' : ''}`}
        />
      </button>

      {abierto && (
        <div
          data-prueba="lista-fieles"
          className="absolute inset-x-0 top-full z-30 rounded-b-lg border-b border-slate-700 bg-slate-800 shadow-xl shadow-black/40"
        >
          {fieles.length === 0 && (
            <p className="px-3 py-2.5 text-xs italic text-slate-500">No hay FIELs guardadas.</p>
          )}
          {fieles.map((f) => {
            const activa = f.id === fielActivaId
            return (
              <div
                key={f.id}
                data-prueba="fila-fiel"
                role="button"
                tabIndex={0}
                onClick={() => {
                  setFielActiva(f.id)
                  setAbierto(false)
                }}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' || e.key === ' ') {
                    e.preventDefault()
                    setFielActiva(f.id)
                    setAbierto(false)
                  }
                }}
                className={`group flex cursor-pointer items-center gap-2 px-3 py-2 ${
                  activa ? 'bg-blue-900/60' : 'hover:bg-slate-700/60'
                }`}
              >
                <span className="flex w-4 shrink-0 justify-center">
                  {activa && <Check size={14} className="text-blue-400" />}
                </span>
                <span className="min-w-0 flex-1">
                  <span
                    className={`block truncate font-mono text-xs font-bold ${
                      activa ? 'text-blue-300' : 'text-slate-200'
                    }`}
                  >
                    {f.fielInfo.rfc}
                  </span>
                  <span className="block truncate text-[11px] text-slate-500">{f.fielInfo.nombre}</span>
                </span>
                {varias && (
                  <button
                    type="button"
                    title="Eliminar FIEL"
                    aria-label="Eliminar FIEL"
                    onClick={(e) => {
                      e.stopPropagation()
                      eliminarFiel(f.id)
                    }}
                    className="shrink-0 rounded p-1 text-slate-500 opacity-0 transition-opacity hover:text-red-400 group-hover:opacity-100 focus:opacity-100"
                  >
                    <Trash2 size={13} />
                  </button>
                )}
              </div>
            )
          })}
          <div className="border-t border-slate-700">
            <button
              type="button"
              onClick={() => {
                navigate('/descarga', { state: { agregarFiel: true } })
                setAbierto(false)
              }}
              className="flex w-full items-center gap-2 px-3 py-2.5 text-xs text-blue-400 hover:bg-slate-700/60 hover:text-blue-300"
            >
              <Plus size={14} />
              Agregar / cargar FIEL
            </button>
          </div>
        </div>
      )}
    </div>
  )
}
