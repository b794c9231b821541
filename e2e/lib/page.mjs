// Page helpers for the end-to-end tests: reading, clicking and typing in the
// program's window the way a user does, and outside readers of what the
// program wrote (Python's csv, json and sqlite3 modules).
import { execFileSync } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import assert from 'node:assert/strict'
import { outputDir } from './program.mjs'

const q = (selector) => `document.querySelector(${JSON.stringify(selector)})`

/** The trimmed text of the first element matching `selector`, or null. */
export const text = (program, selector) => program.evaluate(`${q(selector)}?.textContent.trim() ?? null`)

export const exists = (program, selector) => program.evaluate(`${q(selector)} !== null`)

export async function click(program, selector) {
  const done = await program.evaluate(`(() => { const el = ${q(selector)}; if (!el) return false; el.click(); return true })()`)
  assert.ok(done, `nothing to click at ${selector}`)
}

/** Types into a text field (or chooses in a select) and lets the page see it. */
export async function type(program, selector, value) {
  const done = await program.evaluate(`(() => {
    const el = ${q(selector)}
    if (!el) return false
    el.value = ${JSON.stringify(value)}
    el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }))
    return true
  })()`)
  assert.ok(done, `no field at ${selector}`)
}

/** Submits a form the way pressing Enter in it does, whatever its button says. */
export async function submit(program, selector) {
  await program.evaluate(`${q(selector)}.requestSubmit(); true`)
}

export const waitFor = (program, selector, what = selector) => program.waitForPage(`${q(selector)} !== null`, what)

export async function waitForText(program, selector, expected) {
  await program.waitForPage(`${q(selector)}?.textContent.trim() === ${JSON.stringify(expected)}`, `"${expected}" at ${selector}`)
}

/** A picture of the Xvfb display the program runs on. */
export async function screenshot(program, name) {
  await program.evaluate('new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 300))))')
  mkdirSync(outputDir, { recursive: true })
  execFileSync('import', ['-window', 'root', join(outputDir, name)], { env: process.env })
}

/** Runs a Python script with arguments and parses what it prints as JSON. */
export function python(script, ...args) {
  return JSON.parse(execFileSync('python3', ['-c', script, ...args], { encoding: 'utf8' }))
}

/** Accepts the terms in the dialog, as a user does on a first start. */
export async function acceptTerms(program) {
  await waitFor(program, '[data-testid="license-dialog"]', 'the terms dialog')
  await click(program, '[data-testid="license-agree"]')
  await click(program, '[data-testid="license-accept"]')
  await program.waitForPage(`${q('[data-testid="license-dialog"]')} === null`, 'the terms dialog to close')
}
