// Test helpers: a scripted back end behind window.ventalora, and a screen
// mounted with the router and the message tables.
import { flushPromises, mount } from '@vue/test-utils'
import type { Component } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { VentaloraBridge } from '../backend/bridge'
import type { Vo2MasterStatus } from '../backend/deviceRecords'
import { i18n } from '../ground/locale'
import { routes } from '../router/routes'

type Answer = (args: Record<string, unknown>) => unknown

/** Answers the named commands; any other command is refused. A thrown text is the command's error. */
export function fakeBackend(answers: Record<string, Answer>) {
  const calls: [string, Record<string, unknown>][] = []
  const listeners = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>()
  window.ventalora = {
    invoke: async (name: string, args: Record<string, unknown> = {}) => {
      calls.push([name, args])
      const answer = answers[name]
      if (!answer) throw `Command ${name} is not available yet`
      return answer(args)
    },
    listen: (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
      if (!listeners.has(event)) listeners.set(event, new Set())
      listeners.get(event)!.add(handler)
      return () => listeners.get(event)?.delete(handler)
    },
  } as unknown as VentaloraBridge
  return {
    calls,
    names: () => calls.map(([name]) => name),
    emit: (event: string, payload: unknown) => listeners.get(event)?.forEach((h) => h({ event, payload })),
  }
}

/** Mounts a screen at a path with the program's routes and message tables. */
export async function mountAt(screen: Component, path: string) {
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(path)
  const wrapper = mount(screen, { global: { plugins: [router, i18n] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router }
}

export function personJson(id: string, name: string, extra: Record<string, unknown> = {}) {
  return {
    id, name, avatarColor: '#3B82F6', heightCm: null, weightKg: null, birthYear: null, gender: null, hrMax: null,
    ftpWatts: null, notes: null, units: null, primarySport: null, isActive: false,
    createdAt: '2026-01-02 08:00:00', updatedAt: '2026-01-02 08:00:00', ...extra,
  }
}

/** A VO2 Master status as the back end writes it: every key, nothing known yet. */
export function vo2masterStatus(extra: Partial<Vo2MasterStatus> = {}): Vo2MasterStatus {
  return {
    modelNumber: null, firmwareRevision: null, firmwareVersion: null, firmwareSupported: null, deviceState: null,
    calibrationStatus: 'unknown', tankStatus: null, tankCalibration: null, lastMessage: null, venturi: 'medium', mask: 'medium',
    venturiCode: 1, maskCode: 3, venturiEcho: null, maskEcho: null, reportingModeEcho: null, settingsMismatch: false,
    referenceIssues: [], droppedFrames: {}, droppedFrameCount: 0, ...extra,
  }
}
