// The dashboard's own reading when no list of the active RFC is held: that RFC's CFDIs of one
// month, asked through the date range of the list command, a few hundred rows instead of the
// taxpayer's whole history.
import { useEffect, useState } from 'react'
import { obtenerCfdisLigeros, type CfdiFila } from '../../api/listaCfdis'
import { textoDeFalla } from '../../lib/errores'

/** The first and the last day of a period YYYY-MM, as YYYY-MM-DD. */
export function diasDelPeriodo(periodo: string): [string, string] {
  const [anio, mes] = periodo.split('-').map(Number)
  const ultimo = new Date(anio, mes, 0).getDate()
  return [`${periodo}-01`, `${periodo}-${String(ultimo).padStart(2, '0')}`]
}

export interface MesCargado {
  /** The RFC and period the rows belong to. */
  rfc: string
  periodo: string
  filas: CfdiFila[]
}

/**
 * While `pedir` holds, the CFDIs of `rfc` in `periodo`, asked again when either changes; null until
 * the answer for the current pair comes (a late answer for a pair left behind is dropped). A
 * failure gives its text in `error`.
 */
export function useCfdisDelMes(rfc: string, periodo: string, pedir: boolean): { mes: MesCargado | null; error: string } {
  const [mes, setMes] = useState<MesCargado | null>(null)
  const [error, setError] = useState('')
  useEffect(() => {
    if (!pedir || !rfc) return
    let vigente = true
    setError('')
    const [desde, hasta] = diasDelPeriodo(periodo)
    obtenerCfdisLigeros(rfc, desde, hasta).then(
      (filas) => vigente && setMes({ rfc, periodo, filas }),
      (falla) => vigente && setError(textoDeFalla(falla, 'Error al cargar CFDIs')),
    )
    return () => {
      vigente = false
    }
  }, [rfc, periodo, pedir])
  const actual = mes && mes.rfc === rfc && mes.periodo === periodo ? mes : null
  return { mes: actual, error }
}
