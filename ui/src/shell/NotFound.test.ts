import { afterEach, describe, expect, it } from 'vitest'
import { enableAutoUnmount } from '@vue/test-utils'
import { setLocale } from '../ground/locale'
import { fakeBackend, mountAt } from '../testing/fakeBackend'
import NotFound from './NotFound.vue'

enableAutoUnmount(afterEach)
afterEach(() => setLocale('en'))

describe('the screen of an unknown address', () => {
  it.each([
    ['en', 'Page not found', 'There is no page at this address:', 'Dashboard'],
    ['de', 'Seite nicht gefunden', 'Unter dieser Adresse gibt es keine Seite:', 'Dashboard'],
  ] as const)('speaks %s from the message tables', async (locale, title, body, home) => {
    await setLocale(locale)
    fakeBackend({})
    const { wrapper } = await mountAt(NotFound, '/no/such/page')
    expect(wrapper.find('h1').text()).toBe(title)
    expect(wrapper.find('p').text()).toBe(body)
    expect(wrapper.find('[data-testid="not-found-path"]').text()).toBe('/no/such/page')
    expect(wrapper.find('a').text()).toBe(home)
  })
})
