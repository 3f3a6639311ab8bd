import { useEffect, useState } from 'react'
import { RotateCcw, X } from 'lucide-react'

declare global {
  interface Window {
    /** Set by the window when it loaded this page again because the previous one's process ended. */
    __corvanRecargada?: boolean
  }
}

/**
 * A line over the screen after the window brought the page back from a crash, so the user knows
 * why the screen started over.
 */
export function AvisoRecarga() {
  const [visible, setVisible] = useState(() => window.__corvanRecargada === true)
  useEffect(() => {
    const mostrar = () => setVisible(true)
    window.addEventListener('corvan-recargada', mostrar)
    if (window.__corvanRecargada) setVisible(true)
    return () => window.removeEventListener('corvan-recargada', mostrar)
  }, [])
  if (!visible) return null
  return (
    <div role="status" data-prueba="aviso-recarga" className="flex items-center gap-2 border-b border-amber-700 bg-amber-900/30 px-4 py-2 text-sm text-amber-300">
      <RotateCcw size={14} className="shrink-0" />
      <span className="flex-1">La página dejó de responder y se volvió a cargar.</span>
      <button type="button" title="Cerrar" onClick={() => setVisible(false)} className="rounded p-1 hover:bg-amber-900/50">
        <X size={14} />
      </button>
    </div>
  )
}
