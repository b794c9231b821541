import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '../testing/fakeBackend'
import { interceptLinkClick, openExternal, safeExternalUrl } from './links'
import { flushPromises } from '@vue/test-utils'

describe('safeExternalUrl', () => {
  it.each([
    ['https://ventalora.org', 'https://ventalora.org/'],
    ['https://ventalora.org/notes?a=1#b', 'https://ventalora.org/notes?a=1#b'],
    ['HTTPS://Example.ORG/x', 'https://example.org/x'],
    ['http://ventalora.org', null],
    ['http://localhost:8080/', null],
    ['javascript:alert(1)', null],
    ['mailto:team@ventalora.org', null],
    ['file:///etc/passwd', null],
    ['/about', null],
    ['ventalora://app/about', null],
    ['', null],
    ['not a url', null],
  ])('%s gives %s', (text, expected) => {
    expect(safeExternalUrl(text)).toBe(expected)
  })
})

describe('opening links', () => {
  let backend: ReturnType<typeof fakeBackend>
  beforeEach(() => {
    backend = fakeBackend({ 'plugin:opener|open_url': () => null })
    window.qt = { webChannelTransport: {} }
  })
  afterEach(() => {
    delete window.qt
    vi.restoreAllMocks()
  })

  it('hands only https addresses to the program, normalised', async () => {
    for (const text of ['https://ventalora.org', 'http://ventalora.org', 'javascript:alert(1)', 'mailto:a@b.c']) {
      openExternal(text)
    }
    await flushPromises()
    expect(backend.calls).toEqual([['plugin:opener|open_url', { url: 'https://ventalora.org/' }]])
  })

  it('outside the program opens a new browsing context without opener', () => {
    delete window.qt
    const open = vi.spyOn(window, 'open').mockImplementation(() => null)
    openExternal('https://ventalora.org/x')
    openExternal('http://ventalora.org/x')
    expect(open).toHaveBeenCalledTimes(1)
    expect(open).toHaveBeenCalledWith('https://ventalora.org/x', '_blank', 'noopener,noreferrer')
    expect(backend.calls).toEqual([])
  })

  it('a click inside a link is not followed and goes to the opener', async () => {
    const box = document.createElement('div')
    box.innerHTML = '<p><a href="https://ventalora.org/notes"><strong>notes</strong></a> <a href="http://plain.example">plain</a></p>'
    document.body.append(box)
    box.addEventListener('click', interceptLinkClick)

    const clicks = [...box.querySelectorAll('strong, a[href^="http:"]')].map((el) => {
      const event = new MouseEvent('click', { bubbles: true, cancelable: true })
      el.dispatchEvent(event)
      return event.defaultPrevented
    })
    await flushPromises()
    expect(clicks).toEqual([true, true])
    expect(backend.calls).toEqual([['plugin:opener|open_url', { url: 'https://ventalora.org/notes' }]])
    box.remove()
  })
})
