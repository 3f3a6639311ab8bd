import { useMemo } from 'react'
import { Link } from 'react-router'
import {
  ChartNoAxesColumn,
  Download,
  FileCheck,
  FileSpreadsheet,
  FileText,
  GitMerge,
  ShieldAlert,
  TrendingDown,
  TrendingUp,
  TriangleAlert,
  Users,
  Wallet,
  type LucideIcon,
} from 'lucide-react'
import { useCfdiStore } from '../../estado/cfdiStore'
import { useFielStore } from '../../estado/fielStore'
import { formatoFecha, formatoMoneda } from '../../lib/formato'
import { periodoDe, tituloPeriodo } from '../../lib/periodos'
import { conGrupos } from '../comun/calculos'
import { Aviso, CajaError } from '../comun/piezas'
import { useCfdisDelMes } from './cfdisDelMes'
import { diasParaVencer, resumenMes, saludo } from './resumen'
import { TarjetaResumen } from './TarjetaResumen'

// The sidebar's routes but the first and the last, with their icons and a line each.
const ACCESOS: [ruta: string, etiqueta: string, Icono: LucideIcon, descripcion: string][] = [
  ['/descarga', 'Descarga Masiva', Download, 'Obtener CFDIs del SAT'],
  ['/facturas', 'Facturas', FileText, 'Consultar y filtrar CFDIs'],
  ['/reportes', 'Reportes IVA / ISR', ChartNoAxesColumn, 'Resumen fiscal mensual'],
  ['/conciliacion', 'Conciliación PPD', GitMerge, 'Facturas pendientes de pago'],
  ['/nomina', 'Nómina', Users, 'Resumen de nómina'],
  ['/diot', 'DIOT', Wallet, 'Declaración informativa'],
  ['/listas', 'Listas Negras', ShieldAlert, 'Alertas SAT 69-B'],
  ['/exportar', 'Exportar Excel', FileSpreadsheet, 'Reportes detallados'],
]

const pesos = (n: number) => formatoMoneda(n, 'MXN')

export function PaginaInicio() {
  const fielInfo = useFielStore((s) => s.fielInfo)
  const rfcActivo = useFielStore((s) => s.rfcActivo)
  const fieles = useFielStore((s) => s.fieles)
  const cfdis = useCfdiStore((s) => s.cfdis)
  const rfcCargado = useCfdiStore((s) => s.rfcCargado)

  // The clock is read at every drawing.
  const ahora = new Date()
  const periodo = periodoDe(ahora)
  const mes = tituloPeriodo(periodo)
  const dias = fielInfo ? diasParaVencer(fielInfo.fecha_vencimiento, ahora) : null

  // The invoices screen's list, when it holds the active RFC's; otherwise (after a start, or a
  // change of the active RFC) the month's figures come from that month's CFDIs alone.
  const conLista = !!rfcActivo && rfcCargado === rfcActivo
  const delMes = useCfdisDelMes(rfcActivo, periodo, !!rfcActivo && !conLista)
  const filasMes = conLista ? cfdis : delMes.mes?.filas
  const faltaLista = !!rfcActivo && !filasMes
  const error = conLista ? '' : delMes.error
  const resumen = useMemo(
    () => (rfcActivo ? resumenMes(filasMes ?? [], rfcActivo, periodo) : null),
    [filasMes, rfcActivo, periodo],
  )

  return (
    <div className="max-w-4xl p-6">
      <h1 className="text-2xl font-bold text-slate-100">{saludo(ahora, fielInfo?.nombre)}</h1>
      <p className="mt-0.5 text-sm text-slate-500">
        {rfcActivo ? `RFC activo: ${rfcActivo} · ${mes}` : 'Carga una e.firma para comenzar'}
      </p>

      {fielInfo && dias !== null && dias <= 30 && (
        <div
          data-prueba="aviso-vencimiento"
          className={`mt-5 flex items-start gap-3 rounded-xl border px-4 py-3 ${
            dias <= 7 ? 'border-red-700 bg-red-900/30 text-red-300' : 'border-amber-700 bg-amber-900/30 text-amber-300'
          }`}
        >
          <TriangleAlert size={18} className="mt-0.5 shrink-0" />
          <div>
            <p className="text-sm font-semibold">
              {dias <= 0 ? 'Tu e.firma ha vencido' : `Tu e.firma vence en ${conGrupos(dias)} día${dias === 1 ? '' : 's'}`}
            </p>
            <p className="text-xs opacity-80">
              Renuévala en el portal del SAT antes de que expire. Vence el {formatoFecha(fielInfo.fecha_vencimiento)}.
            </p>
          </div>
        </div>
      )}

      {!fielInfo && (
        <div data-prueba="sin-fiel" className="mt-5 rounded-xl border border-blue-800/40 bg-blue-900/20 px-6 py-8 text-center">
          <FileCheck size={36} className="mx-auto text-blue-400" />
          <p className="mt-3 font-semibold text-slate-100">No hay e.firma cargada</p>
          <p className="mt-1 text-sm text-slate-400">Carga tu e.firma para comenzar a gestionar tus CFDIs.</p>
          <Link
            to="/descarga"
            className="mt-4 inline-flex items-center gap-2 rounded-md bg-blue-700 px-4 py-2 text-sm font-medium text-white hover:bg-blue-800"
          >
            <Download size={14} />
            Cargar e.firma
          </Link>
        </div>
      )}

      {resumen && faltaLista && (
        <section data-prueba="resumen-mes" className="mt-6">
          <h2 className="mb-3 text-xs font-semibold uppercase tracking-wider text-slate-400">{mes}</h2>
          {error ? <CajaError texto={error} /> : <Aviso titulo="Cargando CFDIs…" />}
        </section>
      )}

      {resumen && !faltaLista && (
        <section data-prueba="resumen-mes" className="mt-6">
          <h2 className="mb-3 text-xs font-semibold uppercase tracking-wider text-slate-400">{mes}</h2>
          <div className="grid grid-cols-2 gap-3 sm:grid-cols-4">
            <TarjetaResumen etiqueta="Ingresos vigentes" valor={pesos(resumen.ingresos)} linea={`${conGrupos(resumen.total)} CFDIs`} color="green" />
            <TarjetaResumen etiqueta="Gastos vigentes" valor={pesos(resumen.gastos)} color="red" />
            <TarjetaResumen etiqueta="Nómina vigente" valor={pesos(resumen.nomina)} color="purple" />
            <TarjetaResumen
              etiqueta="Cancelados"
              valor={conGrupos(resumen.cancelados)}
              linea="en el mes"
              color={resumen.cancelados > 0 ? 'red' : 'slate'}
            />
          </div>
          <div data-prueba="saldo-neto" className="mt-3 flex items-center justify-between rounded-xl bg-slate-800 px-4 py-3">
            <span className="text-sm text-slate-400">Saldo neto del mes (Ingresos − Gastos − Nómina)</span>
            <span className="flex items-center gap-2 font-mono font-bold text-slate-100">
              {resumen.saldoNeto >= 0 ? (
                <TrendingUp size={16} className="text-green-300" />
              ) : (
                <TrendingDown size={16} className="text-red-300" />
              )}
              {pesos(Math.abs(resumen.saldoNeto))}
            </span>
          </div>
        </section>
      )}

      {fieles.length > 1 && (
        <section data-prueba="fieles-guardadas" className="mt-6">
          <h2 className="mb-3 text-xs font-semibold uppercase tracking-wider text-slate-400">FIELs guardadas</h2>
          <div className="grid grid-cols-2 gap-3">
            {fieles.map((f) => {
              const activa = f.fielInfo.rfc === rfcActivo
              return (
                <div
                  key={f.id}
                  data-activa={activa}
                  className={`rounded-lg border px-4 py-3 ${activa ? 'border-blue-600 bg-blue-900/20' : 'border-slate-700 bg-slate-800'}`}
                >
                  <p className={`font-mono text-sm font-bold ${activa ? 'text-blue-300' : 'text-slate-200'}`}>{f.fielInfo.rfc}</p>
                  <p className="truncate text-xs text-slate-500">{f.fielInfo.nombre}</p>
                </div>
              )
            })}
          </div>
        </section>
      )}

      <section className="mt-6">
        <h2 className="mb-3 text-xs font-semibold uppercase tracking-wider text-slate-400">Accesos rápidos</h2>
        <div data-prueba="accesos" className="grid grid-cols-2 gap-3 sm:grid-cols-4">
          {ACCESOS.map(([ruta, etiqueta, Icono, descripcion]) => {
            return (
              <Link
                key={ruta}
                to={ruta}
                className="group rounded-xl border border-slate-700 bg-slate-800 p-4 transition-colors hover:border-slate-600 hover:bg-slate-700/60"
              >
                <Icono size={18} className="text-slate-400 group-hover:text-blue-400" />
                <p className="mt-2 text-sm font-medium text-slate-100">{etiqueta}</p>
                <p className="text-xs text-slate-500">{descripcion}</p>
              </Link>
            )
          })}
        </div>
      </section>
    </div>
  )
}
