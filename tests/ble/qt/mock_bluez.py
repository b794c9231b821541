#!/usr/bin/python3
"""A BlueZ stand-in for the Qt Bluetooth tests, on a private system bus.

Starts a D-Bus system bus of its own and python3-dbusmock's bluez5 template
on it, adds the adapter hci0 and three devices, and gives the analyser
"KVX1-0042" a GATT table:

  service 0000fff0  char 0000fff1  read, write, notify  (a write is answered
                                    by a notification of "ack" + the bytes)
                    char 0000fff2  write-without-response
                    desc 00002902 on fff1

Prints "DBUS_SYSTEM_BUS_ADDRESS=<address>" once ready, then obeys lines on
standard input: "power-off" (hci0), "remove-adapter", "stop-bluez" (org.bluez leaves the bus) and
"notify <hex>" (fff1 sends the bytes). Ends when standard input closes.
"""
import os
import subprocess
import sys

import dbus
import dbusmock
from dbusmock import DBusTestCase

DEVICE = 'org.bluez.Device1'
PROPS = 'org.freedesktop.DBus.Properties'
CHAR = 'org.bluez.GattCharacteristic1'


def sig(short):
    return f'0000{short}-0000-1000-8000-00805f9b34fb'


def main():
    DBusTestCase.start_system_bus()
    bus = DBusTestCase.get_dbus(system_bus=True)
    server, root = DBusTestCase.spawn_server_template('bluez5', {}, stdout=subprocess.DEVNULL)
    bluez = dbus.Interface(root, 'org.bluez.Mock')
    bluez.AddAdapter('hci0', 'ventalora-test')

    def device(address, alias, props):
        path = bluez.AddDevice('hci0', address, alias)
        mock = dbus.Interface(bus.get_object('org.bluez', path), dbusmock.MOCK_IFACE)
        properties = dbus.Interface(bus.get_object('org.bluez', path), PROPS)
        for name, value in props.items():
            properties.Set(DEVICE, name, value)
        # Connecting resolves the services at once, as BlueZ reports it.
        for method, state in (('Connect', True), ('Disconnect', False)):
            mock.AddMethod(DEVICE, method, '', '', f'''
self.props['{DEVICE}']['Connected'] = dbus.Boolean({state}, variant_level=1)
self.props['{DEVICE}']['ServicesResolved'] = dbus.Boolean({state}, variant_level=1)
self.EmitSignal('{PROPS}', 'PropertiesChanged', 'sa{{sv}}as', ['{DEVICE}', {{
    'Connected': dbus.Boolean({state}, variant_level=1),
    'ServicesResolved': dbus.Boolean({state}, variant_level=1)}}, []])
''')
        return path, mock

    kvx1, kvx1_mock = device('11:22:33:44:55:66', 'KVX1-0042', {
        'RSSI': dbus.Int16(-61),
        'UUIDs': dbus.Array([sig('fff0')], signature='s'),
    })
    device('11:22:33:44:55:77', 'Strap', {
        'RSSI': dbus.Int16(-70),
        'UUIDs': dbus.Array([sig('180d')], signature='s'),
    })
    # No name of its own: BlueZ shows the address as its alias.
    device('11:22:33:44:55:88', '11-22-33-44-55-88', {
        'ServiceData': dbus.Dictionary({sig('1826'): dbus.Array([dbus.Byte(1), dbus.Byte(0x20)], signature='y',
                                                                 variant_level=1)}, signature='sv'),
    })

    service = kvx1 + '/service0010'
    notify_char = service + '/char0011'
    quiet_char = service + '/char0014'
    kvx1_mock.AddObject(service, 'org.bluez.GattService1', {
        'UUID': dbus.String(sig('fff0'), variant_level=1),
        'Primary': dbus.Boolean(True, variant_level=1),
        'Device': dbus.ObjectPath(kvx1, variant_level=1),
        'Includes': dbus.Array([], signature='o', variant_level=1),
        'Handle': dbus.UInt16(0x10, variant_level=1),
    }, [])
    emit_value = f'''
self.props['{CHAR}']['Value'] = dbus.Array(value, signature='y', variant_level=1)
self.EmitSignal('{PROPS}', 'PropertiesChanged', 'sa{{sv}}as',
                ['{CHAR}', {{'Value': dbus.Array(value, signature='y', variant_level=1)}}, []])
'''
    kvx1_mock.AddObject(notify_char, CHAR, {
        'UUID': dbus.String(sig('fff1'), variant_level=1),
        'Service': dbus.ObjectPath(service, variant_level=1),
        'Value': dbus.Array([dbus.Byte(0x2a)], signature='y', variant_level=1),
        'Notifying': dbus.Boolean(False, variant_level=1),
        'Flags': dbus.Array(['read', 'write', 'notify'], signature='s', variant_level=1),
        'Handle': dbus.UInt16(0x11, variant_level=1),
    }, [
        ('ReadValue', 'a{sv}', 'ay', f"ret = self.props['{CHAR}']['Value']"),
        ('WriteValue', 'aya{sv}', '', "value = [dbus.Byte(b) for b in b'ack'] + list(args[0])\n" + emit_value),
        ('StartNotify', '', '', f"self.props['{CHAR}']['Notifying'] = dbus.Boolean(True, variant_level=1)"),
        ('StopNotify', '', '', f"self.props['{CHAR}']['Notifying'] = dbus.Boolean(False, variant_level=1)"),
    ])
    kvx1_mock.AddObject(notify_char + '/desc0013', 'org.bluez.GattDescriptor1', {
        'UUID': dbus.String(sig('2902'), variant_level=1),
        'Characteristic': dbus.ObjectPath(notify_char, variant_level=1),
        'Value': dbus.Array([], signature='y', variant_level=1),
        'Flags': dbus.Array([], signature='s', variant_level=1),
        'Handle': dbus.UInt16(0x13, variant_level=1),
    }, [
        ('ReadValue', 'a{sv}', 'ay', "ret = self.props['org.bluez.GattDescriptor1']['Value']"),
    ])
    kvx1_mock.AddObject(quiet_char, CHAR, {
        'UUID': dbus.String(sig('fff2'), variant_level=1),
        'Service': dbus.ObjectPath(service, variant_level=1),
        'Value': dbus.Array([], signature='y', variant_level=1),
        'Notifying': dbus.Boolean(False, variant_level=1),
        'Flags': dbus.Array(['write-without-response'], signature='s', variant_level=1),
        'Handle': dbus.UInt16(0x14, variant_level=1),
    }, [
        ('WriteValue', 'aya{sv}', '', f"self.props['{CHAR}']['Value'] = dbus.Array(args[0], signature='y', variant_level=1)"),
    ])

    print('DBUS_SYSTEM_BUS_ADDRESS=' + os.environ['DBUS_SYSTEM_BUS_ADDRESS'], flush=True)

    notifier = dbus.Interface(bus.get_object('org.bluez', notify_char), dbusmock.MOCK_IFACE)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == 'power-off':
            adapter = dbus.Interface(bus.get_object('org.bluez', '/org/bluez/hci0'), PROPS)
            adapter.Set('org.bluez.Adapter1', 'Powered', dbus.Boolean(False))
        elif words[0] == 'remove-adapter':
            bluez.RemoveAdapterWithDevices('hci0')
        elif words[0] == 'stop-bluez':
            server.terminate()
            server.wait()
        elif words[0] == 'notify':
            value = [dbus.Byte(b) for b in bytes.fromhex(words[1])]
            notifier.EmitSignal(PROPS, 'PropertiesChanged', 'sa{sv}as',
                                [CHAR, {'Value': dbus.Array(value, signature='y', variant_level=1)}, dbus.Array([], signature='s')])
        print('done ' + words[0], flush=True)
    if server.poll() is None:
        server.terminate()
        server.wait()
    DBusTestCase.stop_dbus(DBusTestCase.system_bus_pid)


if __name__ == '__main__':
    main()
