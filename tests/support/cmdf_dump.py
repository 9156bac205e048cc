#!/usr/bin/env python3
"""Lists what a colour data file (CMDF) holds, read from the format's layout tables alone.

Prints one line per printer row, per level a printer's data table gives, and per block a
printer reaches:
  printer <name> table <n>
  level <printer> <kind> <level>
  block <printer> <family> <dataID> <offset of the block in the file> <data size>
Names are printed with repr-style escapes only for characters outside printable ASCII.
"""
import struct
import sys

KINDS = {1: ('HTDT', 'HT_D', ['ht']), 2: ('CTDT', 'CT_D', ['ct']), 3: ('CMDT', 'CMSD', ['cms']),
         4: ('CBDT', 'CB_D', ['cbc', 'calib']), 6: ('KEDT', 'KE_D', ['ke'])}


def size_word(family, btype, sub):
    """('at', offset), ('value', offset), ('zero',) or None, by the family's type table."""
    at = lambda o: ('at', o)
    if family == 'ht':
        if btype == 1:
            for subs, off in (((1, 3), 28), ((2, 4), 48), ((5, 7), 36), ((6, 8), 96)):
                if sub in subs:
                    return at(off)
            return None
        if btype == 2:
            return at(12)
        if btype == 3:
            return at(4) if sub == 1 else None
        if btype == 4:
            return at(4)
        return None
    if family == 'ct':
        if btype in (1, 6, 12, 23):
            return at(8)
        if btype == 3:
            return at(12) if sub in (1, 3) else at(16) if sub in (2, 4) else ('zero',)
        if btype in (4, 8, 16, 17, 19):
            return at(12)
        if btype in (13, 14, 15):
            return at(20) if sub == 2 else at(12)
        if btype in (21, 22):
            return at(16)
        if btype in (2, 5, 7, 9, 10, 11, 18, 20):
            return at(4)
        return None
    if family == 'cms':
        if btype in (1, 3, 4, 5, 6):
            return ('zero',)
        return {2: at(8), 7: at(12), 8: at(4)}.get(btype)
    if family == 'cbc':
        return at(12) if 1 <= btype <= 5 else at(4) if btype == 6 else None
    if family == 'calib':
        return at(4) if btype in (1, 2) else None
    if family == 'ke':
        if btype == 1:
            return at(28) if sub == 1 else at(32) if sub == 2 else at(4)
        if btype in (5, 6, 7):
            return ('value', 4)  # a value, not the size of data after the header
        return {2: at(16), 3: at(16), 4: at(12), 8: at(12), 9: at(24)}.get(btype)
    return None


class Cmdf:
    def __init__(self, data):
        self.d = data
        if data[:4] != b'CMDF':
            raise ValueError('not a CMDF file')
        self.tags = {}
        count = self.u32(64)
        for i in range(count):
            sig = data[72 + 12 * i:76 + 12 * i].decode('ascii')
            self.tags.setdefault(sig, self.u32(76 + 12 * i))  # the first tag counts

    def u32(self, at):
        if at < 0 or at + 4 > len(self.d):
            raise ValueError('word outside the file at %d' % at)
        return struct.unpack('>I', self.d[at:at + 4])[0]

    def entry(self, sig, n):
        """Offset of the sub-table or block of entry n of an indexed table, and its type."""
        table = self.tags.get(sig)
        if table is None or n == 0 or n > self.u32(table + 8):
            return None
        e = table + 12 + 16 * (n - 1)
        if self.u32(e) != n:
            return None
        return table + self.u32(e + 12), self.u32(e + 4)

    def rows(self, at, width):
        count = self.u32(at)
        return [[self.u32(at + 4 + width * i + 4 * k) for k in range(width // 4)]
                for i in range(count)]

    def printers(self):
        table = self.tags['PRNT']
        row = table + 12
        out = []
        for _ in range(self.u32(table + 8)):
            length = self.u32(row + 4)
            raw = self.d[row + 8:row + 8 + length]
            if len(raw) != length or b'\0' not in raw:
                raise ValueError('printer row outside the file')
            out.append((raw[:raw.index(b'\0')].decode('latin-1'), self.u32(row)))
            row += 8 + length
        return out

    def data_table(self, printer):
        default = 0
        for name, number in self.printers():
            if name == printer:
                if number:
                    return number
                break
            if name == 'DefaultPrinter':
                default = number
        return default


def dump(data):
    f = Cmdf(data)
    lines = []
    printers = f.printers()
    for name, number in printers:
        lines.append('printer %s table %d' % (name, number))
    for name, _ in printers:
        found = f.entry('DATT', f.data_table(name))
        if not found:
            continue
        for kind, level, xx in f.rows(found[0], 12):
            lines.append('level %s %d %d' % (name, kind, level))
            if kind not in KINDS:
                continue
            index_sig, data_sig, families = KINDS[kind]
            index = f.entry(index_sig, xx)
            if not index:
                continue
            for data_id, data_no in f.rows(index[0], 8):
                block = f.entry(data_sig, data_no) if data_no else None
                if not block:
                    continue
                start, btype = block
                sub = f.u32(start) if start + 4 <= len(data) else None
                for family in families:
                    rule = size_word(family, btype, sub)
                    if rule is None:
                        continue
                    if rule[0] != 'zero' and start + rule[1] + 4 > len(data):
                        continue
                    size = 0 if rule[0] == 'zero' else f.u32(start + rule[1])
                    # Data follows the header that holds its size and must end in the file.
                    if rule[0] == 'at' and start + rule[1] + 4 + size > len(data):
                        continue
                    lines.append('block %s %s %d %d %d' % (name, family, data_id, start, size))
    return lines


def main():
    with open(sys.argv[1], 'rb') as handle:
        data = handle.read()
    for line in dump(data):
        print(line)


if __name__ == '__main__':
    main()
