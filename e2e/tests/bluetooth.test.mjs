import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Program } from '../lib/program.mjs'

test('without BlueZ the Bluetooth probe says false, a scan gives the adapter text, nothing hangs', async () => {
  // A system bus that is not there: no BlueZ, whatever this machine runs.
  const program = await new Program({
    env: { DBUS_SYSTEM_BUS_ADDRESS: 'unix:path=/nonexistent/ventalora-no-bus' },
  }).start()
  try {
    const probe = await program.invoke('check_ble_available')
    assert.deepEqual(probe, { ok: true, value: false })
    const scan = await program.invoke('scan_devices')
    assert.equal(scan.ok, false)
    assert.match(scan.error, /^No Bluetooth adapter found/)
    const status = await program.invoke('get_device_status')
    assert.ok(status.ok, status.error)
    assert.deepEqual(JSON.parse(status.value), {
      spiroConnected: false,
      spiroDeviceType: null,
      hrConnected: false,
      powerConnected: false,
      spiroSerial: null,
      battery: null,
    })
    // The window still answers at once.
    const persons = await program.invoke('list_persons')
    assert.ok(persons.ok, persons.error)
  } finally {
    await program.stop()
  }
})
