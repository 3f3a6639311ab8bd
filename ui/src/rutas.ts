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
import { PaginaConciliacion } from './pantallas/conciliacion/PaginaConciliacion'
import { PaginaConfiguracion } from './pantallas/configuracion/PaginaConfiguracion'
import { PaginaDescarga } from './pantallas/descarga/PaginaDescarga'
import { PaginaDiot } from './pantallas/diot/PaginaDiot'
import { PaginaExportar } from './pantallas/exportar/PaginaExportar'
import { PaginaFacturas } from './pantallas/facturas/PaginaFacturas'
import { PaginaInicio } from './pantallas/inicio/PaginaInicio'
import { PaginaListas } from './pantallas/listas/PaginaListas'
import { PaginaNomina } from './pantallas/nomina/PaginaNomina'
import { PaginaReportes } from './pantallas/reportes/PaginaReportes'

export interface Ruta {
  ruta: string
  etiqueta: string
  Icono: LucideIcon
  /** The screen drawn in the main area; a route whose screen is not there yet shows nothing. */
  Pantalla?: ComponentType
}

// In the order of the sidebar's links.
export const RUTAS: Ruta[] = [
  { ruta: '/', etiqueta: 'Inicio', Icono: LayoutDashboard, Pantalla: PaginaInicio },
  { ruta: '/descarga', etiqueta: 'Descarga Masiva', Icono: Download, Pantalla: PaginaDescarga },
  { ruta: '/facturas', etiqueta: 'Facturas', Icono: FileText, Pantalla: PaginaFacturas },
  { ruta: '/reportes', etiqueta: 'Reportes IVA / ISR', Icono: ChartNoAxesColumn, Pantalla: PaginaReportes },
  { ruta: '/conciliacion', etiqueta: 'Conciliación PPD', Icono: GitMerge, Pantalla: PaginaConciliacion },
  { ruta: '/nomina', etiqueta: 'Nómina', Icono: Users, Pantalla: PaginaNomina },
  { ruta: '/diot', etiqueta: 'DIOT', Icono: Wallet, Pantalla: PaginaDiot },
  { ruta: '/listas', etiqueta: 'Listas Negras', Icono: ShieldAlert, Pantalla: PaginaListas },
  { ruta: '/exportar', etiqueta: 'Exportar Excel', Icono: FileSpreadsheet, Pantalla: PaginaExportar },
  { ruta: '/config', etiqueta: 'Configuración', Icono: Settings, Pantalla: PaginaConfiguracion },
]
