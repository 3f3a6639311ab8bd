import { useState } from 'react'
import { Minus, TrendingDown, TrendingUp } from 'lucide-react'
import { guardarLibro, obtenerReporteIva } from '../../api/comandos'
import { formatoMoneda } from '../../lib/formato'
import { nombreMes } from '../../lib/periodos'
import { useAniosDisponibles, useCargaPorRfcAnio, useExportacion, useRfcDePestana } from '../comun/ganchos'
import {
  Aviso,
  BotonActualizar,
  BotonExcel,
  CajaError,
  CampoAnio,
  CampoRfc,
  CifraAjustada,
  claseFila,
  Encabezado,
  Pestanas,
  Tabla,
} from '../comun/piezas'
import { CAMPOS_IVA, libroIva, sentidoNeto, sumasIva, type CampoIva } from './calculos'
import { PestanaCanceladas } from './PestanaCanceladas'

const pesos = (n: number) => formatoMoneda(n, 'MXN')

// The monthly table holds nine columns of amounts and shows them all at the window's first size:
// narrower padding, tighter figures, and figures that give up a little of their size when the
// widest of each column (the yearly sums of a large taxpayer run to billions) would not fit the
// frame otherwise (see Tabla); their padding shrinks with them.
const CELDA_MES = 'px-1.5 py-2 font-sans text-sm tracking-normal'
const CELDA_MONTO = 'px-[0.5em] py-2 text-right whitespace-nowrap'
const LETRA_CIFRAS = { tope: 12, piso: 10 }

/** An amount of the monthly table: "—" for exactly zero. */
function Monto({ valor, siempre }: { valor: number; siempre?: boolean }) {
  return <>{valor === 0 && !siempre ? '—' : pesos(valor)}</>
}

/** A net IVA: nothing under a cent, red and rising when it is to pay, green and in parentheses in favour. */
export function CeldaNeto({ valor }: { valor: number }) {
  const s = sentidoNeto(valor)
  if (s === 'cero')
    return (
      <span data-sentido="cero" className="inline-flex items-center gap-1 text-slate-400">
        <Minus size={12} className="text-slate-500" />
        {pesos(0)}
      </span>
    )
  if (s === 'pagar')
    return (
      <span data-sentido="pagar" className="inline-flex items-center gap-1 text-red-300">
        <TrendingUp size={12} className="text-red-400" />
        {pesos(valor)}
      </span>
    )
  return (
    <span data-sentido="favor" className="inline-flex items-center gap-1 text-green-300">
      <TrendingDown size={12} className="text-green-400" />({pesos(Math.abs(valor))})
    </span>
  )
}

export function PaginaReportes() {
  const [pestana, setPestana] = useState<'iva' | 'canceladas'>('iva')
  return (
    <div className="p-6">
      <Encabezado titulo="Reportes" subtitulo="Análisis fiscal de tus CFDIs" />
      <Pestanas
        opciones={[
          ['iva', 'IVA / ISR Mensual'],
          ['canceladas', 'Canceladas'],
        ]}
        actual={pestana}
        onElegir={setPestana}
      />
      {pestana === 'iva' ? <PestanaIva /> : <PestanaCanceladas />}
    </div>
  )
}

function PestanaIva() {
  const [rfc, setRfc] = useRfcDePestana()
  const [anio, setAnio] = useState(() => String(new Date().getFullYear()))
  const { anios, sabidos } = useAniosDisponibles(rfc, anio, setAnio)
  const { filas, cargadas, cargando, error, recargar } = useCargaPorRfcAnio(rfc, anio, {
    pedir: obtenerReporteIva,
    sinRfc: 'Ingresa un RFC para generar el reporte.',
    falla: 'Error al generar el reporte',
    esperar: !sabidos,
  })

  const s = sumasIva(filas)
  const libro = useExportacion()
  const exportar = () =>
    void libro.exportar(`Reporte_IVA_ISR_${cargadas.rfc}_${cargadas.anio}.xlsx`, (ruta) => guardarLibro(ruta, libroIva(filas, cargadas.anio)))

  return (
    <div>
      <div className="mb-4 flex flex-wrap items-end gap-3">
        <CampoRfc valor={rfc} onChange={setRfc} />
        <CampoAnio etiqueta="Año fiscal" anios={anios} valor={anio} onChange={setAnio} />
        <BotonActualizar cargando={cargando} onClick={recargar} />
        <BotonExcel deshabilitado={filas.length === 0} ocupada={libro.ocupada} error={libro.error} aviso={libro.aviso} onClick={exportar} />
      </div>
      <CajaError texto={error} />
      <div className="mb-3 flex gap-5 text-xs text-slate-400">
        <span className="flex items-center gap-1">
          <TrendingUp size={12} className="text-red-400" />
          IVA neto positivo = a pagar al SAT
        </span>
        <span className="flex items-center gap-1">
          <TrendingDown size={12} className="text-green-400" />
          IVA neto negativo = saldo a favor
        </span>
      </div>
      {cargando ? (
        <Aviso titulo="Calculando impuestos…" />
      ) : filas.length === 0 ? (
        <Aviso titulo={`No hay datos para ${rfc || 'este RFC'} en ${anio}.`} detalle="Importa CFDIs desde Descarga Masiva primero." />
      ) : (
        <>
          <Tabla
            prueba="tabla-iva"
            letra={LETRA_CIFRAS}
            cabeceras={['Mes', 'Ingresos', 'Gastos', 'IVA Trasladado', 'IVA Acreditable', 'IVA Retenido', 'ISR Retenido', 'IEPS Tras.', 'IEPS Acred.', 'IVA Neto']}
            claseCabecera={(h) => (h === 'Mes' ? 'px-1.5!' : 'px-1.5! text-right')}
          >
            <tbody className="font-mono tracking-tight">
              {filas.map((f, i) => (
                <tr key={`${f.mes}-${i}`} className={claseFila(i)}>
                  <td className={`${CELDA_MES} text-slate-200`}>{nombreMes(f.mes)}</td>
                  {CAMPOS_IVA.slice(0, 8).map((k: CampoIva) => (
                    <td key={k} className={CELDA_MONTO}>
                      <Monto valor={f[k]} />
                    </td>
                  ))}
                  <td className={CELDA_MONTO}>
                    <CeldaNeto valor={f.iva_neto} />
                  </td>
                </tr>
              ))}
            </tbody>
            <tfoot className="border-t-2 border-slate-600 bg-slate-800 font-mono font-bold tracking-tight">
              <tr data-prueba="total-anual">
                <td className={CELDA_MES}>Total anual</td>
                {CAMPOS_IVA.slice(0, 6).map((k) => (
                  <td key={k} className={CELDA_MONTO}>
                    <Monto valor={s[k]} siempre />
                  </td>
                ))}
                {(['ieps_trasladado', 'ieps_acreditable'] as const).map((k) => (
                  <td key={k} className={CELDA_MONTO}>
                    {s[k] > 0 ? pesos(s[k]) : '—'}
                  </td>
                ))}
                <td className={CELDA_MONTO}>
                  <CeldaNeto valor={s.iva_neto} />
                </td>
              </tr>
            </tfoot>
          </Tabla>
          <section data-prueba="resumen-declaracion" className="mt-5">
            <h2 className="mb-3 font-semibold text-slate-200">Resumen de declaración {cargadas.anio}</h2>
            {/* Five in a row where the window is wide; at its narrowest the amounts need the room of three. */}
            <div className="grid grid-cols-3 gap-3 lg:grid-cols-5">
              {(
                [
                  ['IVA Trasladado', s.iva_trasladado],
                  ['IVA Acreditable', s.iva_acreditable],
                  ['IVA Retenido', s.iva_retenido],
                  ['ISR Retenido', s.isr_retenido],
                ] as const
              ).map(([t, v]) => (
                <div key={t} className="min-w-0 rounded-lg border border-slate-700 bg-slate-800 p-3">
                  <p className="text-xs text-slate-500">{t}</p>
                  <CifraAjustada texto={pesos(v)} tope="1rem" clase="font-bold text-slate-100" />
                </div>
              ))}
              <div
                data-prueba="iva-enterar"
                className={`min-w-0 rounded-lg border p-3 ${
                  s.iva_neto > 0 ? 'border-red-800/60 bg-red-900/20 text-red-300' : 'border-green-800/60 bg-green-900/20 text-green-300'
                }`}
              >
                <p className="text-xs text-slate-500">IVA a Enterar</p>
                <CifraAjustada
                  texto={s.iva_neto > 0 ? pesos(s.iva_neto) : `(${pesos(Math.abs(s.iva_neto))} a favor)`}
                  tope="1rem"
                  clase="font-bold"
                />
              </div>
            </div>
          </section>
        </>
      )}
    </div>
  )
}
