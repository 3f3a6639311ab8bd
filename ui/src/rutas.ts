import type { ComponentType } from 'react'
import {
  ChartNoAxesColumn,
  Download,
  FileSpreadsheet,
  FileText,
  GitMerge,
  LayoutDashboard,
  Settings,
  ShieldAlert,
  Users,
  Wallet,
  type LucideIcon,
} from 'lucide-react'

export interface Ruta {
  ruta: string
  etiqueta: string
  Icono: LucideIcon
  /** The screen drawn in the main area; a route whose screen is not there yet shows nothing. */
  Pantalla?: ComponentType
}

// In the order of the sidebar's links.
export const RUTAS: Ruta[] = [
  { ruta: '/', etiqueta: 'Inicio', Icono: LayoutDashboard },
  { ruta: '/descarga', etiqueta: 'Descarga Masiva', Icono: Download },
  { ruta: '/facturas', etiqueta: 'Facturas', Icono: FileText },
  { ruta: '/reportes', etiqueta: 'Reportes IVA / ISR', Icono: ChartNoAxesColumn },
  { ruta: '/conciliacion', etiqueta: 'Conciliación PPD', Icono: GitMerge },
  { ruta: '/nomina', etiqueta: 'Nómina', Icono: Users },
  { ruta: '/diot', etiqueta: 'DIOT', Icono: Wallet },
  { ruta: '/listas', etiqueta: 'Listas Negras', Icono: ShieldAlert },
  { ruta: '/exportar', etiqueta: 'Exportar Excel', Icono: FileSpreadsheet },
  { ruta: '/config', etiqueta: 'Configuración', Icono: Settings },
]
