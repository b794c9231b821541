import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { readFileSync, readdirSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { createInterface } from 'node:readline'
import { Program } from '../lib/program.mjs'

const mockScript = resolve(import.meta.dirname, '..', '..', 'tests', 'platform', 'mock_file_manager.py')

/** A stand-in desktop file manager on a private session bus (python3-dbusmock). */
async function startFileManager() {
  const child = spawn('/usr/bin/python3', [mockScript], { stdio: ['pipe', 'pipe', 'inherit'] })
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]()
  const first = (await lines.next()).value ?? ''
  assert.match(first, /^DBUS_SESSION_BUS_ADDRESS=/, 'python3 with python3-dbusmock and dbus-daemon are needed')
  return {
    address: first.slice('DBUS_SESSION_BUS_ADDRESS='.length),
    /** The ShowItems calls so far, one text each ("ShowItems <uri>|<startup id>"). */
    async calls() {
      child.stdin.write('calls\n')
      const out = []
      for (let line = (await lines.next()).value; line !== undefined && line !== 'done'; line = (await lines.next()).value) {
        out.push(line)
      }
      return out
    },
    async stop() {
      child.stdin.end()
      await new Promise((res) => child.on('exit', res))
    },
  }
}

test('the Bluetooth log goes into the Downloads folder and the file manager is asked to show it', async () => {
  const fileManager = await startFileManager()
  const program = await new Program({ env: { DBUS_SESSION_BUS_ADDRESS: fileManager.address } }).start()
  try {
    const diagnostic = await program.invoke('debug_power_device')
    assert.deepEqual(diagnostic, { ok: false, error: 'No power device connected.' })

    const exported = await program.invoke('export_ble_log')
    assert.ok(exported.ok, exported.error)
    const downloads = join(program.home, 'Downloads')
    const [name] = readdirSync(downloads)
    assert.match(name, /^ventalora-ble-\d{8}-\d{6}\.log$/)
    assert.equal(exported.value, join(downloads, name))
    assert.equal(readFileSync(exported.value, 'utf8'),
      '(no power-device diagnostic: No power device connected.)\n\n--- BLE event log ---\n(empty)\n')

    let calls = []
    for (let i = 0; i < 100 && calls.length === 0; i++) {
      calls = await fileManager.calls()
      if (calls.length === 0) await new Promise((r) => setTimeout(r, 100))
    }
    assert.deepEqual(calls, [`ShowItems file://${encodeURI(exported.value)}|`])
  } finally {
    await program.stop()
    await fileManager.stop()
  }
})
