import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { i18n, setLocale } from '../ground/locale'
import { fakeBackend } from '../testing/fakeBackend'
import { createDeviceState, deviceState, type AntDeviceEntry } from './deviceState'
import { resetDeviceModule } from './scan'
import { applyAntDisconnected, applyAntIdentity, connectAnt, resetAntLinks } from './ant'
import AntSection from './AntSection.vue'
import AntLinkStatus from './AntLinkStatus.vue'

const METER: AntDeviceEntry = { deviceId: 4660, deviceType: 11, deviceTypeName: 'Power Meter', transmissionType: 5, manufacturerName: 'Wahoo' }
const NEIGHBOUR: AntDeviceEntry = { deviceId: 4661, deviceType: 11, deviceTypeName: 'Power Meter', transmissionType: 5, manufacturerName: null }
const STRAP: AntDeviceEntry = { deviceId: 77, deviceType: 120, deviceTypeName: 'Heart Rate', transmissionType: 1, manufacturerName: null }

function backend() {
  return fakeBackend({ connect_ant: () => null, check_ant_dongle: () => true, cancel_ant_connect: () => null })
}

const section = (kind: 'hr' | 'power') => mount(AntSection, { props: { kind }, global: { plugins: [i18n] } })
const connectArgs = (fake: ReturnType<typeof backend>) => fake.calls.filter(([n]) => n === 'connect_ant').map(([, a]) => a)

beforeEach(async () => {
  Object.assign(deviceState, createDeviceState())
  resetDeviceModule()
  resetAntLinks()
  await setLocale('en')
})

afterEach(() => setLocale('en'))

describe('the ANT+ section of a picker', () => {
  it.each([
    ['power', ['Wahoo #4660ANT+ ID 4660', 'Power Meter #4661ANT+ ID 4661']],
    ['hr', ['Heart Rate #77ANT+ ID 77']],
  ] as const)('the %s picker lists the devices of its kind', (kind, rows) => {
    deviceState.antScannedDevices = [METER, STRAP, NEIGHBOUR]
    const wrapper = section(kind)
    expect(wrapper.findAll('[data-ant-device]').map((r) => r.text())).toEqual(rows)
    expect(wrapper.find('[data-testid="no-ant-devices"]').exists()).toBe(false)
  })

  it.each([
    ['en', 'Scanning…', 'No ANT+ devices found'],
    ['de', 'Suche…', 'Keine ANT+-Geräte gefunden'],
  ] as const)('in %s: the search, then no devices', async (locale, scanning, none) => {
    await setLocale(locale)
    deviceState.antDongleAvailable = true
    deviceState.antScanning = true
    const wrapper = section('hr')
    expect(wrapper.find('[data-testid="ant-scanning"]').text()).toBe(scanning)
    expect(wrapper.find('[data-testid="no-ant-devices"]').exists()).toBe(false)
    deviceState.antScanning = false
    await flushPromises()
    expect(wrapper.find('[data-testid="no-ant-devices"]').text()).toBe(none)
    expect(wrapper.find('h3').text()).toBe('ANT+ USB')
  })

  it('is not shown without a stick or a result', () => {
    expect(section('power').find('[data-testid="picker-ant"]').exists()).toBe(false)
  })

  it("a clicked row closes the picker and binds that device, not its neighbour", async () => {
    const fake = backend()
    deviceState.antScannedDevices = [METER, NEIGHBOUR]
    const wrapper = section('power')
    await wrapper.find('[data-ant-device="4661"]').trigger('click')
    await flushPromises()
    expect(wrapper.emitted('close')).toHaveLength(1)
    expect(connectArgs(fake)[0]).toMatchObject({ wantPower: true, wantHr: false, powerDeviceNumber: 4661 })
  })

  it('a power row asks for heart rate too while the placeholder-named ANT+ strap streams, not once it has its own name', async () => {
    const fake = backend()
    deviceState.antScannedDevices = [METER, STRAP]
    await connectAnt(false, true, STRAP)
    await section('power').find('[data-ant-device="4660"]').trigger('click')
    applyAntIdentity({ deviceType: 'hr', name: 'Garmin #1234' })
    await section('power').find('[data-ant-device="4660"]').trigger('click')
    await flushPromises()
    expect(connectArgs(fake).slice(1)).toMatchObject([
      { wantPower: true, wantHr: true, powerDeviceNumber: 4660, hrDeviceNumber: 77 },
      { wantPower: true, wantHr: false, powerDeviceNumber: 4660 },
    ])
  })

  it.each([
    ['en', 'Streaming', 'Disconnected'],
    ['de', 'Empfängt', 'Getrennt'],
  ] as const)('in %s: the row and the card show the stream of that device', async (locale, streaming, ended) => {
    await setLocale(locale)
    backend()
    deviceState.antScannedDevices = [METER, NEIGHBOUR]
    await connectAnt(true, false, METER)
    const picker = section('power')
    const card = mount(AntLinkStatus, { props: { kind: 'power' }, global: { plugins: [i18n] } })
    expect(picker.find('[data-ant-device="4660"] [data-testid="ant-row-state"]').text()).toBe(streaming)
    expect(picker.find('[data-ant-device="4661"] [data-testid="ant-row-state"]').exists()).toBe(false)
    expect(card.text()).toBe(`ANT+ #4660 · ${streaming}`)
    applyAntDisconnected('power')
    await flushPromises()
    expect(card.text()).toBe(`ANT+ #4660 · ${ended}`)
    expect(card.attributes('data-state')).toBe('ended')
  })

  it('the card line is empty while no ANT+ stream was asked for', () => {
    const card = mount(AntLinkStatus, { props: { kind: 'hr' }, global: { plugins: [i18n] } })
    expect(card.find('[data-testid="ant-link-hr"]').exists()).toBe(false)
  })
})
