/** The product mark, drawn in white on whatever square holds it. */
export function MarcaCorvan({ className }: { className?: string }) {
  return (
    <svg viewBox="0 0 32 32" className={className} aria-hidden="true">
      <g fill="none" stroke="#fff" strokeWidth="2.8" strokeLinecap="round" strokeLinejoin="round">
        <path d="M23.3 8.7A10 10 0 1 0 23.3 23.3" />
        <path d="M13.5 16.2l2.8 2.8 5.4-5.9" />
      </g>
    </svg>
  )
}
