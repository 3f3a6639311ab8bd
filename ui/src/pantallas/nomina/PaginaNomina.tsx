import { useMemo, useState } from 'react'
import { Calendar, Users } from 'lucide-react'
import { guardarLibro, obtenerNomina } from '../../api/comandos'
import { formatoMoneda } from '../../lib/formato'
import { nombreMes } from '../../lib/periodos'
import { conGrupos } from '../comun/calculos'
import { ALTO_FILA_DOBLE, TablaLarga } from '../comun/filasVirtuales'
import { useAniosDisponibles, useCampoRfcSiguiendoActivo, useCargaPorRfcAnio, useExportacion } from '../comun/ganchos'
import {
  Aviso,
  BotonActualizar,
  BotonExcel,
  CajaError,
  CampoAnio,
  CampoBuscar,
  CampoRfc,
  CifraAjustada,
  CLASE_CELDA,
  claseFila,
  Encabezado,
  NombreRfc,
  Tabla,
} from '../comun/piezas'
import { buscarTrabajadores, cifrasAnuales, libroNomina, porMes, porTrabajador } from './calculos'

const pesos = (n: number) => formatoMoneda(n, 'MXN')

// Nine columns, three of them amounts up to 9,999,999,999.99, shown whole at the window's first
// size: narrower padding and a slightly smaller, tighter figure.
const CELDA = 'px-1.5 py-2'
const MONTO = 'font-mono text-[13px] tracking-tight'

export function PaginaNomina() {
  const [rfc, setRfc] = useCampoRfcSiguiendoActivo()
  const [anio, setAnio] = useState(() => String(new Date().getFullYear()))
  const { anios, sabidos } = useAniosDisponibles(rfc, anio, setAnio)
  const {
    filas: recibos,
    cargadas,
    cargando,
    error,
    recargar,
  } = useCargaPorRfcAnio(rfc, anio, {
    pedir: obtenerNomina,
    sinRfc: 'Ingresa un RFC.',
    falla: 'Error al cargar nómina',
    esperar: !sabidos,
  })
  const [vistaActual, setVista] = useState<'mensual' | 'trabajadores'>('mensual')
  const [busqueda, setBusqueda] = useState('')

  const meses = useMemo(() => porMes(recibos), [recibos])
  const trabajadores = useMemo(() => porTrabajador(recibos), [recibos])
  const anual = useMemo(() => cifrasAnuales(recibos), [recibos])
  const visibles = buscarTrabajadores(trabajadores, busqueda)
  const libro = useExportacion()
  const exportar = () =>
    void libro.exportar(`Nomina_${cargadas.rfc}_${cargadas.anio}.xlsx`, (ruta) => guardarLibro(ruta, libroNomina(recibos)))

  return (
    <div className="p-6">
      <Encabezado titulo="Nómina" subtitulo="CFDIs de nómina emitidos o recibidos">
        <BotonActualizar cargando={cargando} onClick={recargar} />
        <BotonExcel deshabilitado={recibos.length === 0} ocupada={libro.ocupada} error={libro.error} aviso={libro.aviso} onClick={exportar} />
      </Encabezado>
      <div className="mb-4 flex flex-wrap items-end gap-3">
        <CampoRfc etiqueta="RFC patrón / trabajador" valor={rfc} onChange={setRfc} placeholder="RFC" />
        <CampoAnio etiqueta="Año" anios={anios} valor={anio} onChange={setAnio} />
      </div>
      <CajaError texto={error} />

      {recibos.length > 0 && (
        <>
          <div data-prueba="cifras" className="mb-4 grid grid-cols-4 gap-3">
            <Cifra Icono={Calendar} etiqueta="CFDIs" valor={conGrupos(recibos.length)} />
            <Cifra Icono={Users} etiqueta="Trabajadores" valor={conGrupos(anual.trabajadores)} />
            <Cifra etiqueta="Percepciones" valor={pesos(anual.total_percepciones)} />
            <Cifra etiqueta="Neto pagado" valor={pesos(anual.neto)} />
          </div>
          <div className="mb-3 flex gap-1">
            {(
              [
                ['mensual', 'Por mes'],
                ['trabajadores', 'Por trabajador'],
              ] as const
            ).map(([v, t]) => (
              <button
                key={v}
                type="button"
                aria-pressed={vistaActual === v}
                onClick={() => {
                  setVista(v)
                  setBusqueda('')
                }}
                className={`rounded-md px-3 py-1.5 text-xs ${vistaActual === v ? 'bg-blue-700 text-white' : 'bg-slate-800 text-slate-300 hover:bg-slate-700'}`}
              >
                {t}
              </button>
            ))}
          </div>
        </>
      )}

      {cargando ? (
        <Aviso titulo="Cargando nómina…" />
      ) : recibos.length === 0 ? (
        <Aviso
          titulo={`No hay CFDIs de nómina para ${rfc || 'este RFC'} en ${anio}.`}
          detalle="Descarga e importa los XMLs de nómina desde Descarga Masiva."
        />
      ) : vistaActual === 'mensual' ? (
        <Tabla
          prueba="tabla-meses"
          cabeceras={['Mes', 'CFDIs', 'Trabajadores', 'Percepciones', 'Deducciones', 'Otros pagos', 'Neto']}
          claseCabecera={(h) => (h === 'Neto' ? 'text-right' : '')}
        >
          <tbody>
            {meses.map((m, i) => (
              <tr key={m.mes} className={claseFila(i)}>
                <td className={CLASE_CELDA}>{nombreMes(m.mes)}</td>
                <td className={CLASE_CELDA}>{conGrupos(m.cfdi_count)}</td>
                <td className={CLASE_CELDA}>{conGrupos(m.trabajadores)}</td>
                <td className={`${CLASE_CELDA} font-mono`}>{pesos(m.total_percepciones)}</td>
                <td className={`${CLASE_CELDA} font-mono text-red-300`}>{pesos(m.total_deducciones)}</td>
                <td className={`${CLASE_CELDA} font-mono`}>{m.total_otros_pagos > 0 ? pesos(m.total_otros_pagos) : '—'}</td>
                <td className={`${CLASE_CELDA} text-right font-mono text-green-300`}>{pesos(m.neto)}</td>
              </tr>
            ))}
          </tbody>
          <tfoot className="border-t-2 border-slate-600 bg-slate-800 font-bold">
            <tr data-prueba="total-anual">
              <td className={CLASE_CELDA} colSpan={3}>
                Total anual
              </td>
              <td className={`${CLASE_CELDA} font-mono`}>{pesos(anual.total_percepciones)}</td>
              <td className={`${CLASE_CELDA} font-mono text-red-300`}>{pesos(anual.total_deducciones)}</td>
              <td className={`${CLASE_CELDA} font-mono`}>{anual.total_otros_pagos > 0 ? pesos(anual.total_otros_pagos) : '—'}</td>
              <td className={`${CLASE_CELDA} text-right font-mono text-green-300`}>{pesos(anual.neto)}</td>
            </tr>
          </tfoot>
        </Tabla>
      ) : (
        <>
          <CampoBuscar
            etiqueta="Buscar trabajador"
            placeholder="Buscar nombre, RFC o CURP…"
            valor={busqueda}
            onChange={setBusqueda}
          />
          <TablaLarga
            prueba="tabla-trabajadores"
            cabeceras={['Nombre / RFC', 'CURP', 'NSS', 'Contrato', 'CFDIs', 'Días', 'Percepciones', 'Deducciones', 'Neto']}
            claseCabecera={(h) => `px-1.5! ${h === 'Neto' ? 'text-right' : h === 'Días' ? 'text-center' : ''}`}
            cuenta={visibles.length}
            alto={ALTO_FILA_DOBLE}
            fila={(i, estilo) => {
              const t = visibles[i]
              return (
                <tr key={`${t.rfc_receptor}|${t.curp}|${t.nombre_receptor}`} style={estilo} className={claseFila(i)}>
                  <td className={CELDA}>
                    <NombreRfc nombre={t.nombre_receptor} sinNombre="—" rfc={t.rfc_receptor} ancho={140} />
                  </td>
                  <td className={`${CELDA} font-mono text-xs`}>{t.curp || '—'}</td>
                  <td className={`${CELDA} font-mono text-xs`}>{t.nss || '—'}</td>
                  <td className={CELDA}>{t.tipo_contrato || '—'}</td>
                  <td className={CELDA}>{conGrupos(t.cfdi_count)}</td>
                  <td className={`${CELDA} text-center`}>{conGrupos(t.dias_pagados)}</td>
                  <td className={`${CELDA} ${MONTO}`}>{pesos(t.total_percepciones)}</td>
                  <td className={`${CELDA} ${MONTO} text-red-300`}>{pesos(t.total_deducciones)}</td>
                  <td className={`${CELDA} ${MONTO} text-right text-green-300`}>{pesos(t.neto)}</td>
                </tr>
              )
            }}
          />
        </>
      )}
    </div>
  )
}

function Cifra({ etiqueta, valor, Icono }: { etiqueta: string; valor: string; Icono?: typeof Users }) {
  return (
    <div className="min-w-0 rounded-xl border border-slate-700 bg-slate-800 p-4">
      <p className="flex items-center gap-1.5 text-xs text-slate-500">
        {Icono && <Icono size={13} />}
        {etiqueta}
      </p>
      <CifraAjustada texto={valor} tope="1.125rem" clase="mt-1 text-lg font-bold text-slate-100" />
    </div>
  )
}
