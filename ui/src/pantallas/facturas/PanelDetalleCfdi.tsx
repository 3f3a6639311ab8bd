import { useEffect, useState, type ReactNode } from 'react'
import { Check, Copy, X } from 'lucide-react'
import { obtenerCfdiDetalle } from '../../api/comandos'
import type { CfdiFila } from '../../api/listaCfdis'
import type { Cfdi } from '../../api/tipos'
import { formatoFecha, formatoMoneda } from '../../lib/formato'
import { conGrupos } from '../comun/calculos'
import { tasaPorcentaje } from './filtros'
import { Insignia } from './Insignia'

type Valor = string | number | boolean | null | undefined

/** A line of the drawer; left out when its value is empty, null or false (0 is shown). */
function Linea({ etiqueta, valor, fuerte }: { etiqueta: string; valor: Valor | ReactNode; fuerte?: boolean }) {
  if (valor === '' || valor === null || valor === undefined || valor === false) return null
  return (
    <div className="flex justify-between gap-4 py-0.5 text-sm">
      <span className="shrink-0 text-slate-500">{etiqueta}</span>
      <span className={`min-w-0 break-words text-right ${fuerte ? 'font-bold text-slate-100' : 'text-slate-200'}`}>{valor}</span>
    </div>
  )
}

function Apartado({ titulo, children }: { titulo: string; children: ReactNode }) {
  return (
    <section className="border-t border-slate-700 px-5 py-4">
      <h3 className="mb-2 text-xs font-semibold uppercase tracking-wider text-slate-400">{titulo}</h3>
      {children}
    </section>
  )
}

/** The right-hand drawer with one CFDI in full; the list row stands in until (or unless) the detail arrives. */
export function PanelDetalleCfdi({ fila, onCerrar }: { fila: CfdiFila; onCerrar(): void }) {
  const [detalle, setDetalle] = useState<Cfdi | null>(null)
  const [cargando, setCargando] = useState(true)
  const [copiado, setCopiado] = useState(false)

  useEffect(() => {
    let vigente = true
    setDetalle(null)
    setCargando(true)
    obtenerCfdiDetalle(fila.uuid)
      .then(
        (d) => vigente && setDetalle(d),
        () => {},
      )
      .finally(() => vigente && setCargando(false))
    return () => {
      vigente = false
    }
  }, [fila.uuid])

  useEffect(() => {
    const alTeclear = (e: KeyboardEvent) => e.key === 'Escape' && onCerrar()
    document.addEventListener('keydown', alTeclear)
    return () => document.removeEventListener('keydown', alTeclear)
  }, [onCerrar])

  useEffect(() => {
    if (!copiado) return
    const t = setTimeout(() => setCopiado(false), 1500)
    return () => clearTimeout(t)
  }, [copiado])

  // The list row has no items, taxes or payroll: until the detail comes, those sections are absent.
  const c: CfdiFila & Partial<Pick<Cfdi, 'impuestos' | 'conceptos' | 'nomina'>> = detalle ?? fila
  // Every amount of a CFDI (its taxes, items and payroll too) is in the CFDI's own currency.
  const propia = (n: number) => formatoMoneda(n, c.moneda)
  const serieFolio = [c.serie, c.folio].filter(Boolean).join(' — ')
  const impuestos = c.impuestos ?? []
  const conceptos = c.conceptos ?? []
  const n = c.nomina

  const copiar = () => {
    void navigator.clipboard?.writeText(c.uuid).then(
      () => setCopiado(true),
      () => {},
    )
  }

  return (
    <div className="fixed inset-0 z-40 flex justify-end">
      <div data-prueba="fondo-detalle" className="aparecer absolute inset-0 bg-black/50" onClick={onCerrar} />
      <aside
        data-prueba="panel-detalle"
        className="entrar-derecha relative h-full overflow-y-auto border-l border-slate-700 bg-slate-900 shadow-2xl"
        style={{ width: 480 }}
      >
        <header className="px-5 py-4">
          <div className="flex items-start justify-between gap-3">
            <div className="flex gap-2">
              <Insignia valor={fila.tipo} />
              <Insignia valor={fila.estatus} />
            </div>
            <button type="button" title="Cerrar" onClick={onCerrar} className="rounded p-1 text-slate-400 hover:bg-slate-800 hover:text-slate-100">
              <X size={16} />
            </button>
          </div>
          <div className="mt-3 flex items-center gap-2">
            <span className="break-all font-mono text-xs text-slate-300">{c.uuid}</span>
            <button type="button" title="Copiar" onClick={copiar} className="rounded p-1 text-slate-400 hover:bg-slate-800 hover:text-slate-100">
              {copiado ? <Check size={14} className="text-green-400" /> : <Copy size={14} />}
            </button>
          </div>
          {cargando && <p className="mt-2 text-xs text-slate-500">Cargando detalle…</p>}
        </header>

        <Apartado titulo="General">
          <Linea etiqueta="Fecha" valor={formatoFecha(c.fecha)} />
          <Linea etiqueta="Fecha timbrado" valor={formatoFecha(c.fecha_timbrado)} />
          <Linea etiqueta="Serie / Folio" valor={serieFolio} />
          <Linea etiqueta="Lugar expedición" valor={c.lugar_expedicion} />
          <Linea etiqueta="Método de pago" valor={c.metodo_pago} />
          <Linea etiqueta="Forma de pago" valor={c.forma_pago} />
          <Linea etiqueta="Uso CFDI" valor={c.uso_cfdi} />
        </Apartado>
        <Apartado titulo="Emisor">
          <Linea etiqueta="RFC" valor={c.rfc_emisor && <span className="font-mono">{c.rfc_emisor}</span>} />
          <Linea etiqueta="Nombre" valor={c.nombre_emisor} />
        </Apartado>
        <Apartado titulo="Receptor">
          <Linea etiqueta="RFC" valor={c.rfc_receptor && <span className="font-mono">{c.rfc_receptor}</span>} />
          <Linea etiqueta="Nombre" valor={c.nombre_receptor} />
        </Apartado>
        <Apartado titulo="Importes">
          <Linea etiqueta="Subtotal" valor={propia(c.subtotal)} />
          {c.descuento > 0 && <Linea etiqueta="Descuento" valor={propia(c.descuento)} />}
          <Linea etiqueta="Total" valor={propia(c.total)} fuerte />
          {c.moneda !== 'MXN' && <Linea etiqueta="Tipo de cambio" valor={c.tipo_cambio} />}
        </Apartado>

        {impuestos.length > 0 && (
          <Apartado titulo="Impuestos">
            <table className="w-full text-xs">
              <thead className="text-left text-slate-500">
                <tr>
                  <th className="py-1">Tipo</th>
                  <th>T/R</th>
                  <th>Tasa</th>
                  <th className="text-right">Base</th>
                  <th className="text-right">Importe</th>
                </tr>
              </thead>
              <tbody className="text-slate-200">
                {impuestos.map((i, k) => (
                  <tr key={k}>
                    <td className="py-1">{i.tipo}</td>
                    <td>{i.traslado_retencion === 'Traslado' ? 'Tras.' : 'Ret.'}</td>
                    <td>{tasaPorcentaje(i.tasa)}</td>
                    <td className="text-right font-mono">{propia(i.base_impuesto)}</td>
                    <td className="text-right font-mono">{propia(i.importe)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </Apartado>
        )}

        {conceptos.length > 0 && (
          <Apartado titulo={`Conceptos (${conGrupos(conceptos.length)})`}>
            <div className="space-y-2">
              {conceptos.map((k, i) => (
                <div key={i} data-prueba="concepto" className="rounded-lg bg-slate-800 p-3 text-xs">
                  <p className="text-sm text-slate-100">{k.descripcion}</p>
                  <div className="mt-1 flex justify-between text-slate-400">
                    <span>
                      {k.cantidad} {k.unidad || k.clave_unidad} @ {propia(k.valor_unitario)}
                    </span>
                    <span className="font-mono text-slate-200">{propia(k.importe)}</span>
                  </div>
                  {k.descuento > 0 && <p className="text-right text-slate-500">Desc. {propia(k.descuento)}</p>}
                </div>
              ))}
            </div>
          </Apartado>
        )}

        {n && (
          <Apartado titulo="Nómina">
            <Linea etiqueta="Tipo" valor={n.tipo_nomina === 'O' ? 'Ordinaria' : 'Extraordinaria'} />
            <Linea etiqueta="Período" valor={[n.fecha_inicial_pago, n.fecha_final_pago].filter(Boolean).join(' – ')} />
            <Linea etiqueta="Fecha pago" valor={n.fecha_pago} />
            <Linea etiqueta="Días pagados" valor={n.num_dias_pagados} />
            <Linea etiqueta="RFC patrón" valor={n.rfc_patron} />
            <Linea etiqueta="CURP" valor={n.curp_trabajador} />
            <Linea etiqueta="NSS" valor={n.num_seguridad_social} />
            <Linea etiqueta="Salario base" valor={propia(n.salario_base)} />
            <Linea etiqueta="SDI" valor={propia(n.salario_diario_integrado)} />
            <div className="mt-3 grid grid-cols-3 gap-2 text-center text-xs">
              <div className="rounded-lg bg-green-900/20 p-2">
                <p className="text-slate-500">Percepciones</p>
                <p className="font-mono text-green-300">{propia(n.total_percepciones)}</p>
              </div>
              <div className="rounded-lg bg-red-900/20 p-2">
                <p className="text-slate-500">Deducciones</p>
                <p className="font-mono text-red-300">{propia(n.total_deducciones)}</p>
              </div>
              <div className="rounded-lg bg-slate-800 p-2">
                <p className="text-slate-500">Otros pagos</p>
                <p className="font-mono text-slate-200">{propia(n.total_otros_pagos)}</p>
              </div>
            </div>
          </Apartado>
        )}
      </aside>
    </div>
  )
}
