import { create } from 'zustand'
import type { Cfdi } from '../api/tipos'

// Memory only: the list is loaded afresh by the invoices screen after every start.
export interface CfdiStore {
  cfdis: Cfdi[]
  setCfdis(cfdis: Cfdi[]): void
}

export const useCfdiStore = create<CfdiStore>()((set) => ({
  cfdis: [],
  setCfdis: (cfdis) => set({ cfdis }),
}))
