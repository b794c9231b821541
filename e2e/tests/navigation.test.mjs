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
