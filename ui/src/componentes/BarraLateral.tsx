import { NavLink } from 'react-router'
import { RUTAS } from '../rutas'
import { VERSION_APP } from '../version'
import { MarcaCorvan } from './MarcaCorvan'
import { SelectorFiel } from './SelectorFiel'

export function BarraLateral() {
  return (
    <aside className="fixed inset-y-0 left-0 z-20 flex w-56 flex-col border-r border-slate-700 bg-slate-900">
      <div className="flex items-center gap-2.5 px-4 py-4">
        <span className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md bg-blue-600">
          <MarcaCorvan className="h-[85%] w-[85%]" />
        </span>
        <div className="leading-tight">
          <p className="text-lg font-bold text-blue-400">Corvan</p>
          <p className="text-xs text-slate-500">Gestor de CFDIs</p>
        </div>
      </div>

      <SelectorFiel />

      <nav className="flex-1 space-y-0.5 overflow-y-auto px-2 py-3">
        {RUTAS.map(({ ruta, etiqueta, Icono }) => (
          <NavLink
            key={ruta}
            to={ruta}
            end
            caseSensitive
            className={({ isActive }) =>
              `flex items-center gap-2.5 rounded-md px-3 py-2 text-sm transition-colors ${
                isActive ? 'bg-blue-600 text-white' : 'text-slate-400 hover:bg-slate-800 hover:text-slate-100'
              }`
            }
          >
            <Icono size={16} />
            {etiqueta}
          </NavLink>
        ))}
      </nav>

      <p className="border-t border-slate-700 px-4 py-3 text-xs text-slate-600">Corvan v{VERSION_APP}</p>
    </aside>
  )
}
