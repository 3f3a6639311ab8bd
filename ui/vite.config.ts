import { defineConfig } from 'vitest/config'
import react from '@vitejs/plugin-react'
import tailwindcss from '@tailwindcss/vite'
import { fileURLToPath } from 'node:url'
import { avisosTerceros } from './avisosTerceros'
import paquete from './package.json' with { type: 'json' }

// Every test sees the bookkeepers' own time zone, whatever the machine says. Mexico City has kept
// UTC-6 all year since October 2022; a runtime whose time-zone data is older (Debian 12's Node reads
// ICU 72's, tz 2022e) still moves it to summer time, so there the zone of that same fixed offset
// stands in for it.
process.env.TZ = zonaDeLosContadores()

function zonaDeLosContadores(): string {
  const hora = new Intl.DateTimeFormat('en-US', { timeZone: 'America/Mexico_City', hour: 'numeric', hourCycle: 'h23' })
  return hora.format(new Date('2025-06-15T12:00:00Z')) === '6' ? 'America/Mexico_City' : 'Etc/GMT+6'
}

export default defineConfig({
  plugins: [react(), tailwindcss(), avisosTerceros(fileURLToPath(new URL('.', import.meta.url)))],
  define: {
    __VERSION_APP__: JSON.stringify(paquete.version),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The desktop build embeds ui/dist as it is: one bundle, one style sheet, the page, the two
    // icons and the font files the style sheet names; nothing may be split off or inlined.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
    sourcemap: false,
    reportCompressedSize: false,
  },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'unidad',
          environment: 'jsdom',
          include: ['src/**/*.test.{ts,tsx}'],
          setupFiles: ['src/pruebas/preparar.ts'],
          // Deadlines, not goals, as for the page tests below: a test that encodes megabytes or
          // waits for a hook's answer can take many seconds on a machine busy with other work.
          testTimeout: 60000,
          hookTimeout: 60000,
        },
      },
      {
        extends: true,
        test: {
          name: 'chromium',
          environment: 'node',
          include: ['pruebas/chromium/**/*.test.ts'],
          // The page under test is built from the sources first whenever ui/dist is older.
          globalSetup: ['pruebas/chromium/construir.ts'],
          // Deadlines, not goals: on a machine loaded with other builds a step that takes milliseconds
          // when idle (an answer of the stub bridge landing, a screen drawn) can take many seconds.
          testTimeout: 60000,
          hookTimeout: 60000,
          expect: { poll: { timeout: 30000 } },
        },
      },
    ],
  },
})
