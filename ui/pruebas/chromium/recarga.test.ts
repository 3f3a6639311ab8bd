// What the window's message does to the page after it loaded it again following a crash.
import { describe, expect, it } from 'vitest'
import { usarEntorno } from './entorno'

const entorno = usarEntorno()

// The script the window runs in the page once the page is loaded again.
const AVISO_DE_LA_VENTANA = () => {
  ;(window as unknown as { __corvanRecargada: boolean }).__corvanRecargada = true
  window.dispatchEvent(new Event('corvan-recargada'))
}

describe('the page loaded again after its process ended', () => {
  it('says so above the screen until the user closes the line, and says nothing on a normal start', async () => {
    const p = await entorno().abrir('/facturas')
    const aviso = p.locator('[data-prueba="aviso-recarga"]')
    expect(await aviso.count()).toBe(0)
    await p.evaluate(AVISO_DE_LA_VENTANA)
    expect(await aviso.innerText()).toBe('La página dejó de responder y se volvió a cargar.')
    expect(new URL(p.url()).pathname).toBe('/facturas')
    await aviso.getByTitle('Cerrar').click()
    expect(await aviso.count()).toBe(0)
  })

  it('shows the line when the window’s mark was set before the screen was drawn', async () => {
    const p = await entorno().abrir('/')
    // The mark is there before the page's own script runs.
    await p.addInitScript(() => {
      ;(window as unknown as { __corvanRecargada: boolean }).__corvanRecargada = true
    })
    await p.reload()
    await p.locator('[data-prueba="aviso-recarga"]').waitFor()
  })
})
