import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Program } from '../lib/program.mjs'

/** Starts a request in the page and reports the policy's refusal of it, or null. */
const refusal = (request) => `new Promise((resolve) => {
  const seen = (e) => resolve({ directive: e.violatedDirective, blocked: e.blockedURI })
  document.addEventListener('securitypolicyviolation', seen, { once: true })
  try { ${request} } catch {}
  setTimeout(() => { document.removeEventListener('securitypolicyviolation', seen); resolve(null) }, 5000)
})`

/** The type the scheme handler serves a path with. */
const servedType = (path) => `new Promise((resolve) => {
  const x = new XMLHttpRequest()
  x.open('GET', ${JSON.stringify(path)})
  x.onload = () => resolve(x.getResponseHeader('Content-Type'))
  x.onerror = () => resolve('error')
  x.send()
})`

test('the page reaches only its own origin, its policy loads without warnings and files keep their types', async () => {
  const program = await new Program().start()
  try {
    // Other services on this machine are out of reach, whatever the address.
    for (const [request, blocked] of [
      [`fetch('http://ipc.localhost/').catch(() => {})`, 'http://ipc.localhost/'],
      [`const x = new XMLHttpRequest(); x.open('GET', 'http://127.0.0.1:80/'); x.send()`, 'http://127.0.0.1/'],
      [`new WebSocket('ws://localhost:8080/')`, 'ws://localhost:8080/'],
    ]) {
      const seen = await program.evaluate(refusal(request))
      assert.deepEqual(seen, { directive: 'connect-src', blocked }, request)
    }

    // The bridge is not a network connection: with connect-src 'self' alone
    // commands still answer, and requests to the own origin still load.
    const persons = await program.invoke('list_persons')
    assert.ok(persons.ok, persons.error)
    assert.equal(await program.evaluate(servedType('/index.html')), 'text/html')

    // Files other than the page are served with their own types, never as HTML.
    assert.equal(await program.evaluate(servedType('/favicon.svg')), 'image/svg+xml')
    assert.equal(await program.evaluate(servedType('/qwebchannel.js')), 'text/javascript')
    const assets = await program.evaluate(
      `[...document.querySelectorAll('script[src], link[rel="stylesheet"], link[rel="modulepreload"]')].map(e => e.getAttribute('src') ?? e.getAttribute('href'))`,
    )
    for (const path of assets.filter((p) => p.startsWith('/assets/'))) {
      const type = path.endsWith('.css') ? 'text/css' : 'text/javascript'
      assert.equal(await program.evaluate(servedType(path)), type, path)
    }

    // The policy as delivered in the page holds no directive the engine
    // ignores there (it would warn at every load); the only policy lines in
    // the log are the refusals asked for above.
    assert.doesNotMatch(program.log, /frame-ancestors/)
    const policyLines = program.log.split('\n').filter((l) => /Content Security Policy/.test(l))
    assert.ok(policyLines.every((l) => /Refused to connect to/.test(l)), policyLines.join('\n'))
  } finally {
    await program.stop()
  }
})
