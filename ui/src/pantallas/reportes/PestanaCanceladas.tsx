// The reports screen's cancelled-CFDIs tab: the list of an RFC (or of every RFC) in a range of
// dates, asked on "Consultar". Without an RFC a large store answers with tens of thousands of rows,
// so the table draws only the rows in view.
import { useMemo, useState } from 'react'
import { RefreshCw } from 'lucide-react'
import { guardarLibro, obtenerCanceladas } from '../../api/comandos'
import { canceladasDeColumnas } from '../../api/listaCanceladas'
import type { CfdiCanceladoConCambio } from '../../api/tipos'
import { SelectorFecha } from '../../componentes/SelectorFecha'
import { textoDeFalla } from '../../lib/errores'
import { formatoFecha, formatoMoneda } from '../../lib/formato'
import { conGrupos, enPesos, serieFolio, sumar } from '../comun/calculos'
import { ALTO_FILA_DOBLE, TablaLarga } from '../comun/filasVirtuales'
import { useExportacion, useRfcDePestana } from '../comun/ganchos'
import { Aviso, BotonExcel, CajaError, CampoRfc, CeldasEmisorReceptor, claseFila } from '../comun/piezas'
import { libroCanceladas } from './calculos'

const pesos = (n: number) => formatoMoneda(n, 'MXN')

// Nine columns, amounts in the hundreds of millions among them, fit the window's first size only
// with narrower padding than the shared cell's and names cut a little shorter than elsewhere; an
// amount in a foreign currency carries its code, so the figures are a little smaller and tighter.
const CELDA = 'px-1.5 py-2'
const MONTO = 'font-mono text-[13px] tracking-tight'
const ANCHO_NOMBRE = 122

const CABECERAS = ['Fecha', 'Tipo', 'Serie/Folio', 'Emisor', 'Receptor', 'Subtotal', 'Total', 'Moneda', 'Método'] as const

export function PestanaCanceladas() {
  const [rfc, setRfc] = useRfcDePestana()
  const [inicio, setInicio] = useState('')
  const [fin, setFin] = useState('')
  const [filas, setFilas] = useState<CfdiCanceladoConCambio[]>([])
  const [rfcConsultado, setRfcConsultado] = useState('')
  const [cargando, setCargando] = useState(false)
  const [error, setError] = useState('')

  const consultar = async () => {
    setCargando(true)
    setError('')
    try {
      const r = rfc
      setFilas(canceladasDeColumnas(await obtenerCanceladas(r, inicio, fin)))
      setRfcConsultado(r)
    } catch (falla) {
      setError(textoDeFalla(falla, 'Error al cargar canceladas'))
    } finally {
      setCargando(false)
    }
  }

  // Each row shows its amounts as stored, in its own currency; their sum is in pesos, as every
  // other screen sums, so a dollar invoice counts at its exchange rate.
  const montoTotal = useMemo(() => sumar(filas, enPesos), [filas])

  const libro = useExportacion()
  const exportar = () =>
    void libro.exportar(`CFDIs_Cancelados_${rfcConsultado}.xlsx`, (ruta) => guardarLibro(ruta, libroCanceladas(filas)))

  return (
    <div>
      <div className="mb-4 flex flex-wrap items-end gap-3">
        <CampoRfc valor={rfc} onChange={setRfc} />
        <div className="flex flex-col gap-1 text-xs text-slate-400">
          Fecha inicio
          <SelectorFecha value={inicio} onChange={setInicio} />
        </div>
        <div className="flex flex-col gap-1 text-xs text-slate-400">
          Fecha fin
          <SelectorFecha value={fin} onChange={setFin} />
        </div>
        <button
          type="button"
          onClick={() => void consultar()}
          disabled={cargando}
          className="flex items-center gap-1.5 rounded-md bg-blue-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-blue-800 disabled:opacity-50"
        >
          <RefreshCw size={14} className={cargando ? 'animate-spin' : ''} />
          Consultar
        </button>
        <BotonExcel deshabilitado={filas.length === 0} ocupada={libro.ocupada} error={libro.error} aviso={libro.aviso} onClick={exportar} />
      </div>
      <CajaError texto={error} />
      {cargando ? (
        <Aviso titulo="Cargando canceladas…" />
      ) : filas.length === 0 ? (
        <Aviso titulo="Selecciona un RFC y rango de fechas, luego presiona Consultar." />
      ) : (
        <>
          <p data-prueba="resumen-canceladas" className="mb-2 text-sm text-slate-400">
            {conGrupos(filas.length)} CFDIs cancelados · Monto total: {pesos(montoTotal)}
          </p>
          <TablaLarga
            prueba="tabla-canceladas"
            cabeceras={CABECERAS}
            claseCabecera={() => 'px-1.5!'}
            cuenta={filas.length}
            alto={ALTO_FILA_DOBLE}
            fila={(i, estilo) => {
              const c = filas[i]
              return (
                <tr key={`${c.uuid}-${i}`} style={estilo} className={claseFila(i)}>
                  <td className={CELDA}>{formatoFecha(c.fecha)}</td>
                  <td className={CELDA}>{c.tipo}</td>
                  <td className={CELDA}>{serieFolio(c.serie, c.folio)}</td>
                  <CeldasEmisorReceptor cfdi={c} ancho={ANCHO_NOMBRE} clase={CELDA} />
                  <td className={`${CELDA} ${MONTO}`}>{formatoMoneda(c.subtotal, c.moneda)}</td>
                  <td className={`${CELDA} ${MONTO}`}>{formatoMoneda(c.total, c.moneda)}</td>
                  <td className={CELDA}>{c.moneda}</td>
                  <td className={CELDA}>{c.metodo_pago || '—'}</td>
                </tr>
              )
            }}
          />
        </>
      )}
    </div>
  )
}
