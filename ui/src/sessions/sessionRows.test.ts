import { describe, expect, it } from 'vitest'
import { activityKey, durationText, exportFileName, isDemoRow, reportPath } from './sessionRows'

describe('session list columns', () => {
  it.each([
    [3725, '62:05'], [0, '--'], [null, '--'], [undefined, '--'], [59, '00:59'], [60, '01:00'],
    [7507, '125:07'], [1235, '20:35'], [NaN, '--'],
  ])('a duration of %s s is %s', (seconds, text) => {
    expect(durationText(seconds)).toBe(text)
  })

  it.each([
    ['cycling', 'sessions.activity.cycling'], ['running', 'sessions.activity.running'], ['rest', 'sessions.activity.rest'],
    ['general', 'sessions.activity.general'], ['swimming', 'sessions.activity.general'], ['', 'sessions.activity.general'],
  ])('activity %j shows %s', (type, key) => {
    expect(activityKey(type)).toBe(key)
  })

  it.each([
    [{ id: '-1', spiroIsDemo: false, hrIsDemo: false, powerIsDemo: false }, true],
    [{ id: 'a', spiroIsDemo: true, hrIsDemo: false, powerIsDemo: false }, true],
    [{ id: 'a', spiroIsDemo: false, hrIsDemo: true, powerIsDemo: false }, true],
    [{ id: 'a', spiroIsDemo: false, hrIsDemo: false, powerIsDemo: true }, true],
    [{ id: 'a', spiroIsDemo: false, hrIsDemo: false, powerIsDemo: false }, false],
  ])('demo badge for %j: %s', (row, demo) => {
    expect(isDemoRow(row)).toBe(demo)
  })

  it('reports open under the id, the demo under its own route', () => {
    expect(reportPath({ id: '3f2a' })).toBe('/sessions/3f2a')
    expect(reportPath({ id: '-1' })).toBe('/sessions/demo')
  })
})

describe('export file names', () => {
  it.each([
    ['3f2a9c1e-0000-4000-8000-000000000000', 'json', 'ventalora-session-3f2a9c1e-0000-4000-8000-000000000000.json'],
    ['3f2a', 'csv', 'ventalora-session-3f2a.csv'],
    ['-1', 'csv', 'ventalora-session--1.csv'],
  ] as const)('session %s as %s is saved as %s', (id, kind, name) => {
    expect(exportFileName(id, kind)).toBe(name)
  })
})
