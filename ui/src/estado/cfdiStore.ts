import { create } from 'zustand'
import { obtenerCfdisLigeros, type CfdiFila } from '../api/listaCfdis'

// Memory only: loaded afresh after every start, by the invoices screen. The rows are the light
// ones (the fields the screens read, repeated texts shared): the detail drawer asks for the rest.
export interface CfdiStore {
  cfdis: CfdiFila[]
  /** The RFC whose CFDIs `cfdis` holds; null until a list was loaded. */
  rfcCargado: string | null
  setCfdis(cfdis: CfdiFila[], rfc?: string | null): void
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
  const cfdis = await obtenerCfdisLigeros(rfc)
  if (mio === turno) useCfdiStore.setState({ cfdis, rfcCargado: rfc })
}
