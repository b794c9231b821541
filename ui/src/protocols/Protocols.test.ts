import { afterEach, describe, expect, it } from 'vitest'
import { enableAutoUnmount } from '@vue/test-utils'
import { i18n, loadLocaleMessages } from '../ground/locale'
import { fakeBackend, mountAt } from '../testing/fakeBackend'
import Protocols from './Protocols.vue'

enableAutoUnmount(afterEach)
afterEach(() => {
  document.body.innerHTML = ''
  i18n.global.locale.value = 'en'
})

const cards = () => [...document.querySelectorAll<HTMLElement>('[data-protocol]')]

describe('the protocols page', () => {
  it('shows every test with its outline total, needs and stage targets', async () => {
    fakeBackend({ list_persons: () => '[]' })
    await mountAt(Protocols, '/protocols')
    expect(cards().map((c) => c.dataset.protocol)).toEqual(['rmr', 'vo2max_cycling', 'vo2max_running', 'fatmax_cycling', 'fatmax_running', 'efficiency'])
    expect(cards().map((c) => c.querySelector('[data-testid="stages-total"]')!.textContent)).toEqual([
      'Stages (28 min total)', 'Stages (21 min total)', 'Stages (26 min total)', 'Stages (28 min total)', 'Stages (28 min total)', 'Stages (21 min total)',
    ])
    const ramp = cards()[1]
    expect(ramp.textContent).toContain('VO₂max Test (Cycling)')
    expect(ramp.textContent).toContain('Hard')
    expect(ramp.textContent).toContain('Power meter required')
    expect(cards()[2].textContent).not.toContain('Power meter required')
    const boxes = [...ramp.querySelectorAll<HTMLElement>('[title]')]
    expect(boxes.map((b) => b.title)).toEqual(['Rest baseline — 3 min', 'Base — 3 min', 'Ramp — 10 min', 'Cool-down — 5 min'])
    expect(boxes.map((b) => b.textContent?.trim())).toEqual(['Sit still', 'Easy pedaling', 'Increasing intensity', 'Easy'])
  })

  it('in German', async () => {
    await loadLocaleMessages('de')
    i18n.global.locale.value = 'de'
    fakeBackend({ list_persons: () => '[]' })
    await mountAt(Protocols, '/protocols')
    expect(document.querySelector('h1')?.textContent).not.toBe('Protocols')
  })
})
