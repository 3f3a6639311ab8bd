import { useEffect, useState } from 'react'
import { aniosOfrecidos, SelectAnio, SelectMes } from './SelectorFecha'

const FORMA_PERIODO = /^(\d{4})-(\d{2})$/

interface Partes {
  mes: string
  anio: string
}

const periodoDe = (p: Partes) => (p.mes && p.anio ? `${p.anio}-${p.mes}` : '')

function partesDe(valor: string): Partes {
  const m = FORMA_PERIODO.exec(valor)
  return m ? { anio: m[1], mes: m[2] } : { mes: '', anio: '' }
}

// Made once when the front end starts.
const ANIOS = aniosOfrecidos(new Date())

interface Props {
  /** A month as YYYY-MM, or empty text. */
  value: string
  onChange(valor: string): void
  /** Classes of both selects. */
  className: string
}

/**
 * A month of a year chosen with two selects, the month by its Spanish name: the page's own
 * controls, where a native month field would name the month in the desktop's language. Either
 * select left on its empty choice gives no period.
 */
export function SelectorPeriodo({ value, onChange, className }: Props) {
  const [partes, setPartes] = useState<Partes>(() => partesDe(value))

  // A value set from outside wins over whatever the selects held; the value they gave themselves
  // (no period while one is left empty) keeps the other choice.
  useEffect(() => setPartes((p) => (periodoDe(p) === value ? p : partesDe(value))), [value])

  const elegir = (nuevas: Partes) => {
    setPartes(nuevas)
    onChange(periodoDe(nuevas))
  }

  // A period from outside the years offered is still shown as it is.
  const anios = partes.anio && !ANIOS.includes(partes.anio) ? [partes.anio, ...ANIOS] : ANIOS

  return (
    <div className="flex gap-1.5">
      <SelectMes className={className} value={partes.mes} onChange={(mes) => elegir({ ...partes, mes })} />
      <SelectAnio className={className} anios={anios} value={partes.anio} onChange={(anio) => elegir({ ...partes, anio })} />
    </div>
  )
}
