import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Program } from '../lib/program.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

async function waitForLog(program, pattern) {
  const end = Date.now() + 15000
  while (Date.now() < end && !pattern.test(program.log)) await sleep(100)
  assert.match(program.log, pattern)
}

test('the window stays on its own pages; refused links open nothing', async () => {
  const program = await new Program().start()
  try {
    await program.evaluate(`window.__samePage = true`)

    // A page elsewhere is refused and logged; the interface stays as it was.
    await program.evaluate(`location.assign('https://example.org/elsewhere?q=1'); true`)
    await waitForLog(program, /Blocked navigation to https:\/\/example\.org\/elsewhere\?q=1/)

    // New windows never open inside the program; links outside the open
    // rules are refused (a mailto link and plain http to another host).
    await program.evaluate(`window.open('mailto:someone@example.org', '_blank'); true`)
    await program.evaluate(`window.open('http://example.org/page', '_blank'); true`)
    await waitForLog(program, /Refused to open link http:\/\/example\.org\/page/)

    assert.equal(await program.evaluate('window.__samePage === true'), true, 'no navigation happened')
    assert.match(await program.evaluate('location.href'), /^ventalora:\/\/app\//)

    // The interface's own routes stay reachable.
    await program.evaluate(`location.assign('/sessions'); true`)
    await program.waitForPage(`!window.__samePage && typeof window.ventalora?.invoke === 'function'`, 'the new page load')
    assert.match(await program.evaluate('location.href'), /^ventalora:\/\/app\//)
    assert.doesNotMatch(program.log, /Blocked navigation to ventalora:/)
  } finally {
    await program.stop()
  }
})

// Addresses that load nothing (the about: pages) never reach the program's
// navigation check in this engine; the guard covers them all the same.
test('every address outside the interface is refused and logged, whatever its scheme', async () => {
  const program = await new Program().start()
  try {
    // The engine itself stops top-level data: and file: navigations of the
    // page before they begin (it logs its own line); the page stays.
    await program.evaluate(`window.__samePage = true`)
    await program.evaluate(`location.assign('data:text/html,x'); location.assign('file:///etc/passwd'); true`)

    const attempts = [
      ['about:blank#x', `location.assign('about:blank#x')`],
      ['about:blank?x', `location.href = 'about:blank?x'`],
      ['about:srcdoc', `location.replace('about:srcdoc')`],
      ['about:version', `window.open('about:version', '_self')`],
      ['about:blank#y', `(() => { const a = document.createElement('a'); a.href = 'about:blank#y'; document.body.append(a); a.click(); a.remove() })()`],
      ['https://example.org/', `history.pushState(null, '', '/elsewhere'); location.assign('https://example.org/')`],
      // The interface's own files other than its page: an SVG shown on its own could run script.
      ['ventalora://app/favicon.svg', `location.assign('/favicon.svg')`],
    ]
    for (const [url, navigate] of attempts) {
      await program.evaluate(`${navigate}; true`)
      await waitForLog(program, new RegExp(`Blocked navigation to ${url.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}(\n|$)`))
      assert.equal(await program.evaluate('window.__samePage === true'), true, `${url}: the page stays as it was`)
      assert.match(await program.evaluate('location.href'), /^ventalora:\/\/app\//, url)
    }
    // The bridge still answers on the page that stayed.
    assert.ok((await program.invoke('list_persons')).ok)

    // A navigation the program itself is asked for (not started by the page)
    // that ends on a refused address is undone: logged, and the interface is
    // loaded again.
    await program.cdp.Page.navigate({ url: 'about:blank#z' })
    await waitForLog(program, /Blocked navigation to about:blank#z(\n|$)/)
    await program.waitForPage(`location.href.startsWith('ventalora://app/') && typeof window.ventalora?.invoke === 'function'`, 'the interface again')
    assert.ok((await program.invoke('list_persons')).ok)
  } finally {
    await program.stop()
  }
})

