// Serves the built page on 127.0.0.1 the way the desktop shell serves its embedded assets: a path is
// looked up as a file, then with ".html", then with "/index.html", and anything else gets the
// entry page.
import { createServer, type Server } from 'node:http'
import { readFile, stat } from 'node:fs/promises'
import { extname, join, normalize } from 'node:path'

const TIPOS: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
}

async function esArchivo(ruta: string) {
  try {
    return (await stat(ruta)).isFile()
  } catch {
    return false
  }
}

export interface Servidor {
  url: string
  cerrar(): Promise<void>
}

export async function servir(raiz: string): Promise<Servidor> {
  const buscar = async (camino: string) => {
    const limpio = normalize(decodeURIComponent(camino)).replace(/^(\.\.[/\\])+/, '')
    for (const candidato of [limpio, `${limpio}.html`, join(limpio, 'index.html')]) {
      const ruta = join(raiz, candidato)
      if (ruta.startsWith(raiz) && (await esArchivo(ruta))) return ruta
    }
    return join(raiz, 'index.html')
  }
  const servidor: Server = createServer(async (pet, res) => {
    try {
      const camino = new URL(pet.url ?? '/', 'http://127.0.0.1').pathname
      const ruta = await buscar(camino)
      res.writeHead(200, { 'content-type': TIPOS[extname(ruta)] ?? 'application/octet-stream' })
      res.end(await readFile(ruta))
    } catch (e) {
      res.writeHead(500)
      res.end(String(e))
    }
  })
  await new Promise<void>((listo) => servidor.listen(0, '127.0.0.1', listo))
  const direccion = servidor.address()
  if (!direccion || typeof direccion === 'string') throw new Error('sin dirección')
  return {
    url: `http://127.0.0.1:${direccion.port}`,
    cerrar: () => new Promise((r) => servidor.close(() => r())),
  }
}
