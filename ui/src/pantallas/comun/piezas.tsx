// Pieces the analysis screens share: boxes, buttons, fields and table cells.
import { useRef, type CSSProperties, type ReactNode } from 'react'
import { FileSpreadsheet, Loader2, RefreshCw, Search, type LucideIcon } from 'lucide-react'
import { useLetraQueCabe, VARIABLE_LETRA } from './letraQueCabe'

export function Encabezado({ titulo, subtitulo, children }: { titulo: string; subtitulo: ReactNode; children?: ReactNode }) {
  return (
    <div className="mb-5 flex items-start justify-between gap-4">
      <div>
        <h1 className="text-2xl font-bold text-slate-100">{titulo}</h1>
        <p className="mt-0.5 text-sm text-slate-500">{subtitulo}</p>
      </div>
      {children && <div className="flex shrink-0 items-center gap-2">{children}</div>}
    </div>
  )
}

export function CajaError({ texto }: { texto: string }) {
  if (!texto) return null
  return (
    <div role="alert" data-prueba="caja-error" className="mb-4 whitespace-pre-wrap break-words rounded-lg border border-red-700 bg-red-900/30 px-4 py-3 text-sm text-red-300">
      {texto}
    </div>
  )
}

export function CajaExito({ texto }: { texto: string }) {
  if (!texto) return null
  return (
    <div data-prueba="caja-exito" className="mb-4 rounded-lg border border-green-700 bg-green-900/30 px-4 py-3 text-sm text-green-300">
      {texto}
    </div>
  )
}

/** A heading's secondary action, disabled while it runs; its icon spins meanwhile unless `girar` is false. */
export function BotonActualizar({
  cargando,
  onClick,
  texto = 'Actualizar',
  icono: Icono = RefreshCw,
  girar = true,
}: {
  cargando: boolean
  onClick(): void
  texto?: string
  icono?: LucideIcon
  girar?: boolean
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={cargando}
      className="flex items-center gap-1.5 rounded-md border border-slate-600 bg-slate-800 px-3 py-1.5 text-sm text-slate-200 hover:bg-slate-700 disabled:opacity-50"
    >
      <Icono size={14} className={cargando && girar ? 'animate-spin' : ''} />
      {texto}
    </button>
  )
}

/** What an export button or card says while its workbook is written. */
export const TEXTO_EXPORTANDO = 'Exportando…'

/** The failure of an export, shown right by the button or card that started it. */
export function ErrorExportacion({ texto, clase = '' }: { texto: string; clase?: string }) {
  if (!texto) return null
  return (
    <p role="alert" data-prueba="error-exportar" className={`whitespace-pre-wrap break-words rounded-md border border-red-700 bg-red-900/30 px-2 py-1 text-xs text-red-300 ${clase}`}>
      {texto}
    </p>
  )
}

/** What a finished export has to tell (texts cut to Excel's limit), right by its button or card. */
export function AvisoExportacion({ texto, clase = '' }: { texto: string; clase?: string }) {
  if (!texto) return null
  return (
    <p role="status" data-prueba="aviso-exportar" className={`rounded-md border border-amber-700 bg-amber-900/30 px-2 py-1 text-xs text-amber-300 ${clase}`}>
      {texto}
    </p>
  )
}

export function BotonExcel({
  deshabilitado,
  onClick,
  texto = 'Exportar Excel',
  ocupada = false,
  error = '',
  aviso = '',
}: {
  deshabilitado: boolean
  onClick(): void
  texto?: string
  /** While the workbook is written: the button says so and stays disabled. */
  ocupada?: boolean
  /** The failure of its last export, shown under it. */
  error?: string
  /** What its last export has to tell, shown under it. */
  aviso?: string
}) {
  return (
    <div className="flex flex-col items-end gap-1">
      <button
        type="button"
        onClick={onClick}
        disabled={deshabilitado || ocupada}
        aria-busy={ocupada}
        className="flex items-center gap-1.5 rounded-md bg-green-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-green-800 disabled:cursor-not-allowed disabled:opacity-40"
      >
        {ocupada ? <Loader2 size={14} className="animate-spin" /> : <FileSpreadsheet size={14} />}
        {ocupada ? TEXTO_EXPORTANDO : texto}
      </button>
      <ErrorExportacion texto={error} clase="max-w-xs text-right" />
      <AvisoExportacion texto={aviso} clase="max-w-xs text-right" />
    </div>
  )
}

/** A plain secondary button: slate, bordered, with room for an icon. */
export const BOTON_SECUNDARIO =
  'flex items-center gap-1.5 rounded-md border border-slate-600 bg-slate-700 px-3 py-1.5 text-sm text-slate-200 hover:bg-slate-600 disabled:opacity-50'

export const CLASE_CAMPO =
  'rounded-md border border-slate-600 bg-slate-800 px-3 py-1.5 text-sm text-slate-100 outline-none placeholder:text-slate-400 focus:border-blue-500'

export function Etiqueta({ texto, children }: { texto: string; children: ReactNode }) {
  return (
    <label className="flex flex-col gap-1 text-xs text-slate-400">
      {texto}
      {children}
    </label>
  )
}

/** An RFC field: upper-cased by its owner as typed, in the monospace font. */
export function CampoRfc({
  etiqueta = 'RFC',
  valor,
  onChange,
  placeholder = 'RFC del contribuyente',
  onBlur,
}: {
  etiqueta?: string
  valor: string
  onChange(v: string): void
  placeholder?: string
  onBlur?(): void
}) {
  return (
    <Etiqueta texto={etiqueta}>
      <input
        aria-label={etiqueta}
        className={`${CLASE_CAMPO} w-48 font-mono`}
        value={valor}
        placeholder={placeholder}
        onChange={(e) => onChange(e.target.value.toUpperCase())}
        onBlur={onBlur}
      />
    </Etiqueta>
  )
}

/** The year: a select over the years offered, or a four-character text field while there are none. */
export function CampoAnio({
  etiqueta,
  anios,
  valor,
  onChange,
}: {
  etiqueta: string
  anios: string[]
  valor: string
  onChange(v: string): void
}) {
  return (
    <Etiqueta texto={etiqueta}>
      {anios.length ? (
        <select aria-label={etiqueta} className={`${CLASE_CAMPO} w-28`} value={valor} onChange={(e) => onChange(e.target.value)}>
          {anios.map((a) => (
            <option key={a} value={a}>
              {a}
            </option>
          ))}
        </select>
      ) : (
        <input
          aria-label={etiqueta}
          className={`${CLASE_CAMPO} w-28`}
          value={valor}
          placeholder="2024"
          maxLength={4}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </Etiqueta>
  )
}

/**
 * An amount that fills the width it is given and shrinks to fit it: never cut, never over two
 * lines. `clase` styles its line (margins, size of the line, weight, colour); `tope` is the
 * largest size of the figure, the card's own.
 */
export function CifraAjustada({ texto, tope, clase = '' }: { texto: string; tope: string; clase?: string }) {
  return (
    <p className={`@container ${clase}`}>
      <span className="cifra-ajustada font-mono" style={{ '--tope': tope, '--largo': texto.length } as CSSProperties}>
        {texto}
      </span>
    </p>
  )
}

/**
 * A name cut with an ellipsis at `ancho` pixels (whole name as tooltip) over its RFC; `sinNombre`
 * stands in for an empty name.
 */
export function NombreRfc({ nombre, rfc, ancho, sinNombre = '' }: { nombre: string; rfc: string; ancho: number; sinNombre?: string }) {
  return (
    <div>
      <div className="truncate text-slate-200" style={{ maxWidth: ancho }} title={nombre}>
        {nombre || sinNombre}
      </div>
      <div className="font-mono text-xs text-slate-500">{rfc}</div>
    </div>
  )
}

/** The issuer's and the receiver's cells of a CFDI row: each name cut at `ancho` pixels over its RFC. */
export function CeldasEmisorReceptor({
  cfdi,
  ancho,
  clase = CLASE_CELDA,
}: {
  cfdi: { nombre_emisor: string; rfc_emisor: string; nombre_receptor: string; rfc_receptor: string }
  ancho: number
  clase?: string
}) {
  return (
    <>
      <td className={clase}>
        <NombreRfc nombre={cfdi.nombre_emisor} rfc={cfdi.rfc_emisor} ancho={ancho} />
      </td>
      <td className={clase}>
        <NombreRfc nombre={cfdi.nombre_receptor} rfc={cfdi.rfc_receptor} ancho={ancho} />
      </td>
    </>
  )
}

/** A row of tabs over a rule; the chosen one is underlined and pressed. */
export function Pestanas<P extends string>({
  opciones,
  actual,
  onElegir,
}: {
  opciones: readonly (readonly [NoInfer<P>, string])[]
  actual: P
  onElegir(p: NoInfer<P>): void
}) {
  return (
    <div className="mb-5 flex gap-1 border-b border-slate-700">
      {opciones.map(([p, texto]) => (
        <button
          key={p}
          type="button"
          aria-pressed={actual === p}
          onClick={() => onElegir(p)}
          className={`-mb-px border-b-2 px-4 py-2 text-sm ${
            actual === p ? 'border-blue-500 font-medium text-blue-300' : 'border-transparent text-slate-400 hover:text-slate-200'
          }`}
        >
          {texto}
        </button>
      ))}
    </div>
  )
}

/** The centred text shown in a table's place while it loads or has nothing to show. */
export function Aviso({ titulo, detalle }: { titulo: ReactNode; detalle?: ReactNode }) {
  return (
    <div data-prueba="aviso" className="rounded-lg border border-slate-700 bg-slate-800/50 px-6 py-12 text-center">
      <p className="text-sm text-slate-300">{titulo}</p>
      {detalle && <p className="mt-1 text-xs text-slate-500">{detalle}</p>}
    </div>
  )
}

export const CLASE_TABLA = 'w-full text-sm'
export const CLASE_CABECERA = 'bg-slate-800 text-left text-xs uppercase tracking-wide text-slate-400'
export const CLASE_CELDA_CABECERA = 'px-3 py-2 font-medium'
export const CLASE_CELDA = 'px-3 py-2'
export const claseFila = (i: number) => (i % 2 ? 'bg-slate-800/40' : 'bg-slate-900')

/** A header row of plain titles; `claseCabecera` adds classes to a title's cell, `clase` to the header. */
export function CabeceraTabla({
  cabeceras,
  claseCabecera,
  clase = '',
}: {
  cabeceras: readonly string[]
  claseCabecera?(titulo: string): string
  clase?: string
}) {
  return (
    <thead className={clase ? `${CLASE_CABECERA} ${clase}` : CLASE_CABECERA}>
      <tr>
        {cabeceras.map((h) => (
          <th key={h} className={claseCabecera ? `${CLASE_CELDA_CABECERA} ${claseCabecera(h)}` : CLASE_CELDA_CABECERA}>
            {h}
          </th>
        ))}
      </tr>
    </thead>
  )
}

/** The size of a short table's text: its usual one, and the smallest it may take to fit its frame. */
export type LetraTabla = { tope: number; piso: number }
const LETRA_TABLA: LetraTabla = { tope: 14, piso: 12 }

/**
 * A bordered table that scrolls sideways, with a header row of plain titles; `claseCabecera` adds
 * classes to a title's cell. The body (and footer) are the children. A cell's text stays on one
 * line, as in the long tables: a folio is not broken at its hyphen, an amount not at its sign.
 * Where the widest row would not fit the frame at the text's usual size but does at a slightly
 * smaller one (`letra`), the body's text takes the largest that fits, so that no column waits
 * behind a sideways scroll; cells that set their own size keep it.
 */
export function Tabla({
  prueba,
  cabeceras,
  claseCabecera,
  letra = LETRA_TABLA,
  children,
}: {
  prueba: string
  cabeceras: readonly string[]
  claseCabecera?(titulo: string): string
  letra?: LetraTabla
  children: ReactNode
}) {
  const marco = useRef<HTMLDivElement>(null)
  useLetraQueCabe(marco, letra, children)
  return (
    <div ref={marco} className="overflow-x-auto rounded-lg border border-slate-700 [&_td]:whitespace-nowrap">
      <table data-prueba={prueba} className={CLASE_TABLA} style={{ fontSize: `var(${VARIABLE_LETRA}, ${letra.tope}px)` }}>
        <CabeceraTabla cabeceras={cabeceras} claseCabecera={claseCabecera} />
        {children}
      </table>
    </div>
  )
}

/** A search field with its magnifier inside, in a box of class `clase`. */
export function CampoBuscar({
  etiqueta,
  placeholder,
  valor,
  onChange,
  clase = 'relative mb-3 w-80',
}: {
  etiqueta: string
  placeholder: string
  valor: string
  onChange(v: string): void
  clase?: string
}) {
  return (
    <div className={clase}>
      <Search size={14} className="absolute left-2.5 top-1/2 -translate-y-1/2 text-slate-500" />
      <input
        aria-label={etiqueta}
        className={`${CLASE_CAMPO} w-full pl-8`}
        placeholder={placeholder}
        value={valor}
        onChange={(e) => onChange(e.target.value)}
      />
    </div>
  )
}

/**
 * A path field with the button that opens the file or folder dialog. The path is read-only unless
 * `onChange` lets the user type it.
 */
export function CampoArchivo({
  etiqueta,
  valor,
  onElegir,
  onChange,
  boton = 'Seleccionar',
  placeholder,
}: {
  etiqueta: string
  valor: string
  onElegir(): void
  onChange?(v: string): void
  boton?: string
  placeholder?: string
}) {
  return (
    <label className="flex flex-col gap-1 text-xs text-slate-400">
      {etiqueta}
      <div className="flex gap-2">
        <input
          readOnly={!onChange}
          aria-label={etiqueta}
          placeholder={placeholder}
          value={valor}
          onChange={onChange && ((e) => onChange(e.target.value))}
          className={`${CLASE_CAMPO} min-w-0 flex-1 font-mono text-xs`}
        />
        <button type="button" className={BOTON_SECUNDARIO} onClick={onElegir}>
          {boton}
        </button>
      </div>
    </label>
  )
}
