// The download screen's state, the loads it makes and the operations its sections call.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef } from 'react'
import { useLocation } from 'react-router'
import { abrirDirectorio, obtenerHistorialSolicitudes, obtenerSolicitudPendiente, validarFiel } from '../../api/comandos'
import type { SolicitudDescarga } from '../../api/tipos'
import { useFielStore } from '../../estado/fielStore'
import { elegirArchivo } from '../../lib/dialogos'
import { textoDeFalla } from '../../lib/errores'
import { formatoFecha } from '../../lib/formato'
import { sinEleccion } from '../comun/calculos'
import { estadoInicial, reducirDescarga, type AccionDescarga, type EstadoDescarga } from './estadoDescarga'
import { derivar, type Derivados } from './formulario'
import { entornoReal, iniciarDescarga, reanudarDescarga, type VistaDescarga } from './procedimiento'

export interface Descarga {
  e: EstadoDescarga
  d: Derivados
  enviar(a: AccionDescarga): void
  /** The screen's RFC: `rfcActivo`, else the active e.firma's. */
  rfc: string
  hayActiva: boolean
  raiz: React.RefObject<HTMLDivElement | null>
  elegirCer(): void
  elegirKey(): void
  validarFielNueva(): void
  validarClave(): void
  cancelarAgregar(): void
  iniciar(): void
  reanudar(): void
  cancelar(): void
  reintentar(s: SolicitudDescarga): void
  cargarHistorial(): void
  alternarHistorial(): void
  abrirCarpeta(): void
}

export function useDescarga(): Descarga {
  const location = useLocation()
  const agregarPedido = Boolean((location.state as { agregarFiel?: boolean } | null)?.agregarFiel)
  const fielInfo = useFielStore((s) => s.fielInfo)
  const fielActivaId = useFielStore((s) => s.fielActivaId)
  const rfcActivo = useFielStore((s) => s.rfcActivo)
  const setFiel = useFielStore((s) => s.setFiel)
  const hayActiva = fielInfo !== null
  const rfc = rfcActivo || fielInfo?.rfc || ''

  const [e, enviar] = useReducer(reducirDescarga, null, () => {
    const s = useFielStore.getState()
    return estadoInicial({ modoAgregar: agregarPedido && hayActiva, hayActiva, cerPath: s.cerPath, keyPath: s.keyPath })
  })

  // The running procedure reads these between its waits, so they live in refs as well as in state.
  const canceladoRef = useRef(false)
  const destinoRef = useRef('')
  destinoRef.current = e.destino
  const rfcRef = useRef(rfc)
  rfcRef.current = rfc
  const raiz = useRef<HTMLDivElement>(null)

  const cargarHistorial = useCallback(() => {
    const r = rfcRef.current
    if (!r) return
    enviar({ tipo: 'poner', cambios: { cargandoHistorial: true } })
    obtenerHistorialSolicitudes(r)
      .then(
        (historial) => enviar({ tipo: 'poner', cambios: { historial } }),
        () => {},
      )
      .finally(() => enviar({ tipo: 'poner', cambios: { cargandoHistorial: false } }))
  }, [])

  const vista = useMemo<VistaDescarga>(
    () => ({
      setPaso: (paso) => enviar({ tipo: 'poner', cambios: { paso } }),
      setProgreso: (cambios) => enviar({ tipo: 'progreso', cambios }),
      setError: (error) => enviar({ tipo: 'poner', cambios: { error } }),
      setDiagnostico: (diagnostico) => enviar({ tipo: 'poner', cambios: { diagnostico } }),
      setDestino: (destino) => {
        destinoRef.current = destino
        enviar({ tipo: 'poner', cambios: { destino } })
      },
      limpiarPendiente: () => enviar({ tipo: 'poner', cambios: { pendiente: null } }),
      recargarHistorial: cargarHistorial,
      // A run that failed leaves its request resumable: the banner offers it at once, on the same
      // screen and with the password still validated.
      recargarPendiente: () => {
        const r = rfcRef.current
        if (!r) return
        obtenerSolicitudPendiente(r).then(
          (pendiente) => rfcRef.current === r && enviar({ tipo: 'pendienteRecargado', pendiente }),
          () => {},
        )
      },
      setCancelado: (cancelado) => {
        canceladoRef.current = cancelado
        enviar({ tipo: 'poner', cambios: { cancelado } })
      },
      cancelado: () => canceladoRef.current,
    }),
    [cargarHistorial],
  )
  const entorno = useMemo(() => entornoReal(vista), [vista])

  // "Agregar / cargar FIEL" chosen in the sidebar while this screen is already shown. Applied
  // before the screen is painted, so the summary never flashes in between.
  useLayoutEffect(() => {
    if (agregarPedido && useFielStore.getState().fielInfo) enviar({ tipo: 'entrarAgregar' })
  }, [location.key, agregarPedido])

  // Another e.firma made active in the sidebar: its own files and a fresh password, so that the
  // SAT is never asked with one taxpayer's RFC and another's certificate. Loading an e.firma here
  // also changes the active one, but then the paths are already the screen's own.
  const activaPrevia = useRef(fielActivaId)
  useLayoutEffect(() => {
    if (activaPrevia.current === fielActivaId) return
    activaPrevia.current = fielActivaId
    const s = useFielStore.getState()
    enviar({ tipo: 'fielActivaCambiada', cerPath: s.cerPath, keyPath: s.keyPath })
  }, [fielActivaId])

  // The pending request, when the screen opens and whenever the RFC changes.
  useEffect(() => {
    enviar({ tipo: 'poner', cambios: { pendienteIgnorado: false } })
    if (!rfc) return
    let vigente = true
    obtenerSolicitudPendiente(rfc).then(
      (pendiente) => vigente && enviar({ tipo: 'poner', cambios: { pendiente } }),
      () => {},
    )
    return () => {
      vigente = false
    }
  }, [rfc])

  // The open history follows the RFC; opening the panel loads it through its toggle.
  const historialAbierto = useRef(e.historialAbierto)
  historialAbierto.current = e.historialAbierto
  useEffect(() => {
    if (historialAbierto.current) cargarHistorial()
  }, [rfc, cargarHistorial])

  // "Reintentar" scrolls back to the top once the refilled form and the closed history are drawn;
  // started before, the smooth scroll was cut short by the page changing height under it.
  useEffect(() => {
    if (!e.subir) return
    const contenedor = raiz.current?.closest('main')
    if (contenedor) contenedor.scrollTo({ top: 0, behavior: 'smooth' })
    else window.scrollTo({ top: 0, behavior: 'smooth' })
  }, [e.subir])

  const validarFielNueva = async () => {
    const { cerPath, keyPath, password } = e
    if (!cerPath || !keyPath || !password) {
      enviar({ tipo: 'poner', cambios: { error: 'Selecciona ambos archivos e ingresa tu contraseña.' } })
      return
    }
    enviar({ tipo: 'poner', cambios: { error: '', validando: true } })
    try {
      const info = await validarFiel(cerPath, keyPath, password)
      if (info.vigente === false) {
        enviar({ tipo: 'poner', cambios: { error: `La FIEL está vencida (venció el ${formatoFecha(info.fecha_vencimiento)}). Renuévala en el SAT.` } })
        return
      }
      setFiel(info, cerPath, keyPath)
      enviar({ tipo: 'fielCargada' })
    } catch (falla) {
      enviar({ tipo: 'poner', cambios: { error: textoDeFalla(falla, 'Error al validar la FIEL') } })
    } finally {
      enviar({ tipo: 'poner', cambios: { validando: false } })
    }
  }

  const validarClave = async () => {
    const { cerPath, keyPath, password } = e
    if (!password) return
    enviar({ tipo: 'poner', cambios: { error: '', validando: true } })
    let valida = false
    try {
      await validarFiel(cerPath, keyPath, password)
      valida = true
    } catch {
      valida = false
    }
    enviar({ tipo: 'claveValidada', cerPath, keyPath, password, valida })
    enviar({ tipo: 'poner', cambios: { validando: false } })
  }

  const credenciales = () => ({ cerPath: e.cerPath, keyPath: e.keyPath, password: e.password })

  return {
    e,
    d: derivar(e.formulario, e.claveValidada),
    enviar,
    rfc,
    hayActiva,
    raiz,
    elegirCer: async () => {
      const r = await sinEleccion(elegirArchivo('Seleccionar certificado .cer', [{ name: 'Certificado FIEL', extensions: ['cer'] }]))
      if (r) enviar({ tipo: 'archivos', cerPath: r })
    },
    elegirKey: async () => {
      const r = await sinEleccion(elegirArchivo('Seleccionar llave privada .key', [{ name: 'Llave privada FIEL', extensions: ['key'] }]))
      if (r) enviar({ tipo: 'archivos', keyPath: r })
    },
    validarFielNueva: () => void validarFielNueva(),
    validarClave: () => void validarClave(),
    cancelarAgregar: () => {
      const s = useFielStore.getState()
      enviar({ tipo: 'cancelarAgregar', cerPath: s.cerPath, keyPath: s.keyPath })
    },
    iniciar: () => void iniciarDescarga(entorno, credenciales(), rfc, e.formulario),
    reanudar: () => void reanudarDescarga(entorno, credenciales(), rfc, e.pendiente, destinoRef.current),
    cancelar: () => vista.setCancelado(true),
    reintentar: (s) => {
      if (s.destino_dir) destinoRef.current = s.destino_dir
      enviar({ tipo: 'reintentar', solicitud: s })
    },
    cargarHistorial,
    alternarHistorial: () => {
      const abrir = !e.historialAbierto
      enviar({ tipo: 'poner', cambios: { historialAbierto: abrir } })
      if (abrir) cargarHistorial()
    },
    abrirCarpeta: () => void abrirDirectorio(e.destino).catch(() => {}),
  }
}
