// The tinted badges of CFDI types and statuses.
const COLORES: Record<string, string> = {
  Ingreso: 'bg-green-900/40 text-green-300',
  Egreso: 'bg-red-900/40 text-red-300',
  Traslado: 'bg-blue-900/40 text-blue-300',
  Nomina: 'bg-purple-900/40 text-purple-300',
  Pago: 'bg-yellow-900/40 text-yellow-300',
  Vigente: 'bg-green-900/40 text-green-300',
  Cancelado: 'bg-red-900/40 text-red-300',
}

export function Insignia({ valor }: { valor: string }) {
  return (
    <span className={`inline-block rounded px-2 py-0.5 text-xs font-medium ${COLORES[valor] ?? 'text-slate-300'}`}>{valor}</span>
  )
}
