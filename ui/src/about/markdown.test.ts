import { describe, expect, it, vi } from 'vitest'
import { renderChangelog, renderReleaseNotes } from './markdown'

describe('release notes', () => {
  it('shows raw HTML as text: no image, nothing runs', async () => {
    const ran = vi.fn()
    ;(window as unknown as { ranNote: () => void }).ranNote = ran
    const html = renderReleaseNotes('Fixed **export**.\n\n<img src=x onerror="window.ranNote()">\n\nAlso <script>window.ranNote()</script> inline.')
    expect(html).toContain('&lt;img src=x onerror=&quot;window.ranNote()&quot;&gt;')
    expect(html).toContain('&lt;script&gt;')

    const box = document.createElement('div')
    box.innerHTML = html
    document.body.append(box)
    await new Promise((r) => setTimeout(r, 20))
    expect(box.querySelector('img, script')).toBeNull()
    expect(box.querySelector('strong')?.textContent).toBe('export')
    expect(box.textContent).toContain('<img src=x onerror="window.ranNote()">')
    expect(ran).not.toHaveBeenCalled()
    box.remove()
  })

  it('keeps web links and drops addresses of other kinds', () => {
    const box = document.createElement('div')
    box.innerHTML = renderReleaseNotes('[site](https://ventalora.org) [bad](javascript:alert(1)) [plain](http://x.example) ![pic](https://x.example/p.png)')
    expect([...box.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual(['https://ventalora.org', 'http://x.example'])
    expect(box.textContent).toContain('bad')
    expect(box.querySelector('img')).toBeNull()
  })

  it('renders nothing for missing notes', () => {
    expect(renderReleaseNotes(null)).toBe('')
  })
})

describe('change log', () => {
  it('hides first-level headings and keeps the others', () => {
    const box = document.createElement('div')
    box.innerHTML = renderChangelog('# Change log\n\n## 0.2.0\n\n- one\n- two <b>x</b>\n')
    expect(box.querySelector('h1')).toBeNull()
    expect(box.querySelector('h2')?.textContent).toBe('0.2.0')
    expect(box.querySelectorAll('li')).toHaveLength(2)
    expect(box.querySelector('b')).toBeNull()
  })
})
