#!/usr/bin/env python3
"""Turns a list of bulk transfers (ant_stick_transfers.txt) into a usbmon
capture (pcap, link type 220) for umockdev-run --pcap: a submit and a
completion record per transfer, in the order listed.

    make_usbmon_pcap.py TRANSFERS OUT.pcap
"""
import struct
import sys

LINKTYPE_USB_LINUX_MMAPPED = 220
BULK = 3
OUT_ENDPOINT, IN_ENDPOINT = 0x01, 0x81
READ_SIZE = 64
EINPROGRESS = -115
BUS, DEVICE = 1, 2


def usbmon(urb_id, event, endpoint, status, length, data, micros):
    # flag_data 0: data follows; '<' / '>': none for an IN submit / OUT completion.
    flag_data = 0 if data else ord('<' if event == 'S' else '>')
    header = struct.pack('<QBBBBHbbqiiII8siiII', urb_id, ord(event), BULK, endpoint, DEVICE, BUS, ord('-'),
                         flag_data, micros // 1000000, micros % 1000000, status, length, len(data), bytes(8),
                         0, 0, 0, 0)
    assert len(header) == 64
    return header + data


def main(transfers_path, pcap_path):
    records = []
    for number, line in enumerate(open(transfers_path, encoding='utf-8'), start=1):
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        direction, *hex_bytes = line.split()
        data = bytes(int(b, 16) for b in hex_bytes)
        if direction == 'out':
            records.append(('S', OUT_ENDPOINT, EINPROGRESS, len(data), data))
            records.append(('C', OUT_ENDPOINT, 0, len(data), b''))
        elif direction == 'in':
            if len(data) > READ_SIZE:
                sys.exit(f'{transfers_path}:{number}: a read holds at most {READ_SIZE} bytes')
            records.append(('S', IN_ENDPOINT, EINPROGRESS, READ_SIZE, b''))
            records.append(('C', IN_ENDPOINT, 0, len(data), data))
        else:
            sys.exit(f'{transfers_path}:{number}: a transfer is "out" or "in", not {direction!r}')

    out = [struct.pack('<IHHiIII', 0xA1B2C3D4, 2, 4, 0, 0, 65535, LINKTYPE_USB_LINUX_MMAPPED)]
    for index, (event, endpoint, status, length, data) in enumerate(records):
        micros = 1000 * (index + 1)
        packet = usbmon(index // 2 + 1, event, endpoint, status, length, data, micros)
        out.append(struct.pack('<IIII', micros // 1000000, micros % 1000000, len(packet), len(packet)) + packet)
    with open(pcap_path, 'wb') as f:
        f.write(b''.join(out))


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
