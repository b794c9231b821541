#!/usr/bin/python3
"""A desktop file manager stand-in for the platform tests, on a private session bus.

Starts a D-Bus session bus of its own and, unless started with "--empty",
python3-dbusmock's object for org.freedesktop.FileManager1 with its
ShowItems(as uris, s startup_id) method. Prints
"DBUS_SESSION_BUS_ADDRESS=<address>" once ready, then answers the line
"calls" with one line per ShowItems call so far ("ShowItems <uri> ...
|<startup id>") followed by "done". Ends when standard input closes.
"""
import os
import subprocess
import sys

import dbus
import dbusmock
from dbusmock import DBusTestCase


def main():
    DBusTestCase.start_session_bus()
    server = None
    mock = None
    if '--empty' not in sys.argv:
        server = DBusTestCase.spawn_server('org.freedesktop.FileManager1', '/org/freedesktop/FileManager1',
                                           'org.freedesktop.FileManager1', stdout=subprocess.DEVNULL)
        bus = DBusTestCase.get_dbus(system_bus=False)
        mock = dbus.Interface(bus.get_object('org.freedesktop.FileManager1', '/org/freedesktop/FileManager1'),
                              dbusmock.MOCK_IFACE)
        mock.AddMethod('', 'ShowItems', 'ass', '', '')
    print('DBUS_SESSION_BUS_ADDRESS=' + os.environ['DBUS_SESSION_BUS_ADDRESS'], flush=True)
    for line in sys.stdin:
        if line.strip() == 'calls' and mock is not None:
            for _, name, args in mock.GetCalls():
                print(f"{name} {' '.join(str(u) for u in args[0])}|{args[1]}", flush=True)
        print('done', flush=True)
    if server is not None:
        server.terminate()
        server.wait()
    DBusTestCase.stop_dbus(DBusTestCase.session_bus_pid)


if __name__ == '__main__':
    main()
