import { useState, type ReactNode } from 'react'
import { FileSpreadsheet, Globe, Loader2 } from 'lucide-react'
import { comprobarExportacion, exportarLibro, obtenerAniosDisponibles, type TipoLibro } from '../../api/comandos'
import { useCargaVigente, useExportacion, useRfcPantalla } from '../comun/ganchos'
import { AvisoExportacion, CampoRfc, CLASE_CAMPO, Encabezado, ErrorExportacion, Etiqueta, TEXTO_EXPORTANDO } from '../comun/piezas'

const COLOR = {
  blue: { borde: 'border-blue-800/50', icono: 'text-blue-400', boton: 'bg-blue-700 hover:bg-blue-800' },
  purple: { borde: 'border-purple-800/50', icono: 'text-purple-400', boton: 'bg-purple-600 hover:bg-purple-700' },
  orange: { borde: 'border-orange-800/50', icono: 'text-orange-400', boton: 'bg-orange-700 hover:bg-orange-800' },
  green: { borde: 'border-green-800/50', icono: 'text-green-400', boton: 'bg-green-700 hover:bg-green-800' },
}

/**
 * One export card. Its workbook is read from the database and written by the native half, to the
 * path chosen in the save dialog; a workbook that would have nothing to write says so on the card
 * before the dialog opens. The card says when it is busy and shows its own failure, or what its
 * writer had to cut. Each card runs on its own, so several exports can go at once.
 */
function TarjetaExportacion(props: {
  titulo: string
  descripcion: string
  color: keyof typeof COLOR
  boton: string
  tipo: TipoLibro
  /** The start of the proposed file name, before the RFC and the year. */
  archivo: string
  rfc: string
  anio: string
  nota?: ReactNode
}) {
  const c = COLOR[props.color]
  const { ocupada, error, aviso, exportar } = useExportacion()
  // A message speaks of the RFC and year its export was asked with ("no records" above all): once
  // either changes it is gone, and so is the one an export still running for the old ones brings.
  const clave = `${props.rfc}\n${props.anio}`
  const [claveVista, setClaveVista] = useState(clave)
  const [claveMensajes, setClaveMensajes] = useState<string | null>(null)
  if (clave !== claveVista) {
    setClaveVista(clave)
    setClaveMensajes(null)
  }
  const vigentes = claveMensajes === clave
  const alExportar = () => {
    const { tipo, rfc, anio } = props
    setClaveMensajes(clave)
    void exportar(`${props.archivo}_${rfc}_${anio}.xlsx`, (ruta) => exportarLibro(tipo, rfc, anio, ruta), {
      comprobar: () => comprobarExportacion(tipo, rfc, anio),
    })
  }
  return (
    <div data-prueba="tarjeta-exportar" className={`rounded-xl border bg-slate-800 p-5 ${c.borde}`}>
      <div className="flex items-start gap-2">
        <FileSpreadsheet size={18} className={`mt-0.5 shrink-0 ${c.icono}`} />
        <div>
          <h2 className="font-semibold text-slate-100">{props.titulo}</h2>
          <p className="mt-1 text-xs text-slate-400">{props.descripcion}</p>
        </div>
      </div>
      <button
        type="button"
        onClick={alExportar}
        disabled={ocupada}
        aria-busy={ocupada}
        className={`mt-4 flex items-center gap-2 rounded-md px-4 py-2 text-sm font-medium text-white disabled:opacity-50 ${c.boton}`}
      >
        {ocupada ? <Loader2 size={14} className="animate-spin" /> : <FileSpreadsheet size={14} />}
        {ocupada ? TEXTO_EXPORTANDO : props.boton}
      </button>
      <ErrorExportacion texto={vigentes ? error : ''} clase="mt-3" />
      <AvisoExportacion texto={vigentes ? aviso : ''} clase="mt-3" />
      {props.nota && <p className="mt-3 text-xs text-slate-500">{props.nota}</p>}
    </div>
  )
}

export function PaginaExportar() {
  const rfcPantalla = useRfcPantalla()
  const [rfc, setRfc] = useState(rfcPantalla)
  const [anio, setAnio] = useState(() => String(new Date().getFullYear()))
  const [anios, setAnios] = useState<string[]>([])
  const [cargandoAnios, setCargandoAnios] = useState(false)

  const vigente = useCargaVigente()
  // Each loss of focus asks again; only the answer for the newest RFC may fill the list.
  const cargarAnios = () => {
    if (!rfc) return
    setCargandoAnios(true)
    vigente(obtenerAniosDisponibles(rfc), (r) => {
      if (r.ok) {
        const lista = r.valor
        setAnios(lista)
        setAnio((actual) => (lista.length && actual !== '' && !lista.includes(actual) ? lista[0] : actual))
      }
      setCargandoAnios(false)
    })
  }
  const filtro = { rfc, anio }

  const opciones = anios.length ? anios : [String(new Date().getFullYear())]

  return (
    <div className="p-6">
      <Encabezado titulo="Exportar a Excel" subtitulo="Exportaciones especializadas de conceptos, impuestos y nómina" />
      <div className="mb-3 flex flex-wrap items-end gap-3">
        <CampoRfc valor={rfc} onChange={setRfc} onBlur={cargarAnios} />
        <Etiqueta texto="Año">
          <select aria-label="Año" className={`${CLASE_CAMPO} w-40`} value={anio} onChange={(e) => setAnio(e.target.value)}>
            <option value="">Todos los años</option>
            {opciones.map((x) => (
              <option key={x} value={x}>
                {x}
              </option>
            ))}
          </select>
        </Etiqueta>
        {cargandoAnios && <span className="pb-2 text-xs text-slate-500">Cargando años…</span>}
      </div>
      <p className="mb-4 text-xs text-slate-500">
        Los exportados incluyen solo CFDIs con estatus <b>Vigente</b>.
      </p>

      <div className="grid grid-cols-2 gap-4">
        <TarjetaExportacion
          titulo="Conceptos a Excel — Filas"
          descripcion="Una fila por cada concepto (producto/servicio) de cada CFDI. Incluye clave SAT, descripción, cantidad, valor unitario e importe."
          color="blue"
          boton="Exportar Conceptos (Filas)"
          tipo="conceptos_filas"
          archivo="Conceptos"
          {...filtro}
        />
        <TarjetaExportacion
          titulo="Conceptos a Excel — Columna"
          descripcion="Una fila por CFDI. Cada concepto único se convierte en columna con su importe. Útil para comparar productos/servicios entre facturas."
          color="blue"
          boton="Exportar Conceptos (Columna)"
          tipo="conceptos_columna"
          archivo="Conceptos_Columna"
          {...filtro}
        />
        <TarjetaExportacion
          titulo="Impuestos IVA / ISR / IEPS a Excel"
          descripcion="Detalle de cada impuesto trasladado y retenido por CFDI. Genera 4 hojas: Todos, IVA, ISR e IEPS. Incluye base, tasa e importe."
          color="purple"
          boton="Exportar Impuestos"
          tipo="impuestos"
          archivo="Impuestos"
          {...filtro}
        />
        <TarjetaExportacion
          titulo="IEPS Multi-Tasa a Excel"
          descripcion="Desglose exclusivo de IEPS con agrupación por tasa aplicada (8%, 25%, etc.). Genera hoja de detalle y hoja de resumen por tasa."
          color="orange"
          boton="Exportar IEPS Multi-Tasa"
          tipo="ieps"
          archivo="IEPS_MultiTasa"
          {...filtro}
        />
        <TarjetaExportacion
          titulo="Nómina Desglosada — Percepciones y Deducciones"
          descripcion="Cada percepción y deducción individual de los XMLs de nómina (v1.1/1.2). Genera 3 hojas: Percepciones, Deducciones y Resumen por Trabajador."
          color="green"
          boton="Exportar Nómina Desglosada"
          tipo="nomina_desglosada"
          archivo="Nomina_Desglosada"
          {...filtro}
          nota={
            <>
              Si la exportación sale vacía, usa <b>Reimportar XMLs</b> en Facturas para actualizar la BD con los nuevos datos.
            </>
          }
        />
        <div className="rounded-xl border border-slate-700 bg-slate-800/50 p-5">
          <div className="flex items-start gap-2">
            <FileSpreadsheet size={18} className="mt-0.5 shrink-0 text-slate-500" />
            <div>
              <h2 className="font-semibold text-slate-300">Complemento Comercio Exterior</h2>
              <p className="mt-1 text-xs text-slate-500">
                Exportación de CFDIs con complemento de Comercio Exterior (impuesto general de importación, fracciones arancelarias,
                etc.).
              </p>
            </div>
          </div>
          <p className="mt-4 flex items-center gap-2 text-sm italic text-slate-500">
            <Globe size={14} />
            Próximamente
          </p>
        </div>
      </div>
    </div>
  )
}
