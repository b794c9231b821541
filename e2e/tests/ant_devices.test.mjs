import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Program, fakeDevicesBuilt } from '../lib/program.mjs'
import { acceptTerms, click, screenshot, text, waitFor, waitForText } from '../lib/page.mjs'
import { reloadToDashboard } from '../lib/dashboard.mjs'
import { ok } from '../lib/recording.mjs'

// The fake-devices program with the scripted ANT stick of `scenario` (and no
// Bluetooth device); its streams end once the cue file exists.
async function startWithStick(scenario) {
  const cue = join(mkdtempSync(join(tmpdir(), 'ventalora-ant-cue-')), 'end')
  const program = await Program.withFakeDevices({ ant: scenario, env: { VENTALORA_FAKE_ANT_END_CUE: cue } }).start()
  const person = JSON.parse(await ok(program, 'create_person', { name: 'ANT Rider' }))
  await ok(program, 'set_active_person', { personId: person.id })
  await acceptTerms(program)
  await reloadToDashboard(program)
  return { program, cue }
}

/** Opens a card's picker and picks the ANT+ device with this number once the search has listed it. */
async function pickAnt(program, card, deviceId) {
  await click(program, `[data-testid="select-${card}"]`)
  await waitFor(program, `[data-testid="picker-ant"] [data-ant-device="${deviceId}"]`, `ANT+ device #${deviceId} in the ${card} picker`)
  await click(program, `[data-ant-device="${deviceId}"]`)
}

const liveNumber = (program, card, unit) =>
  program.waitForPage(
    `/^\\d+ ${unit}$/.test(document.querySelector('[data-testid="${card}-live"]')?.textContent.trim() ?? '')`,
    `live ${unit} on the ${card} card`,
  )

test('ANT+ in the device cards: the search lists a strap and a power meter, each connects with live values, their end shows them gone', { skip: !fakeDevicesBuilt }, async () => {
  const { program, cue } = await startWithStick('strap-and-meter')
  try {
    // The search runs while the picker is open; then it lists the power meter (and not the strap).
    await click(program, '[data-testid="select-power"]')
    await waitFor(program, '[data-testid="picker-ant"]', 'the ANT+ section')
    await waitFor(program, '[data-ant-device="4660"]', 'the power meter found by the search')
    assert.equal(await text(program, '[data-ant-device="4660"]'), 'Power Meter #4660ANT+ ID 4660')
    assert.equal(await program.evaluate(`document.querySelector('[data-ant-device="12345"]') === null`), true)
    await screenshot(program, 'ant-power-picker.png')
    await click(program, '[data-ant-device="4660"]')

    await liveNumber(program, 'power', 'W')
    await waitForText(program, '[data-testid="ant-link-power"]', 'ANT+ #4660 · Streaming')
    await program.waitForPage(`document.querySelector('[data-testid="card-power"]').textContent.includes('Wahoo #6789')`, 'the meter named by its pages')

    await pickAnt(program, 'hr', 12345)
    await liveNumber(program, 'hr', 'bpm')
    await waitForText(program, '[data-testid="ant-link-hr"]', 'ANT+ #12345 · Streaming')
    await program.waitForPage(`document.querySelector('[data-testid="card-hr"]').textContent.includes('Garmin #4321')`, 'the strap named by its pages')
    await screenshot(program, 'ant-streaming.png')

    // The devices go out of range: both streams end, the cards show them gone, the stick stays.
    writeFileSync(cue, '')
    await waitForText(program, '[data-testid="ant-link-power"]', 'ANT+ #4660 · Disconnected')
    await waitForText(program, '[data-testid="ant-link-hr"]', 'ANT+ #12345 · Disconnected')
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="power-live"]') === null`), true)
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="hr-live"]') === null`), true)
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="ant-indicator"]').dataset.available`), 'true')
    await screenshot(program, 'ant-ended.png')
  } finally {
    await program.stop()
  }
})

test('the clicked power meter is the one connected, not its neighbour', { skip: !fakeDevicesBuilt }, async () => {
  const { program } = await startWithStick('neighbours')
  try {
    await pickAnt(program, 'power', 4661)
    await program.waitForPage(`document.querySelector('[data-testid="card-power"]').textContent.includes('Favero #242')`, 'the chosen meter named by its pages')
    await liveNumber(program, 'power', 'W')
  } finally {
    await program.stop()
  }
})
