import { ALTO_FILA_DOBLE, TablaLarga } from '../comun/filasVirtuales'
import { useState } from 'react'
import { FileText, Info } from 'lucide-react'
import { generarTxtDiot, guardarLibro, obtenerDiot } from '../../api/comandos'
import { SelectorPeriodo } from '../../componentes/SelectorPeriodo'
import { guardarTxt } from '../../lib/dialogos'
import { textoDeFalla } from '../../lib/errores'
import { formatoMoneda } from '../../lib/formato'
import { conGrupos } from '../comun/calculos'
import { useCampoRfcSiguiendoActivo, useCargaPorRfcAnio, useExportacion } from '../comun/ganchos'
import {
  Aviso,
  BotonActualizar,
  BotonExcel,
  CajaError,
  CajaExito,
  CampoBuscar,
  CampoRfc,
  CifraAjustada,
  CLASE_CAMPO,
  CLASE_CELDA,
  claseFila,
  Encabezado,
  NombreRfc,
} from '../comun/piezas'
import { periodoAnterior, tituloPeriodo } from '../../lib/periodos'
import { buscarLineas, libroDiot, totalesDiot } from './calculos'

const pesos = (n: number) => formatoMoneda(n, 'MXN')
const guion = (n: number) => (n === 0 ? '—' : conGrupos(n))

export function PaginaDiot() {
  const [rfc, setRfc] = useCampoRfcSiguiendoActivo()
  const [periodo, setPeriodo] = useState(() => periodoAnterior(new Date()))
  const {
    filas: lineas,
    cargadas: { rfc: rfcCargado, anio: periodoCargado },
    cargando,
    error,
    recargar,
  } = useCargaPorRfcAnio(rfc, periodo, {
    pedir: obtenerDiot,
    sinRfc: 'Ingresa RFC y período.',
    tambienSinAnio: true,
    falla: 'Error al generar DIOT',
  })
  const [busqueda, setBusqueda] = useState('')

  const t = totalesDiot(lineas)
  const visibles = buscarLineas(lineas, busqueda)
  const titulo = tituloPeriodo(periodo)

  const libro = useExportacion()
  const exportarExcel = () =>
    void libro.exportar(`DIOT_${rfcCargado}_${periodoCargado}.xlsx`, (ruta) => guardarLibro(ruta, libroDiot(lineas, periodoCargado)))
  // Saving the SAT text says how it went, right under the button that started it.
  const [resultadoTxt, setResultadoTxt] = useState<{ ok: boolean; texto: string } | null>(null)
  const exportarTxt = async () => {
    setResultadoTxt(null)
    try {
      const texto = await generarTxtDiot(lineas)
      if (await guardarTxt(texto, `DIOT_${rfcCargado}_${periodoCargado}.txt`))
        setResultadoTxt({ ok: true, texto: 'Archivo TXT de la DIOT guardado.' })
    } catch (falla) {
      setResultadoTxt({ ok: false, texto: textoDeFalla(falla, 'Error al guardar el TXT') })
    }
  }

  return (
    <div className="p-6">
      <Encabezado titulo="DIOT" subtitulo={`Declaración Informativa de Operaciones con Terceros — ${titulo}`}>
        <BotonActualizar cargando={cargando} onClick={recargar} />
        <BotonExcel texto="Excel" deshabilitado={lineas.length === 0} ocupada={libro.ocupada} error={libro.error} aviso={libro.aviso} onClick={exportarExcel} />
        <button
          type="button"
          onClick={() => void exportarTxt()}
          disabled={lineas.length === 0}
          className="flex items-center gap-1.5 rounded-md bg-blue-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-blue-800 disabled:cursor-not-allowed disabled:opacity-40"
        >
          <FileText size={14} />
          Exportar TXT (SAT)
        </button>
      </Encabezado>
      {resultadoTxt && (resultadoTxt.ok ? <CajaExito texto={resultadoTxt.texto} /> : <CajaError texto={resultadoTxt.texto} />)}

      <div className="mb-4 flex flex-wrap items-end gap-3">
        <CampoRfc etiqueta="RFC del contribuyente" valor={rfc} onChange={setRfc} placeholder="RFC" />
        <div role="group" aria-label="Período (mes a declarar)" className="flex flex-col gap-1 text-xs text-slate-400">
          Período (mes a declarar)
          <SelectorPeriodo value={periodo} onChange={setPeriodo} className={CLASE_CAMPO} />
        </div>
      </div>

      <div className="mb-4 flex gap-3 rounded-lg border border-blue-800/50 bg-blue-900/20 px-4 py-3 text-xs text-blue-200">
        <Info size={16} className="shrink-0 text-blue-400" />
        <p>
          El TXT generado usa el <b>formato 2025</b> (54 campos, UTF-8) para carga batch en el portal del SAT. Incluye proveedores
          nacionales (tipo 04) y operaciones globales sin RFC (tipo 15/87). Los campos de zona fronteriza (RFN/RFS), importaciones e
          IVA no acreditable se dejan vacíos si no aplican. Verifica los montos antes de presentar.
        </p>
      </div>

      <CajaError texto={error} />

      {lineas.length > 0 && (
        <>
          <div data-prueba="cifras" className="mb-4 grid grid-cols-4 gap-3">
            {(
              [
                ['Proveedores', conGrupos(lineas.length)],
                ['Total operaciones', pesos(t.total_operaciones)],
                ['IVA 16% acreditable', pesos(t.iva_16)],
                ['IVA retenido', pesos(t.iva_retenido)],
              ] as const
            ).map(([e, v]) => (
              <div key={e} className="min-w-0 rounded-xl border border-slate-700 bg-slate-800 p-4">
                <p className="text-xs text-slate-500">{e}</p>
                <CifraAjustada texto={v} tope="1.125rem" clase="mt-1 text-lg font-bold text-slate-100" />
              </div>
            ))}
          </div>
          <CampoBuscar
            etiqueta="Buscar proveedor"
            placeholder="Buscar RFC o nombre de proveedor…"
            valor={busqueda}
            onChange={setBusqueda}
          />
        </>
      )}

      {cargando ? (
        <Aviso titulo="Generando DIOT…" />
      ) : lineas.length === 0 ? (
        <Aviso
          titulo={`No hay operaciones con terceros para ${rfc || 'este RFC'} en ${titulo}.`}
          detalle="Importa las facturas recibidas de ese período desde Descarga Masiva."
        />
      ) : (
        <TablaLarga
          prueba="tabla-diot"
          cabeceras={['Tipo', 'RFC / Proveedor', 'CFDIs', 'Total ops.', 'IVA 16%', 'IVA 8%', 'IVA 0%', 'Exento', 'IVA Retenido']}
          claseCabecera={(h) =>
            h === 'Tipo' || h === 'RFC / Proveedor'
              ? ''
              : h === 'CFDIs'
                ? 'text-center'
                : h === 'IVA 16%'
                  ? 'text-right text-green-400'
                  : h === 'IVA Retenido'
                    ? 'text-right text-yellow-400'
                    : 'text-right'
          }
          claseCuerpo="font-mono"
          cuenta={visibles.length}
          alto={ALTO_FILA_DOBLE}
          fila={(i, estilo) => {
            const l = visibles[i]
            return (
                <tr key={`${l.rfc_tercero}-${i}`} style={estilo} className={claseFila(i)}>
                  <td className={CLASE_CELDA}>
                    <span
                      className={`rounded px-2 py-0.5 text-xs ${l.tipo_tercero === '04' ? 'bg-blue-900/40 text-blue-300' : 'bg-slate-700 text-slate-300'}`}
                    >
                      {l.tipo_tercero}
                    </span>
                  </td>
                  <td className={`${CLASE_CELDA} font-sans`}>
                    <NombreRfc nombre={l.nombre} sinNombre="—" rfc={l.rfc_tercero || 'Sin RFC'} ancho={220} />
                  </td>
                  <td className={`${CLASE_CELDA} text-center`}>{conGrupos(l.num_cfdi)}</td>
                  <td className={`${CLASE_CELDA} text-right`}>{conGrupos(l.total_operaciones)}</td>
                  <td className={`${CLASE_CELDA} text-right`}>{guion(l.iva_16)}</td>
                  <td className={`${CLASE_CELDA} text-right`}>{guion(l.iva_8)}</td>
                  <td className={`${CLASE_CELDA} text-right`}>{guion(l.iva_0)}</td>
                  <td className={`${CLASE_CELDA} text-right`}>{guion(l.iva_exento)}</td>
                  <td className={`${CLASE_CELDA} text-right`}>{guion(l.iva_retenido)}</td>
                </tr>
            )
          }}
          pie={
            <tfoot className="sticky bottom-0 border-t-2 border-slate-600 bg-slate-800 font-mono font-bold">
              <tr data-prueba="total-diot">
                <td className={`${CLASE_CELDA} font-sans`} colSpan={2}>
                  Total — {conGrupos(lineas.length)} proveedores
                </td>
                <td className={`${CLASE_CELDA} text-center`}>{conGrupos(t.num_cfdi)}</td>
                <td className={`${CLASE_CELDA} text-right`}>{conGrupos(t.total_operaciones)}</td>
                <td className={`${CLASE_CELDA} text-right`}>{conGrupos(t.iva_16)}</td>
                {([t.iva_8, t.iva_0, t.iva_exento, t.iva_retenido] as const).map((v, i) => (
                  <td key={i} className={`${CLASE_CELDA} text-right`}>
                    {v > 0 ? conGrupos(v) : '—'}
                  </td>
                ))}
              </tr>
            </tfoot>
          }
        />
      )}
    </div>
  )
}
