#!/usr/bin/env python3
"""Draws the preset browser's pictures (preset, group, badge icons) as PNG files and writes
PresetIcons.qrc beside them. Needs only the Python standard library. Run it again after the
catalogue gains an icon key or a group tag:

    python3 make_icons.py ../../../../Resources/Presets/StandardPresets.json
"""
import json
import os
import struct
import sys
import zlib

FONT = {
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'C': ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'F': ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    'G': ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    'H': ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'J': ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    'K': ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "10001", "11001", "10101", "10011", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'Q': ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'U': ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'W': ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    'X': ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    'Y': ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    'Z': ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    '0': ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    '1': ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    '2': ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    '3': ["11111", "00010", "00100", "00010", "00001", "10001", "01110"],
    '4': ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    '5': ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    '6': ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    '7': ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    '8': ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    '9': ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    '.': ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    '-': ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    '+': ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
    ' ': ["00000"] * 7,
}

ACCENTS = {
    'video': (59, 153, 251), 'audio': (36, 148, 108), 'image': (230, 140, 40),
    'device': (150, 90, 220), 'user': (30, 170, 180), 'badge': (90, 96, 112),
}


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def fill(self, x0, y0, x1, y1, colour, radius=0):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                if radius:
                    cx = min(max(x, x0 + radius), x1 - 1 - radius)
                    cy = min(max(y, y0 + radius), y1 - 1 - radius)
                    if (x - cx) ** 2 + (y - cy) ** 2 > radius * radius:
                        continue
                self.px[y][x] = colour

    def text(self, lines, colour, box):
        x0, y0, x1, y1 = box
        longest = max(len(line) for line in lines)
        scale = 1
        for s in (4, 3, 2, 1):
            if longest * 6 * s - s <= (x1 - x0) - 4 and len(lines) * 9 * s - 2 * s <= (y1 - y0) - 8:
                scale = s
                break
        total_h = len(lines) * 9 * scale - 2 * scale
        y = y0 + ((y1 - y0) - total_h) // 2
        for line in lines:
            width = len(line) * 6 * scale - scale
            x = x0 + ((x1 - x0) - width) // 2
            for ch in line:
                glyph = FONT.get(ch, FONT[' '])
                for gy, row in enumerate(glyph):
                    for gx, bit in enumerate(row):
                        if bit == '1':
                            self.fill(x + gx * scale, y + gy * scale, x + (gx + 1) * scale,
                                      y + (gy + 1) * scale, colour)
                x += 6 * scale
            y += 9 * scale

    def save(self, path):
        raw = b''.join(b'\x00' + b''.join(struct.pack('BBBB', *p) for p in row) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

        png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0))
               + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(png)


def label(key):
    for prefix in ('format_', 'device_', 'image_', 'user_'):
        if key.startswith(prefix) and key != 'user_default':
            key = key[len(prefix):]
    key = key.split('__')[0]
    words = [w for w in key.upper().replace('-', ' ').split('_') if w][:3]
    return words or ['?']


def kind_of(key, tags):
    if key.startswith('user'):
        return 'user'
    if key.startswith('device') or any(t.startswith('device_') for t in tags):
        return 'device'
    if key.startswith('image') or any(t.startswith('image_') for t in tags):
        return 'image'
    if any(t.startswith('format_') and t in AUDIO_TAGS for t in tags) or key in AUDIO_TAGS:
        return 'audio'
    return 'video'


AUDIO_TAGS = set()


def tile(path, lines, kind):
    c = Canvas(112, 104)
    c.fill(6, 6, 106, 98, ACCENTS[kind] + (255,), radius=12)
    c.text(lines, (255, 255, 255, 255), (6, 6, 106, 98))
    c.save(path)


def badge(path, text, hovered, w=88, h=32):
    c = Canvas(w, h)
    colour = (255, 255, 255, 255) if hovered else (59, 153, 251, 255)
    c.fill(0, 0, w, h, colour if hovered else (28, 32, 42, 255), radius=6)
    c.text([text], (59, 153, 251, 255) if hovered else (255, 255, 255, 255), (0, 0, w, h))
    c.save(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    catalogue = json.load(open(sys.argv[1]))
    for group in catalogue.get('groups', []):
        tag = group['tag']
        if tag.startswith('format_') and any(tag.startswith(p) for p in (
                'format_general_audio', 'format_aac', 'format_audio_apple', 'format_flac', 'format_mp3',
                'format_ogg', 'format_wav', 'format_aiff', 'format_ac3', 'format_au', 'format_f4a',
                'format_mka', 'format_wma')):
            AUDIO_TAGS.add(tag)
    files = []
    preset_keys = {}
    for preset in catalogue['presets']:
        key = preset.get('icon') or preset['id']
        preset_keys.setdefault(key, preset.get('tags', []))
    preset_keys['user_default'] = ['user_presets']
    for key, tags in sorted(preset_keys.items()):
        rel = 'PresetIcons/Presets/%s.png' % key
        tile(os.path.join(here, rel), ['USER'] if key == 'user_default' else label(key), kind_of(key, tags))
        files.append(rel)
    group_tags = sorted({g['tag'] for g in catalogue.get('groups', [])} |
                        {t for p in catalogue['presets'] for t in p.get('tags', [])
                         if t.split('_')[0] in ('format', 'device', 'image')})
    for tag in group_tags + ['device_default', 'format_default']:
        rel = 'PresetIcons/Groups/%s.png' % tag
        lines = ['DEVICE'] if tag == 'device_default' else ['FORMAT'] if tag == 'format_default' else label(tag)
        tile(os.path.join(here, rel), lines, kind_of(tag, [tag]))
        files.append(rel)
    for name, text in (('lossless_ready', 'COPY'), ('intel_hw_ready', 'INTEL'), ('nvenc_ready', 'NVENC'),
                       ('amf_ready', 'AMD')):
        rel = 'Badges/%s.png' % name
        badge(os.path.join(here, rel), text, False)
    for name, text in (('swiftpass', 'COPY'), ('intel', 'INTEL'), ('nvenc', 'NVENC'), ('amf', 'AMD')):
        for state in ('normal', 'hovered_pressed'):
            rel = 'PresetIcons/ingroupitem_icon_%s_%s.png' % (name, state)
            badge(os.path.join(here, rel), text, state != 'normal')
            files.append(rel)
    with open(os.path.join(here, '..', 'PresetIcons.qrc'), 'w') as qrc:
        qrc.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/PresetsWidget">\n')
        for rel in files:
            alias = rel.replace('PresetIcons/ingroupitem', 'ingroupitem')
            qrc.write('    <file alias="%s">Icons/%s</file>\n' % (alias, rel))
        qrc.write('</qresource>\n<qresource prefix="/presets">\n')
        for name in ('lossless_ready', 'intel_hw_ready', 'nvenc_ready', 'amf_ready'):
            qrc.write('    <file alias="%s.png">Icons/Badges/%s.png</file>\n' % (name, name))
        qrc.write('</qresource>\n</RCC>\n')


if __name__ == '__main__':
    main()
