import { useState, type ReactNode } from 'react'
import { FileSpreadsheet, Globe, Loader2 } from 'lucide-react'
import { obtenerAniosDisponibles } from '../../api/comandos'
import { invocarRespuesta } from '../../api/puente'
import { guardarExcel } from '../../lib/dialogos'
import { textoDeFalla } from '../../lib/errores'
import { useCargaVigente, useRfcPantalla } from '../comun/ganchos'
import { CajaError, CampoRfc, CLASE_CAMPO, Encabezado, Etiqueta, TEXTO_FASE } from '../comun/piezas'
import { libroEnSegundoPlano, type Fase } from '../../trabajo/enSegundoPlano'
import type { NombreLibro } from '../../trabajo/pedidos'

type Tarjeta = 'filas' | 'columna' | 'impuestos' | 'ieps' | 'nomina'

type ComandoDetalle = 'obtener_conceptos_detalle' | 'obtener_impuestos_detalle' | 'obtener_nomina_desglosada'

/**
 * A detail list asked with the same keys as its call operation, but answered as the reply's JSON
 * text: the workbook worker reads it, the window never parses tens of thousands of rows.
 */
const detalleComoRespuesta = (cmd: ComandoDetalle, rfc: string, anio: string) => invocarRespuesta(cmd, { rfc, anio })

const COLOR = {
  blue: { borde: 'border-blue-800/50', icono: 'text-blue-400', boton: 'bg-blue-700 hover:bg-blue-800' },
  purple: { borde: 'border-purple-800/50', icono: 'text-purple-400', boton: 'bg-purple-600 hover:bg-purple-700' },
  orange: { borde: 'border-orange-800/50', icono: 'text-orange-400', boton: 'bg-orange-700 hover:bg-orange-800' },
  green: { borde: 'border-green-800/50', icono: 'text-green-400', boton: 'bg-green-700 hover:bg-green-800' },
}

function TarjetaExportacion(props: {
  titulo: string
  descripcion: string
  color: keyof typeof COLOR
  boton: string
  /** Busy: asking for the rows ('pidiendo'), then the worker's step. */
  ocupada: Fase | 'pidiendo' | undefined
  onExportar(): void
  nota?: ReactNode
}) {
  const c = COLOR[props.color]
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
        onClick={props.onExportar}
        disabled={!!props.ocupada}
        aria-busy={!!props.ocupada}
        className={`mt-4 flex items-center gap-2 rounded-md px-4 py-2 text-sm font-medium text-white disabled:opacity-50 ${c.boton}`}
      >
        {props.ocupada ? <Loader2 size={14} className="animate-spin" /> : <FileSpreadsheet size={14} />}
        {props.ocupada && props.ocupada !== 'pidiendo' ? TEXTO_FASE[props.ocupada] : props.boton}
      </button>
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
  const [ocupadas, setOcupadas] = useState<Partial<Record<Tarjeta, Fase | 'pidiendo'>>>({})
  const [error, setError] = useState('')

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

  /**
   * Asks for the rows, then builds the workbook in the worker and offers it; a workbook with nothing
   * to hold shows `vacio` instead.
   */
  const exportar = async (
    tarjeta: Tarjeta,
    comando: ComandoDetalle,
    libro: NombreLibro,
    vacio: string,
    nombre: string,
  ) => {
    const r = rfc
    const a = anio
    const marcar = (f: Fase | 'pidiendo' | undefined) => setOcupadas((o) => ({ ...o, [tarjeta]: f }))
    marcar('pidiendo')
    setError('')
    let respuesta: string
    try {
      respuesta = await detalleComoRespuesta(comando, r, a)
    } catch (falla) {
      setError(textoDeFalla(falla, 'Error al exportar'))
      marcar(undefined)
      return
    }
    try {
      const xlsx = await libroEnSegundoPlano(libro, { respuesta }, {}, marcar)
      marcar(undefined)
      if (xlsx === null) {
        setError(vacio)
        return
      }
      await guardarExcel(xlsx, `${nombre}_${r}_${a}.xlsx`)
    } catch {
      // Building or saving the workbook is not reported on the screen.
    } finally {
      marcar(undefined)
    }
  }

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
      <CajaError texto={error} />

      <div className="grid grid-cols-2 gap-4">
        <TarjetaExportacion
          titulo="Conceptos a Excel — Filas"
          descripcion="Una fila por cada concepto (producto/servicio) de cada CFDI. Incluye clave SAT, descripción, cantidad, valor unitario e importe."
          color="blue"
          boton="Exportar Conceptos (Filas)"
          ocupada={ocupadas.filas}
          onExportar={() => void exportar('filas', 'obtener_conceptos_detalle', 'conceptosFilas', '', 'Conceptos')}
        />
        <TarjetaExportacion
          titulo="Conceptos a Excel — Columna"
          descripcion="Una fila por CFDI. Cada concepto único se convierte en columna con su importe. Útil para comparar productos/servicios entre facturas."
          color="blue"
          boton="Exportar Conceptos (Columna)"
          ocupada={ocupadas.columna}
          onExportar={() => void exportar('columna', 'obtener_conceptos_detalle', 'conceptosColumna', '', 'Conceptos_Columna')}
        />
        <TarjetaExportacion
          titulo="Impuestos IVA / ISR / IEPS a Excel"
          descripcion="Detalle de cada impuesto trasladado y retenido por CFDI. Genera 4 hojas: Todos, IVA, ISR e IEPS. Incluye base, tasa e importe."
          color="purple"
          boton="Exportar Impuestos"
          ocupada={ocupadas.impuestos}
          onExportar={() => void exportar('impuestos', 'obtener_impuestos_detalle', 'impuestos', '', 'Impuestos')}
        />
        <TarjetaExportacion
          titulo="IEPS Multi-Tasa a Excel"
          descripcion="Desglose exclusivo de IEPS con agrupación por tasa aplicada (8%, 25%, etc.). Genera hoja de detalle y hoja de resumen por tasa."
          color="orange"
          boton="Exportar IEPS Multi-Tasa"
          ocupada={ocupadas.ieps}
          onExportar={() =>
            void exportar(
              'ieps',
              'obtener_impuestos_detalle',
              'ieps',
              'No se encontraron registros de IEPS para los filtros seleccionados.',
              'IEPS_MultiTasa',
            )
          }
        />
        <TarjetaExportacion
          titulo="Nómina Desglosada — Percepciones y Deducciones"
          descripcion="Cada percepción y deducción individual de los XMLs de nómina (v1.1/1.2). Genera 3 hojas: Percepciones, Deducciones y Resumen por Trabajador."
          color="green"
          boton="Exportar Nómina Desglosada"
          ocupada={ocupadas.nomina}
          onExportar={() =>
            void exportar(
              'nomina',
              'obtener_nomina_desglosada',
              'nominaDesglosada',
              'No se encontraron percepciones/deducciones desglosadas. Reimporta los XMLs de nómina para actualizar la BD.',
              'Nomina_Desglosada',
            )
          }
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
