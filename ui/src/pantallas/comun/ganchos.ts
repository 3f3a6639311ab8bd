import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react'
import { obtenerAniosDisponibles } from '../../api/comandos'
import { useFielStore } from '../../estado/fielStore'
import { guardarExcel } from '../../lib/dialogos'
import { textoDeFalla } from '../../lib/errores'
import { avisoDeLibro } from '../../lib/libro'

/** The RFC the analysis screens start from: `rfcActivo`, else the active e.firma's RFC, else empty. */
export function useRfcPantalla(): string {
  const rfcActivo = useFielStore((s) => s.rfcActivo)
  const rfcFiel = useFielStore((s) => s.fielInfo?.rfc ?? '')
  return rfcActivo || rfcFiel
}

/**
 * An RFC field that starts from the screen RFC and takes `rfcActivo` whenever that changes to a
 * non-empty value. What is typed is upper-cased at once.
 */
export function useCampoRfcSiguiendoActivo(): [string, (v: string) => void] {
  const inicial = useRfcPantalla()
  const rfcActivo = useFielStore((s) => s.rfcActivo)
  const [rfc, setRfc] = useState(inicial)
  const previo = useRef(rfcActivo)
  useEffect(() => {
    if (rfcActivo !== previo.current) {
      previo.current = rfcActivo
      if (rfcActivo) setRfc(rfcActivo)
    }
  }, [rfcActivo])
  return [rfc, useCallback((v: string) => setRfc(v.toUpperCase()), [])]
}

/** An RFC field of its own that starts from the screen RFC and is reset whenever that changes. */
export function useRfcDePestana(): [string, (v: string) => void] {
  const rfcPantalla = useRfcPantalla()
  const [rfc, setRfc] = useState(rfcPantalla)
  useEffect(() => setRfc(rfcPantalla), [rfcPantalla])
  return [rfc, setRfc]
}

/**
 * The years with data for an RFC, newest first, asked whenever the RFC changes and is not empty.
 * When the answer is not empty and lacks the selected year, its first year is selected. A failure
 * is ignored. `sabidos` holds once the answer for the current RFC came (or failed): until then the
 * selected year may still change, and a screen that loaded it would show a year about to go.
 */
export function useAniosDisponibles(rfc: string, anio: string, setAnio: (a: string) => void): { anios: string[]; sabidos: boolean } {
  const [anios, setAnios] = useState<string[]>([])
  const [respondido, setRespondido] = useState<string | null>(null)
  const anioActual = useRef(anio)
  anioActual.current = anio
  useEffect(() => {
    if (!rfc) return
    let vigente = true
    obtenerAniosDisponibles(rfc).then(
      (lista) => {
        if (!vigente) return
        setAnios(lista)
        if (lista.length && !lista.includes(anioActual.current)) setAnio(lista[0])
        setRespondido(rfc)
      },
      () => vigente && setRespondido(rfc),
    )
    return () => {
      vigente = false
    }
  }, [rfc, setAnio])
  return { anios, sabidos: !rfc || respondido === rfc }
}

/**
 * Runs a load and keeps only the answer of the newest one: while the user types, loads overlap and
 * an older answer arriving late must not replace the rows of the current fields.
 */
export function useCargaVigente() {
  const turno = useRef(0)
  return useCallback(<T,>(promesa: Promise<T>, alTerminar: (r: { ok: true; valor: T } | { ok: false; falla: unknown }) => void) => {
    const mio = ++turno.current
    promesa.then(
      (valor) => mio === turno.current && alTerminar({ ok: true, valor }),
      (falla) => mio === turno.current && alTerminar({ ok: false, falla }),
    )
  }, [])
}

/**
 * The rows a screen loads for an RFC and a year (DIOT: a month), asked again whenever both are
 * filled in and on `recargar`; only the newest load's answer is kept. With `sinRfc`, loading with
 * an empty RFC (and, with `tambienSinAnio`, an empty year) shows that text instead of asking.
 * `cargadas` names the RFC and year of the rows on screen, for the files they are saved to.
 */
export function useCargaPorRfcAnio<T>(
  rfc: string,
  anio: string,
  opciones: {
    pedir(rfc: string, anio: string): Promise<T[]>
    sinRfc?: string
    tambienSinAnio?: boolean
    falla: string
    /** While true nothing is loaded and the screen shows its loading state (the year is not settled yet). */
    esperar?: boolean
  },
) {
  const [filas, setFilas] = useState<T[]>([])
  const [cargadas, setCargadas] = useState({ rfc: '', anio: '' })
  const [cargando, setCargando] = useState(false)
  const [error, setError] = useState('')
  const vigente = useCargaVigente()

  const cargar = (r: string, a: string) => {
    if (opciones.sinRfc !== undefined && (!r || (opciones.tambienSinAnio && !a))) {
      setError(opciones.sinRfc)
      return
    }
    setCargando(true)
    setError('')
    vigente(opciones.pedir(r, a), (res) => {
      if (res.ok) {
        setFilas(res.valor)
        setCargadas({ rfc: r, anio: a })
      } else setError(textoDeFalla(res.falla, opciones.falla))
      setCargando(false)
    })
  }

  const esperar = !!opciones.esperar
  // Before the paint: the drawing where the year settles already shows the load under way, never
  // the empty notice of rows not yet asked for.
  useLayoutEffect(() => {
    if (rfc && anio && !esperar) cargar(rfc, anio)
  }, [rfc, anio, esperar])

  return { filas, cargadas, cargando: cargando || esperar, error, recargar: () => cargar(rfc, anio) }
}

/**
 * One export button or card: the save dialog first, then `escribir` with the chosen path (the
 * native half writes the workbook). With `comprobar`, that is asked first: a workbook that would
 * have nothing to write says so (its failure, shown as the export's) before any dialog opens.
 * `ocupada` holds from the click until the file is written; `error` is the failure of the last
 * export, shown beside the button that started it, and `aviso` what its writer's answer has to
 * tell (texts cut to Excel's limit), shown there too; both go as soon as the next export starts.
 * An export belongs to the mounted component: once it is gone, no dialog opens, nothing more is
 * written and its outcome lands nowhere.
 */
export function useExportacion() {
  const [ocupada, setOcupada] = useState(false)
  const [error, setError] = useState('')
  const [aviso, setAviso] = useState('')
  const corriendo = useRef(false)
  const montada = useRef<AbortController | null>(null)
  useEffect(() => {
    const c = new AbortController()
    montada.current = c
    return () => c.abort()
  }, [])

  const exportar = useCallback(
    async (
      nombre: string,
      escribir: (ruta: string) => Promise<unknown>,
      { falla = 'Error al exportar', comprobar }: { falla?: string; comprobar?: () => Promise<unknown> } = {},
    ) => {
      const senal = montada.current?.signal
      if (!senal || senal.aborted || corriendo.current) return
      corriendo.current = true
      setOcupada(true)
      setError('')
      setAviso('')
      try {
        if (comprobar) {
          await comprobar()
          if (senal.aborted) return
        }
        let respuesta: unknown = null
        await guardarExcel(nombre, async (ruta) => (respuesta = await escribir(ruta)), senal)
        if (!senal.aborted) setAviso(avisoDeLibro(respuesta))
      } catch (e) {
        if (!senal.aborted) setError(textoDeFalla(e, falla))
      } finally {
        corriendo.current = false
        if (!senal.aborted) setOcupada(false)
      }
    },
    [],
  )
  return { ocupada, error, aviso, exportar }
}
