import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Program } from '../lib/program.mjs'
import { acceptTerms, click, exists, screenshot, submit, text, type, waitFor, waitForText } from '../lib/page.mjs'

const XSS = '<img src=x onerror=alert(1)>'

async function persons(program) {
  const answer = await program.invoke('list_persons')
  assert.ok(answer.ok, answer.error)
  return JSON.parse(answer.value)
}

async function activePerson(program) {
  const answer = await program.invoke('get_active_person')
  assert.ok(answer.ok, answer.error)
  return JSON.parse(answer.value)
}

async function fillProfile(program, fields) {
  for (const [field, value] of Object.entries(fields)) await type(program, `[data-testid="field-${field}"]`, value)
}

test('first start: the setup wizard creates the active person; the switcher and the persons page manage persons', async () => {
  const program = await new Program().start()
  try {
    // An empty database sends the first navigation to the wizard.
    await waitFor(program, '[data-screen="setup"]', 'the setup wizard')
    await acceptTerms(program)
    assert.equal(await text(program, '[data-screen="setup"] h1'), 'Welcome to Ventalora!')
    assert.equal(await text(program, '[data-testid="person-switcher"]'), 'No person selected')
    await click(program, '[data-testid="setup-start"]')
    await waitForText(program, '[data-screen="setup"] h1', 'Create Your Profile')

    // Bad numbers answer the wizard's text and create nothing.
    await fillProfile(program, { name: XSS, height: '-180', weight: '72', 'birth-year': '1991', gender: 'male' })
    await click(program, '[data-sport="cycling"]')
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="setup-create"]').disabled`), true)
    await submit(program, '[data-testid="setup-form"]')
    await waitForText(program, '[data-testid="setup-error"]', "Please fill in all required fields — they're needed for VO2/kg and protocol defaults.")
    await fillProfile(program, { height: '180', weight: '0' })
    await submit(program, '[data-testid="setup-form"]')
    assert.deepEqual(await persons(program), [])

    await fillProfile(program, { weight: '72' })
    await screenshot(program, 'setup-profile.png')
    await click(program, '[data-testid="setup-create"]')
    await waitForText(program, '[data-screen="setup"] h1', "You're Ready!")

    // The first person is the active one, and its name is text, never markup.
    const [first] = await persons(program)
    assert.equal(first.name, XSS)
    assert.equal(first.isActive, true)
    assert.deepEqual([first.heightCm, first.weightKg, first.birthYear, first.gender, first.primarySport, first.units], [180, 72, 1991, 'male', 'cycling', 'metric'])
    assert.equal(first.hrMax, null)
    await waitForText(program, '[data-testid="person-switcher"]', XSS)
    assert.equal(await exists(program, 'img[src="x"]'), false)
    await click(program, '[data-testid="setup-done"]')
    await waitFor(program, '[data-screen="dashboard"]', 'the dashboard')
    assert.equal(await text(program, '[data-testid="person-switcher"]'), XSS)

    // A second person through the switcher's "Add Person"; an HR max that is
    // no whole number is refused first, with its own reason, and a high one
    // is taken as it is.
    await click(program, '[data-testid="person-switcher"]')
    await click(program, '[data-testid="person-add"]')
    await waitFor(program, '[data-screen="person-edit"]', 'the person form')
    assert.equal(await text(program, '[data-screen="person-edit"] h1'), 'Add Person')
    await click(program, '[data-units="imperial"]')
    await fillProfile(program, { name: 'Bo', height: '69', weight: '154', 'birth-year': '1990', gender: 'female', 'hr-max': '185.5' })
    await click(program, '[data-sport="running"]')
    await submit(program, '[data-testid="person-form"]')
    await waitForText(program, '[data-testid="person-error"]', 'Enter whole numbers above 0: HR Max')
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="person-save"]').title`), 'Enter whole numbers above 0: HR Max')
    assert.equal((await persons(program)).length, 1)
    await fillProfile(program, { 'hr-max': '262' })
    await click(program, '[data-testid="person-save"]')
    await waitFor(program, '[data-screen="persons"] [data-testid="person-row"]:nth-child(2)', 'two persons listed')
    const bo = (await persons(program)).find((p) => p.name === 'Bo')
    assert.deepEqual([bo.heightCm, bo.weightKg, bo.units, bo.hrMax, bo.isActive], [175.3, 69.8, 'imperial', 262, false])
    assert.equal(await text(program, `[data-person-id="${bo.id}"] [data-testid="person-details"]`), '175.3 cm · 69.8 kg · born 1990')
    assert.equal(await text(program, `[data-person-id="${first.id}"] [data-testid="person-active"]`), 'Active')
    await screenshot(program, 'persons.png')

    // The switcher makes the other person active.
    await click(program, '[data-testid="person-switcher"]')
    await click(program, `[data-testid="person-option"][data-person-id="${bo.id}"]`)
    await waitForText(program, '[data-testid="person-switcher"]', 'Bo')
    await waitFor(program, '[data-toast-type="success"]', 'the success toast')
    assert.equal(await text(program, '[data-toast-type="success"]'), 'Switched to Bo')
    assert.equal((await activePerson(program)).id, bo.id)

    // Deleting the active person leaves the header without one.
    await click(program, `[data-person-id="${bo.id}"] [data-testid="person-delete"]`)
    assert.equal(await text(program, '[data-testid="confirm-message"]'), 'Are you sure you want to delete this person? This cannot be undone.')
    await click(program, '[data-testid="confirm-ok"]')
    await waitForText(program, '[data-testid="person-switcher"]', 'No person selected')
    assert.equal(await activePerson(program), null)
    assert.deepEqual((await persons(program)).map((p) => p.id), [first.id])
    assert.equal(await exists(program, '[data-testid="person-active"]'), false)

    // The same page in German. A start with no person marked active shows
    // the first one and makes it active, so a recording has the person the
    // header shows.
    await program.evaluate(`localStorage.setItem('ventalora:locale', 'de'); location.reload(); true`)
    await program.waitForPage(`document.querySelector('[data-testid="sidebar"]') !== null && document.documentElement.lang === 'de'`, 'the German page')
    await waitForText(program, '[data-testid="person-switcher"]', first.name)
    assert.equal((await activePerson(program))?.id, first.id)
    await click(program, '[data-testid="person-switcher"]')
    assert.equal(await text(program, '[data-testid="person-manage"]'), 'Personen verwalten')
    await click(program, '[data-testid="person-manage"]')
    await waitForText(program, '[data-screen="persons"] h1', 'Personen')
    assert.equal(await text(program, '[data-testid="person-active"]'), 'Aktiv')
  } finally {
    const exit = await program.stop()
    assert.equal(exit.code, 0, program.log)
  }
})
