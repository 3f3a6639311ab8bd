import { BrowserRouter, Route, Routes } from 'react-router'
import { AvisoActualizacion } from './componentes/AvisoActualizacion'
import { AvisoRecarga } from './componentes/AvisoRecarga'
import { BarraLateral } from './componentes/BarraLateral'
import { RUTAS } from './rutas'

/** The frame of the page: the sidebar, the update banner and the current route's screen. */
export function Marco() {
  return (
    <div className="flex h-screen overflow-hidden bg-slate-900 text-slate-100">
      <BarraLateral />
      <div className="ml-56 flex min-w-0 flex-1 flex-col">
        <AvisoRecarga />
        <AvisoActualizacion />
        <main className="min-h-0 flex-1 overflow-y-auto" data-prueba="area-principal">
          <Routes>
            {RUTAS.map(({ ruta, Pantalla }) => (
              <Route key={ruta} path={ruta} caseSensitive element={Pantalla ? <Pantalla /> : null} />
            ))}
          </Routes>
        </main>
      </div>
    </div>
  )
}

export function App() {
  return (
    <BrowserRouter>
      <Marco />
    </BrowserRouter>
  )
}
