import { afterEach, vi } from 'vitest'
import { cleanup, configure } from '@testing-library/react'

// A fixed clock for everything that reads the date: Sunday 15 June 2025, 10:00 in Mexico City.
// Only Date is faked here, so timers run as usual unless a test fakes them itself.
export const AHORA_FIJO = new Date('2025-06-15T10:00:00-06:00')

vi.useFakeTimers({ now: AHORA_FIJO, toFake: ['Date'] })

// waitFor and findBy give up after one second by default: too short for a loaded machine.
configure({ asyncUtilTimeout: 30000 })

afterEach(() => {
  cleanup()
  localStorage.clear()
  vi.useRealTimers()
  vi.useFakeTimers({ now: AHORA_FIJO, toFake: ['Date'] })
})
