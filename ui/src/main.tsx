import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import './estilos.css'
// The e.firma store restores itself from local storage as its module loads, before the first drawing.
import './estado/fielStore'
import { App } from './App'

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
)
