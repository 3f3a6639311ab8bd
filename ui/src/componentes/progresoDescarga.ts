import type { EventoDescarga } from '../api/plugins'

export interface Progreso {
  recibido: number
  total: number
  porcentaje: number
}

export const PROGRESO_INICIAL: Progreso = { recibido: 0, total: 0, porcentaje: 0 }

/** How one event of the updater's download moves the banner's progress. */
export function aplicarEvento(p: Progreso, e: EventoDescarga): Progreso {
  switch (e.event) {
    case 'Started':
      return { ...p, total: e.data?.contentLength ?? 0 }
    case 'Progress': {
      const recibido = p.recibido + e.data.chunkLength
      // Without an announced size the bar stays where it is until the download finishes.
      const porcentaje = p.total > 0 ? Math.round((recibido / p.total) * 100) : p.porcentaje
      return { ...p, recibido, porcentaje }
    }
    case 'Finished':
      return { ...p, porcentaje: 100 }
    default:
      return p
  }
}
