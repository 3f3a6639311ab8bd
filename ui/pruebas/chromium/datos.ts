// e.firma store items as the front end persists them.
export const fiel = (rfc: string, nombre: string, tipo = 'Física') => ({
  rfc,
  rfc_representante: null,
  nombre,
  tipo,
  vigente: true,
  fecha_vencimiento: 'Mon, 15 Mar 2027 23:30:00 +0000',
})

export const entrada = (id: string, rfc: string, nombre: string, tipo = 'Física') => ({
  id,
  fielInfo: fiel(rfc, nombre, tipo),
  cerPath: `/home/contador/${rfc}.cer`,
  keyPath: `/home/contador/${rfc}.key`,
})

type Entrada = ReturnType<typeof entrada>

/** The persisted item with `activa` as the active entry. */
export function almacen(fieles: Entrada[], activa?: Entrada, rfcActivo?: string) {
  return {
    state: {
      fieles,
      fielActivaId: activa?.id ?? null,
      fielInfo: activa?.fielInfo ?? null,
      cerPath: activa?.cerPath ?? '',
      keyPath: activa?.keyPath ?? '',
      rfcActivo: rfcActivo ?? activa?.fielInfo.rfc ?? '',
    },
    version: 0,
  }
}

export const EMPRESA = entrada('id-empresa', 'EMP010101AB1', 'Empresa Ejemplo SA de CV', 'Moral')
export const PERSONA = entrada('id-persona', 'PEGJ800101XY2', 'Juana Pérez García')
