import { useEffect, useState, type CSSProperties } from 'react'
import { OPCIONES_MES } from '../lib/formato'

const FORMA_FECHA = /^(\d{4})-(\d{2})-(\d{2})$/

/** Years offered: the current one down to 2010, as of `hoy`. */
export function aniosOfrecidos(hoy: Date): string[] {
  const anios: string[] = []
  for (let a = hoy.getFullYear(); a >= 2010; a--) anios.push(String(a))
  return anios
}

// Made once when the front end starts.
const ANIOS = aniosOfrecidos(new Date())

/** Days of a month ("01".."12") in a year, the current year when none is chosen; 31 without a month. */
export function diasDelMes(mes: string, anio: string): number {
  if (!mes) return 31
  const a = anio ? Number(anio) : new Date().getFullYear()
  return new Date(a, Number(mes), 0).getDate()
}

interface Partes {
  dia: string
  mes: string
  anio: string
}

function partesDe(valor: string): Partes {
  const m = FORMA_FECHA.exec(valor)
  return m ? { anio: m[1], mes: m[2], dia: m[3] } : { dia: '', mes: '', anio: '' }
}

const CLASE_PREDETERMINADA =
  'rounded-md border border-slate-600 bg-slate-800 px-1.5 py-1.5 text-sm text-slate-100 outline-none focus:border-blue-500'

interface Props {
  /** A date as YYYY-MM-DD, or empty text. */
  value: string
  onChange(valor: string): void
  /** Classes for the three controls in place of the dark default. */
  className?: string
}

/** A date picker of three selects: day, month, year. */
export function SelectorFecha({ value, onChange, className }: Props) {
  const [partes, setPartes] = useState<Partes>(() => partesDe(value))

  // A value set from outside wins over whatever the selects held.
  useEffect(() => setPartes(partesDe(value)), [value])

  const elegir = (nuevas: Partes) => {
    setPartes(nuevas)
    onChange(nuevas.dia && nuevas.mes && nuevas.anio ? `${nuevas.anio}-${nuevas.mes}-${nuevas.dia}` : '')
  }

  const sinDiaSobrante = (p: Partes): Partes =>
    p.dia && Number(p.dia) > diasDelMes(p.mes, p.anio) ? { ...p, dia: '' } : p

  const clase = className ?? CLASE_PREDETERMINADA
  const dias = diasDelMes(partes.mes, partes.anio)

  return (
    <div className="flex gap-1.5">
      <select
        title="Día"
        aria-label="Día"
        className={clase}
        style={{ width: 62 }}
        value={partes.dia}
        onChange={(e) => elegir({ ...partes, dia: e.target.value })}
      >
        <option value="">Día</option>
        {Array.from({ length: dias }, (_, i) => {
          const d = String(i + 1).padStart(2, '0')
          return (
            <option key={d} value={d}>
              {d}
            </option>
          )
        })}
      </select>
      <SelectMes
        className={clase}
        style={{ width: 112 }}
        value={partes.mes}
        onChange={(mes) => elegir(sinDiaSobrante({ ...partes, mes }))}
      />
      <SelectAnio
        className={clase}
        style={{ width: 72 }}
        anios={ANIOS}
        value={partes.anio}
        onChange={(anio) => elegir(sinDiaSobrante({ ...partes, anio }))}
      />
    </div>
  )
}

interface PropsSelect {
  value: string
  onChange(valor: string): void
  className: string
  style?: CSSProperties
}

/** The month by its Spanish name ("01".."12"), or its empty choice "Mes". */
export function SelectMes({ value, onChange, className, style }: PropsSelect) {
  return (
    <select title="Mes" aria-label="Mes" className={className} style={style} value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="">Mes</option>
      {OPCIONES_MES.map((m) => (
        <option key={m.valor} value={m.valor}>
          {m.nombre}
        </option>
      ))}
    </select>
  )
}

/** One of `anios`, or its empty choice "Año". */
export function SelectAnio({ value, onChange, className, style, anios }: PropsSelect & { anios: readonly string[] }) {
  return (
    <select title="Año" aria-label="Año" className={className} style={style} value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="">Año</option>
      {anios.map((a) => (
        <option key={a} value={a}>
          {a}
        </option>
      ))}
    </select>
  )
}
