import { create } from 'zustand'
import { obtenerCfdis } from '../api/comandos'
import type { Cfdi } from '../api/tipos'

// Memory only: loaded afresh after every start, by the invoices screen or by the dashboard.
export interface CfdiStore {
  cfdis: Cfdi[]
  /** The RFC whose CFDIs `cfdis` holds; null until a list was loaded. */
  rfcCargado: string | null
  setCfdis(cfdis: Cfdi[], rfc?: string | null): void
}

export const useCfdiStore = create<CfdiStore>()((set) => ({
  cfdis: [],
  rfcCargado: null,
  setCfdis: (cfdis, rfc = null) => set({ cfdis, rfcCargado: rfc }),
}))

let turno = 0

/**
 * Loads the CFDIs where `rfc` is the issuer or the receiver into the store. Only the newest load's
 * answer is kept, so a late answer for an RFC chosen before never replaces the current one; an
 * older load settles without touching the store. Without an RFC nothing is asked: no screen shows
 * CFDIs then. A failure rejects with the command's error and leaves the list as it was.
 */
export async function cargarCfdis(rfc: string): Promise<void> {
  const mio = ++turno
  if (!rfc) {
    useCfdiStore.setState({ cfdis: [], rfcCargado: '' })
    return
  }
  const cfdis = await obtenerCfdis(rfc)
  if (mio === turno) useCfdiStore.setState({ cfdis, rfcCargado: rfc })
}
