import { create } from 'zustand'
import { createJSONStorage, persist, type StateStorage } from 'zustand/middleware'
import type { FielInfo } from '../api/tipos'

export interface FielGuardada {
  id: string
  fielInfo: FielInfo
  cerPath: string
  keyPath: string
}

/** The six persisted fields. The .key password is never one of them. */
export interface DatosFiel {
  fieles: FielGuardada[]
  fielActivaId: string | null
  fielInfo: FielInfo | null
  cerPath: string
  keyPath: string
  rfcActivo: string
}

export interface AccionesFiel {
  setFiel(info: FielInfo, cerPath: string, keyPath: string): void
  setFielActiva(id: string): void
  eliminarFiel(id: string): void
  setRfcActivo(rfc: string): void
}

export type FielStore = DatosFiel & AccionesFiel

export const NOMBRE_ALMACEN_FIEL = 'corvan-fiel-v2'

export const DATOS_FIEL_INICIALES: DatosFiel = {
  fieles: [],
  fielActivaId: null,
  fielInfo: null,
  cerPath: '',
  keyPath: '',
  rfcActivo: '',
}

/** A version-4 UUID; falls back to random bytes where the crypto facility lacks randomUUID. */
export function nuevoId(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID()
  const b = crypto.getRandomValues(new Uint8Array(16))
  b[6] = (b[6] & 0x0f) | 0x40
  b[8] = (b[8] & 0x3f) | 0x80
  const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('')
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`
}

// Only the summary's own fields are kept, so nothing a caller carries along (a typed password
// above all) can reach the store or the storage.
function soloFielInfo(i: FielInfo): FielInfo {
  return {
    rfc: i.rfc,
    rfc_representante: i.rfc_representante,
    nombre: i.nombre,
    tipo: i.tipo,
    vigente: i.vigente,
    fecha_vencimiento: i.fecha_vencimiento,
  }
}

/** The copies of the active entry that the screens read, or the empty ones when none is active. */
function copiasDeActiva(activa: FielGuardada | undefined) {
  return activa
    ? { fielActivaId: activa.id, fielInfo: activa.fielInfo, cerPath: activa.cerPath, keyPath: activa.keyPath }
    : { fielActivaId: null, fielInfo: null, cerPath: '', keyPath: '' }
}

// Local storage that never breaks a store change: a refused write (a full quota, storage switched
// off mid-session) leaves the change made in memory and says so on the console.
function almacenLocal(): StateStorage {
  const ls = window.localStorage
  if (!ls) throw new Error('sin almacenamiento local')
  return {
    getItem: (nombre) => ls.getItem(nombre),
    setItem: (nombre, valor) => {
      try {
        ls.setItem(nombre, valor)
      } catch (e) {
        console.warn(`No se pudo guardar '${nombre}' en el almacenamiento local:`, e)
      }
    },
    removeItem: (nombre) => ls.removeItem(nombre),
  }
}

const esObjeto = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v)

const esFielInfo = (v: unknown): v is FielInfo =>
  esObjeto(v) && typeof v.rfc === 'string' && typeof v.nombre === 'string' && typeof v.tipo === 'string'

const esFielGuardada = (v: unknown): v is FielGuardada =>
  esObjeto(v) &&
  typeof v.id === 'string' &&
  esFielInfo(v.fielInfo) &&
  typeof v.cerPath === 'string' &&
  typeof v.keyPath === 'string'

// The stored members are laid over the initial values one by one. A member whose value cannot be
// one of ours (hand-edited or damaged storage) is left out rather than allowed to break the shell.
function mezclar(guardado: unknown, actual: FielStore): FielStore {
  if (!esObjeto(guardado)) return actual
  const r: FielStore = { ...actual }
  if (Array.isArray(guardado.fieles)) r.fieles = guardado.fieles.filter(esFielGuardada)
  if (guardado.fielActivaId === null || typeof guardado.fielActivaId === 'string')
    r.fielActivaId = guardado.fielActivaId
  if (guardado.fielInfo === null || esFielInfo(guardado.fielInfo)) r.fielInfo = guardado.fielInfo
  if (typeof guardado.cerPath === 'string') r.cerPath = guardado.cerPath
  if (typeof guardado.keyPath === 'string') r.keyPath = guardado.keyPath
  if (typeof guardado.rfcActivo === 'string') r.rfcActivo = guardado.rfcActivo
  return r
}

export const useFielStore = create<FielStore>()(
  persist(
    (set) => ({
      ...DATOS_FIEL_INICIALES,

      setFiel: (recibida, cerPath, keyPath) =>
        set((s) => {
          const info = soloFielInfo(recibida)
          const existente = s.fieles.find((f) => f.fielInfo.rfc === info.rfc)
          const entrada: FielGuardada = { id: existente?.id ?? nuevoId(), fielInfo: info, cerPath, keyPath }
          const fieles = existente
            ? s.fieles.map((f) => (f === existente ? entrada : f))
            : [...s.fieles, entrada]
          return { fieles, ...copiasDeActiva(entrada), rfcActivo: info.rfc }
        }),

      setFielActiva: (id) =>
        set((s) => {
          const entrada = s.fieles.find((f) => f.id === id)
          return entrada ? { ...copiasDeActiva(entrada), rfcActivo: entrada.fielInfo.rfc } : s
        }),

      eliminarFiel: (id) =>
        set((s) => {
          const fieles = s.fieles.filter((f) => f.id !== id)
          const activa =
            s.fielActivaId === id ? fieles[0] : fieles.find((f) => f.id === s.fielActivaId)
          return { fieles, ...copiasDeActiva(activa), rfcActivo: activa?.fielInfo.rfc ?? '' }
        }),

      setRfcActivo: (rfc) => set({ rfcActivo: rfc }),
    }),
    {
      name: NOMBRE_ALMACEN_FIEL,
      version: 0,
      storage: createJSONStorage(almacenLocal),
      partialize: (s): DatosFiel => ({
        fieles: s.fieles,
        fielActivaId: s.fielActivaId,
        fielInfo: s.fielInfo,
        cerPath: s.cerPath,
        keyPath: s.keyPath,
        rfcActivo: s.rfcActivo,
      }),
      merge: (guardado, actual) => mezclar(guardado, actual),
    },
  ),
)
