import { useState } from 'react'
import { CircleCheck, Clock, TriangleAlert } from 'lucide-react'
import { guardarLibro, obtenerConciliacionPpd } from '../../api/comandos'
import { formatoFecha, formatoMoneda } from '../../lib/formato'
import { conGrupos, serieFolio } from '../comun/calculos'
import { ALTO_FILA_DOBLE, TablaLarga } from '../comun/filasVirtuales'
import { useAniosDisponibles, useCampoRfcSiguiendoActivo, useCargaPorRfcAnio, useExportacion } from '../comun/ganchos'
import {
  Aviso,
  BotonActualizar,
  BotonExcel,
  CajaError,
  CampoAnio,
  CampoRfc,
  CeldasEmisorReceptor,
  CifraAjustada,
  CLASE_CAMPO,
  claseFila,
  Encabezado,
  Etiqueta,
} from '../comun/piezas'
import { antiguedad, conteos, ESTADOS, filasMostradas, libroConciliacion, montoDeEstado, totalesEnPesos } from './calculos'

// Sums are in pesos; a row's own amounts are in its own currency.
const pesos = (n: number) => formatoMoneda(n, 'MXN')

const ESTILO: Record<string, { clase: string; Icono?: typeof Clock }> = {
  Pagado: { clase: 'text-green-300 bg-green-900/30 border-green-800/50', Icono: CircleCheck },
  Parcial: { clase: 'text-yellow-300 bg-yellow-900/30 border-yellow-800/50', Icono: Clock },
  Pendiente: { clase: 'text-red-300 bg-red-900/30 border-red-800/50', Icono: TriangleAlert },
}
const ESTILO_OTRO = { clase: 'text-slate-300 bg-slate-800 border-slate-700', Icono: undefined }

const COLOR_TRAMO = {
  green: 'border-green-800/50 bg-green-900/20 text-green-300',
  yellow: 'border-yellow-800/50 bg-yellow-900/20 text-yellow-300',
  orange: 'border-orange-800/50 bg-orange-900/20 text-orange-300',
  red: 'border-red-800/50 bg-red-900/20 text-red-300',
}

function InsigniaEstado({ estado }: { estado: string }) {
  const { clase, Icono } = ESTILO[estado] ?? ESTILO_OTRO
  return (
    <span className={`inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-xs ${clase}`}>
      {Icono && <Icono size={12} />}
      {estado}
    </span>
  )
}

// Ten columns, three of them amounts up to 9,999,999,999.99: the small size of the type, and the
// figures a little tighter.
const CELDA = 'px-1.5 py-2 whitespace-nowrap text-xs'
const MONTO = 'font-mono tracking-tight'

export function PaginaConciliacion() {
  const [rfc, setRfc] = useCampoRfcSiguiendoActivo()
  const [anio, setAnio] = useState(() => String(new Date().getFullYear()))
  const { anios, sabidos } = useAniosDisponibles(rfc, anio, setAnio)
  // An empty RFC is asked for as it is: the answer says what is missing.
  const { filas, cargadas, cargando, error, recargar } = useCargaPorRfcAnio(rfc, anio, {
    pedir: obtenerConciliacionPpd,
    falla: 'Error al cargar la conciliación',
    esperar: !sabidos,
  })
  const [estado, setEstado] = useState('')

  const c = conteos(filas)
  const mostradas = filasMostradas(filas, estado)
  const tramos = antiguedad(filas, new Date())
  const totales = totalesEnPesos(mostradas)
  const libro = useExportacion()
  const exportar = () =>
    void libro.exportar(`Conciliacion_PPD_${cargadas.rfc}_${cargadas.anio}.xlsx`, (ruta) => guardarLibro(ruta, libroConciliacion(mostradas)))

  return (
    <div className="p-6">
      <Encabezado titulo="Conciliación PPD" subtitulo="Facturas PPD con su estado de cobro vs complementos de pago">
        <BotonActualizar cargando={cargando} onClick={recargar} />
        <BotonExcel deshabilitado={mostradas.length === 0} ocupada={libro.ocupada} error={libro.error} aviso={libro.aviso} onClick={exportar} />
      </Encabezado>

      <div className="mb-4 flex flex-wrap items-end gap-3">
        <CampoRfc valor={rfc} onChange={setRfc} />
        <CampoAnio etiqueta="Año fiscal" anios={anios} valor={anio} onChange={setAnio} />
        <Etiqueta texto="Estado">
          <select aria-label="Estado" className={CLASE_CAMPO} value={estado} onChange={(e) => setEstado(e.target.value)}>
            <option value="">Todos ({conGrupos(filas.length)})</option>
            {ESTADOS.map((e) => (
              <option key={e} value={e}>
                {e} ({conGrupos(c[e])})
              </option>
            ))}
          </select>
        </Etiqueta>
      </div>

      {filas.length > 0 && (
        <div data-prueba="tarjetas-estado" className="mb-4 grid grid-cols-3 gap-3">
          {ESTADOS.map((e) => {
            const { clase, Icono } = ESTILO[e]
            return (
              <div key={e} className={`rounded-xl border p-4 ${clase}`}>
                <div className="flex items-center justify-between">
                  <span className="flex items-center gap-1.5 text-sm font-medium">
                    {Icono && <Icono size={14} />}
                    {e}
                  </span>
                  <span className="font-mono text-lg font-bold">{conGrupos(c[e])}</span>
                </div>
                <p className="mt-1 text-xs text-slate-400">
                  {e === 'Pendiente' ? 'Saldo pendiente:' : 'Monto total:'}{' '}
                  <span className="whitespace-nowrap font-mono">{pesos(montoDeEstado(filas, e))}</span>
                </p>
              </div>
            )
          })}
        </div>
      )}

      {c.Pendiente > 0 && (
        <section data-prueba="antiguedad" className="mb-4 rounded-xl border border-slate-700 bg-slate-800 p-4">
          <h2 className="mb-3 text-sm font-semibold text-slate-200">Antigüedad de cartera pendiente</h2>
          <div className="grid grid-cols-4 gap-3">
            {tramos.map((t) => (
              <div key={t.etiqueta} className={`min-w-0 rounded-lg border p-3 ${COLOR_TRAMO[t.color]}`}>
                <p className="text-xs">{t.etiqueta}</p>
                <p className="font-mono font-bold">{conGrupos(t.cuenta)} fact.</p>
                <CifraAjustada texto={pesos(t.saldo)} tope="0.75rem" clase="text-xs" />
              </div>
            ))}
          </div>
        </section>
      )}

      {mostradas.length > 0 && (
        <p data-prueba="linea-totales" className="mb-3 flex flex-wrap gap-5 text-sm text-slate-400">
          <span>
            Total facturas: <span className="whitespace-nowrap font-mono text-slate-200">{pesos(totales.total)}</span>
          </span>
          <span>
            Total pagado: <span className="whitespace-nowrap font-mono text-green-300">{pesos(totales.pagado)}</span>
          </span>
          <span>
            Saldo insoluto: <span className="whitespace-nowrap font-mono text-red-300">{pesos(totales.saldo)}</span>
          </span>
        </p>
      )}

      <CajaError texto={error} />

      {cargando ? (
        <Aviso titulo="Cargando conciliación…" />
      ) : mostradas.length === 0 ? (
        <Aviso
          titulo={`No hay facturas PPD ${estado ? `con estado "${estado}" ` : ''}para estos filtros.`}
          detalle="Importa CFDIs de tipo Ingreso con Método de Pago PPD y sus complementos de pago."
        />
      ) : (
        // Ten columns: narrower padding, names and amounts, and titles over two lines where they
        // have a space, so the whole row reads at the window's first size.
        <TablaLarga
          prueba="tabla-ppd"
          cabeceras={['Fecha', 'Serie/Folio', 'Emisor', 'Receptor', 'Total', 'Pagado', 'Saldo', 'Pagos', 'Último Pago', 'Estado']}
          claseCabecera={() => 'px-1.5!'}
          cuenta={mostradas.length}
          alto={ALTO_FILA_DOBLE}
          fila={(i, estilo) => {
            const f = mostradas[i]
            const propia = (n: number) => formatoMoneda(n, f.moneda)
            return (
              <tr key={`${f.uuid_ppd}-${i}`} style={estilo} className={claseFila(i)}>
                <td className={CELDA}>{formatoFecha(f.fecha)}</td>
                <td className={CELDA}>{serieFolio(f.serie, f.folio)}</td>
                <CeldasEmisorReceptor cfdi={f} ancho={88} clase={CELDA} />
                <td className={`${CELDA} ${MONTO}`}>{propia(f.total)}</td>
                <td className={`${CELDA} ${MONTO}`}>{f.total_pagado > 0 ? propia(f.total_pagado) : '—'}</td>
                <td className={`${CELDA} ${MONTO}`}>{f.saldo_insoluto > 0.001 ? propia(f.saldo_insoluto) : '—'}</td>
                <td className={CELDA}>{conGrupos(f.num_pagos)}</td>
                <td className={CELDA}>{f.ultimo_pago ? formatoFecha(f.ultimo_pago) : '—'}</td>
                <td className={CELDA}>
                  <InsigniaEstado estado={f.estado} />
                </td>
              </tr>
            )
          }}
        />
      )}
    </div>
  )
}
