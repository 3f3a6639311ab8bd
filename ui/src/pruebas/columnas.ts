// Rows put in the compact form the native list commands answer with, as they write it: every field
// column by column, the `compartidos` ones by their place in `textos`, each text there once.
export function enColumnas<F extends object>(filas: F[], compartidos: (keyof F)[]) {
  const textos: string[] = []
  const lugar = new Map<string, number>()
  const columnas: Record<string, unknown[]> = {}
  for (const k of Object.keys(filas[0] ?? {}) as (keyof F)[])
    columnas[k as string] = filas.map((f) => {
      const v = f[k]
      if (!compartidos.includes(k) || v === null) return v
      const s = v as string
      if (!lugar.has(s)) lugar.set(s, textos.push(s) - 1)
      return lugar.get(s)
    })
  return { filas: filas.length, textos, columnas }
}

/** The fields of a cancelled CFDI that obtener_canceladas writes once in `textos`. */
export const COMPARTIDOS_CANCELADAS = [
  'tipo', 'serie', 'rfc_emisor', 'nombre_emisor', 'rfc_receptor', 'nombre_receptor', 'moneda', 'metodo_pago',
] as const
