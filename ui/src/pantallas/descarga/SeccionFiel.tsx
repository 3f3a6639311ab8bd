// Section 1: loading an e.firma, or the active one's summary with its password check.
import type { ReactNode } from 'react'
import { CheckCircle2, Loader2 } from 'lucide-react'
import { useFielStore } from '../../estado/fielStore'
import { formatoFecha } from '../../lib/formato'
import { CampoArchivo, CLASE_CAMPO } from '../comun/piezas'
import type { Descarga } from './useDescarga'

export function Seccion({ resaltada, children, prueba }: { resaltada: boolean; children: ReactNode; prueba?: string }) {
  return (
    <section data-prueba={prueba} className={`mb-4 rounded-xl border bg-slate-800 p-5 ${resaltada ? 'border-blue-500' : 'border-slate-700'}`}>
      {children}
    </section>
  )
}

export function SeccionFiel({ x }: { x: Descarga }) {
  const fielInfo = useFielStore((s) => s.fielInfo)
  const fielActivaId = useFielStore((s) => s.fielActivaId)
  const { e } = x
  return (
    <Seccion resaltada={e.paso === 'fiel'} prueba="seccion-fiel">
      <div className="mb-4 flex items-center justify-between">
        <h2 className="font-semibold text-slate-100">{e.modoAgregar ? 'Agregar nueva e.firma (FIEL)' : '1. Cargar e.firma (FIEL)'}</h2>
        {fielInfo && !e.modoAgregar && (
          <span className="flex items-center gap-1.5 font-mono text-sm text-green-400">
            <CheckCircle2 size={16} />
            {fielInfo.rfc}
          </span>
        )}
      </div>
      {!fielInfo || e.modoAgregar ? <CargarFiel x={x} /> : <ResumenFiel key={fielActivaId ?? ''} x={x} />}
    </Seccion>
  )
}

function CargarFiel({ x }: { x: Descarga }) {
  const { e, enviar } = x
  return (
    <div className="space-y-3">
      {e.modoAgregar && (
        <p className="rounded-md bg-slate-900/60 px-3 py-2 text-xs text-slate-400">
          La FIEL activa {x.rfc} seguirá guardada. Puedes cambiar entre FIELs desde la barra lateral.
        </p>
      )}
      <CampoArchivo etiqueta="Certificado (.cer)" valor={e.cerPath} onElegir={x.elegirCer} />
      <CampoArchivo etiqueta="Llave privada (.key)" valor={e.keyPath} onElegir={x.elegirKey} />
      <label className="flex flex-col gap-1 text-xs text-slate-400">
        Contraseña de clave privada
        <input
          type="password"
          aria-label="Contraseña de clave privada"
          placeholder="••••••••"
          className={CLASE_CAMPO}
          value={e.password}
          onChange={(ev) => enviar({ tipo: 'password', valor: ev.target.value, limpiarError: false })}
          onKeyDown={(ev) => ev.key === 'Enter' && x.validarFielNueva()}
        />
      </label>
      <div className="flex gap-2">
        <button
          type="button"
          onClick={x.validarFielNueva}
          disabled={e.validando}
          className="flex items-center gap-2 rounded-md bg-blue-700 px-4 py-2 text-sm font-medium text-white hover:bg-blue-800 disabled:opacity-60"
        >
          {e.validando && <Loader2 size={14} className="animate-spin" />}
          {e.validando ? 'Validando...' : 'Validar FIEL'}
        </button>
        {e.modoAgregar && (
          <button type="button" onClick={x.cancelarAgregar} className="rounded-md px-4 py-2 text-sm text-slate-300 hover:bg-slate-700">
            Cancelar
          </button>
        )}
      </div>
    </div>
  )
}

function ResumenFiel({ x }: { x: Descarga }) {
  const info = useFielStore((s) => s.fielInfo)!
  const rfcActivo = useFielStore((s) => s.rfcActivo)
  const setRfcActivo = useFielStore((s) => s.setRfcActivo)
  const { e, enviar } = x
  const conRepresentante = info.tipo === 'Moral' && Boolean(info.rfc_representante)
  return (
    <div className="space-y-3 text-sm">
      <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1">
        <dt className="text-slate-500">Nombre:</dt>
        <dd className="text-slate-200">{info.nombre}</dd>
        <dt className="text-slate-500">Tipo:</dt>
        <dd className="text-slate-200">Persona {info.tipo}</dd>
        <dt className="text-slate-500">Vence:</dt>
        <dd className="text-slate-200">{formatoFecha(info.fecha_vencimiento)}</dd>
        {!conRepresentante && (
          <>
            <dt className="text-slate-500">RFC:</dt>
            <dd className="font-mono text-slate-200">{rfcActivo}</dd>
          </>
        )}
      </dl>
      {conRepresentante && (
        <label className="flex flex-col gap-1 text-xs text-slate-400">
          RFC a consultar
          <select aria-label="RFC a consultar" className={`${CLASE_CAMPO} font-mono`} value={rfcActivo} onChange={(ev) => setRfcActivo(ev.target.value)}>
            <option value={info.rfc}>{info.rfc} — Empresa</option>
            <option value={info.rfc_representante!}>{info.rfc_representante} — Representante Legal</option>
          </select>
          <span className="text-slate-500">Normalmente usa el RFC de la empresa para descargar sus CFDIs.</span>
        </label>
      )}
      <label className="flex flex-col gap-1 text-xs text-slate-400">
        Contraseña de clave privada
        <div className="flex gap-2">
          <input
            type="password"
            aria-label="Contraseña de clave privada"
            placeholder="••••••••"
            autoFocus={e.password === ''}
            className={`${CLASE_CAMPO} flex-1 ${e.claveValidada ? 'border-green-500 focus:border-green-500' : ''}`}
            value={e.password}
            onChange={(ev) => enviar({ tipo: 'password', valor: ev.target.value, limpiarError: true })}
            onKeyDown={(ev) => ev.key === 'Enter' && x.validarClave()}
          />
          <button
            type="button"
            onClick={x.validarClave}
            disabled={e.password === '' || e.validando}
            className={`flex items-center gap-1.5 rounded-md px-4 text-sm font-medium text-white disabled:opacity-50 ${
              e.claveValidada ? 'bg-green-700' : 'bg-blue-700 hover:bg-blue-800'
            }`}
          >
            {e.claveValidada && <CheckCircle2 size={14} />}
            {e.validando ? 'Validando…' : e.claveValidada ? 'Validada' : 'Validar'}
          </button>
        </div>
      </label>
      <p className="text-xs text-slate-500">La contraseña no se guarda. Se pide al iniciar cada sesión.</p>
      <button type="button" onClick={() => enviar({ tipo: 'entrarAgregar' })} className="text-xs text-blue-400 hover:underline">
        Agregar otra e.firma
      </button>
    </div>
  )
}
