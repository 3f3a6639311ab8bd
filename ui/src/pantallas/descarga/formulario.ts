// What the request form shows and allows, recomputed at every drawing.
import { diasDelRango } from './procedimiento'

export interface EstadoFormulario {
  fechaInicio: string
  fechaFin: string
  uuid: string
}

export interface Derivados {
  conUuid: boolean
  ambasFechas: boolean
  dias: number
  errorFechas: string
  /** The one line under the dates: the date error, the long-range warning or the hint. */
  linea: { clase: 'error' | 'aviso' | 'nota'; texto: string } | null
  listo: boolean
  /** The note beside a disabled start button. */
  falta: string
}

export function derivar(f: EstadoFormulario, claveValidada: boolean): Derivados {
  const conUuid = f.uuid.trim() !== ''
  const ambasFechas = f.fechaInicio !== '' && f.fechaFin !== ''
  const dias = ambasFechas ? diasDelRango(f.fechaInicio, f.fechaFin) : 0
  let errorFechas = ''
  if (!conUuid && ambasFechas && f.fechaInicio > f.fechaFin) errorFechas = 'La fecha inicio debe ser anterior a la fecha fin.'
  else if (!conUuid && dias > 365) errorFechas = 'El rango no puede superar 1 año. El SAT rechazará la solicitud.'

  let linea: Derivados['linea'] = null
  if (errorFechas) linea = { clase: 'error', texto: errorFechas }
  else if (!conUuid && dias > 31)
    linea = {
      clase: 'aviso',
      texto: `Rango de ${Math.ceil(dias)} días — el SAT recomienda máximo 31. Puede quedar en proceso indefinidamente.`,
    }
  else if (!conUuid && !ambasFechas)
    linea = { clase: 'nota', texto: 'Selecciona fecha inicio y fin, o ingresa un UUID en opciones avanzadas.' }

  const listo = claveValidada && (conUuid || (ambasFechas && !errorFechas))
  const falta = !listo && !conUuid && !ambasFechas ? 'Falta rango de fechas.' : ''
  return { conUuid, ambasFechas, dias, errorFechas, linea, listo, falta }
}
