// The mass-download screen: its four sections over one state (useDescarga).
import { AvisoPendiente, CajaErrorDescarga } from './Avisos'
import { SeccionFiel } from './SeccionFiel'
import { SeccionHistorial } from './SeccionHistorial'
import { SeccionProgreso } from './SeccionProgreso'
import { SeccionSolicitud } from './SeccionSolicitud'
import { useDescarga } from './useDescarga'

export function PaginaDescarga() {
  const x = useDescarga()
  const { e } = x
  // Outside add mode every section may show; in add mode only the title, section 1 and the error box.
  const fuera = !e.modoAgregar
  const mostrarPendiente = fuera && e.claveValidada && !e.pendienteIgnorado && e.paso === 'solicitud'
  return (
    <div ref={x.raiz} className="mx-auto max-w-3xl p-6">
      <h1 className="text-2xl font-bold text-slate-100">Descarga Masiva</h1>
      <p className="mb-5 mt-0.5 text-sm text-slate-500">Descarga tus CFDIs directamente del SAT usando tu e.firma (FIEL)</p>
      {mostrarPendiente && <AvisoPendiente x={x} />}
      <SeccionFiel x={x} />
      {fuera && e.claveValidada && e.paso !== 'fiel' && <SeccionSolicitud x={x} />}
      {fuera && (e.paso === 'descargando' || e.paso === 'listo') && <SeccionProgreso x={x} />}
      {fuera && e.claveValidada && <SeccionHistorial x={x} />}
      <CajaErrorDescarga error={e.error} diagnostico={e.diagnostico} />
    </div>
  )
}
