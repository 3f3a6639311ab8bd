import type { ReactNode } from 'react'
import { CifraAjustada } from '../comun/piezas'

export type ColorTarjeta = 'green' | 'red' | 'purple' | 'accent' | 'slate' | 'orange'

const COLORES: Record<ColorTarjeta, string> = {
  green: 'bg-green-900/20 border-green-800/40 text-green-300',
  red: 'bg-red-900/20 border-red-800/40 text-red-300',
  purple: 'bg-purple-900/20 border-purple-800/40 text-purple-300',
  accent: 'bg-blue-900/20 border-blue-800/40 text-blue-300',
  orange: 'bg-orange-900/20 border-orange-800/40 text-orange-300',
  slate: 'bg-slate-800 border-slate-700 text-slate-200',
}

/** One figure card: a label, a value, an optional line under it, in one colour. */
export function TarjetaResumen({
  etiqueta,
  valor,
  linea,
  color,
}: {
  etiqueta: string
  valor: string | number
  linea?: ReactNode
  color: ColorTarjeta
}) {
  return (
    // The card sizes its figure by its own width: four cards share a row even in the narrowest
    // window, where an amount in billions at the large size would run into the next card.
    <div data-prueba="tarjeta" data-color={color} className={`@container min-w-0 rounded-xl border ${COLORES[color]}`}>
      <div className="p-3 @min-[12rem]:p-4">
        <p className="text-xs text-slate-500">{etiqueta}</p>
        <CifraAjustada texto={String(valor)} tope="1.25rem" clase="mt-1 text-xl font-bold" />
        {linea !== undefined && <p className="mt-0.5 text-xs text-slate-500">{linea}</p>}
      </div>
    </div>
  )
}
