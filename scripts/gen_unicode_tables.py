#!/usr/bin/env python3
"""Generates the case and accent mapping tables of the SQL functions.

Reads the Unicode Character Database (Debian's unicode-data package) and keeps
only code points assigned by Unicode 5.2.0, so that stored search keys and
sort orders do not move when the distribution updates its data. Writes one C++
source with five two-level tables over U+0000..U+FFFF and fails when the table
shapes differ from the ones the database format was made with.

usage: gen_unicode_tables.py --ucd /usr/share/unicode --out UnicodeTables.cpp
"""

import argparse
import os
import sys

MAX_AGE = (5, 2)
COMBINING = ("Mn", "Mc", "Me")
SELF = 0xFFFF

# name: (block size, code points mapped, of them multi-unit, blocks)
EXPECTED = {
    "fold": (32, 1001, 0, 69),
    "lower": (32, 989, 0, 67),
    "upper": (64, 997, 0, 44),
    "title": (64, 997, 0, 44),
    "unaccent": (32, 4413, 1044, 243),
}

LIGATURES = {0x00C6: "AE", 0x00E6: "ae", 0x0152: "OE", 0x0153: "oe"}


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def read_ages(ucd):
    assigned = set()
    for fields in data_lines(os.path.join(ucd, "DerivedAge.txt")):
        age = tuple(int(x) for x in fields[1].split("."))
        if age > MAX_AGE:
            continue
        lo, _, hi = fields[0].partition("..")
        lo = int(lo, 16)
        hi = int(hi, 16) if hi else lo
        assigned.update(range(lo, hi + 1))
    return assigned


def read_unicode_data(ucd, assigned):
    chars = {}
    with open(os.path.join(ucd, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp = int(fields[0], 16)
            if cp in assigned:
                chars[cp] = fields
    return chars


def simple_mapping(chars, assigned, field):
    out = {}
    for cp, fields in chars.items():
        if cp > 0xFFFF or not fields[field]:
            continue
        target = int(fields[field], 16)
        # A target added after 5.2 (e.g. Georgian Mtavruli) did not exist then.
        if target != cp and target in assigned and target <= 0xFFFF:
            out[cp] = [target]
    return out


def case_folding(ucd, assigned):
    out = {}
    for fields in data_lines(os.path.join(ucd, "CaseFolding.txt")):
        if fields[1] not in ("C", "S"):
            continue
        cp, target = int(fields[0], 16), int(fields[2], 16)
        if cp <= 0xFFFF and cp in assigned and target in assigned and target <= 0xFFFF:
            out[cp] = [target]
    return out


def unaccent(chars):
    category = {cp: f[2] for cp, f in chars.items()}
    name = {cp: f[1] for cp, f in chars.items() if not f[1].startswith("<")}
    by_name = {n: cp for cp, n in name.items()}
    decomposition = {}
    for cp, f in chars.items():
        if f[5]:
            parts = f[5].split()
            if parts[0].startswith("<"):
                parts = parts[1:]
            decomposition[cp] = [int(x, 16) for x in parts]

    def decompose(cp):
        if cp not in decomposition:
            return [cp]
        return [u for part in decomposition[cp] for u in decompose(part)]

    def is_combining(cp):
        return category.get(cp) in COMBINING

    def stripped(cp):
        return [u for u in decompose(cp) if not is_combining(u)]

    def with_base(cp):
        # "X WITH description" where X names another character.
        n = name.get(cp, "")
        if " WITH " not in n:
            return None
        base = by_name.get(n.split(" WITH ", 1)[0])
        if base is None or is_combining(base):
            return None
        return base

    memo = {}

    def mapping(cp):
        if cp in memo:
            return memo[cp]
        result = [cp]
        if cp in LIGATURES:
            result = [ord(ch) for ch in LIGATURES[cp]]
        elif cp >= 0xA0 and not is_combining(cp):
            parts = stripped(cp) if cp in decomposition else []
            base = with_base(cp)
            # The decomposition wins, unless it only adds punctuation to the
            # base letter (L WITH MIDDLE DOT is an L, like O WITH STROKE).
            if base is not None and (
                not parts
                or (len(parts) > 1 and parts[0] == base
                    and all(category.get(u, "")[:1] == "P" for u in parts[1:]))
            ):
                result = mapping(base)
            elif parts:
                result = parts
        memo[cp] = result
        return result

    out = {}
    for cp in sorted(chars):
        if cp > 0xFFFF:
            continue
        m = mapping(cp)
        if m != [cp]:
            out[cp] = utf16(m)
    return out


def utf16(code_points):
    units = []
    for cp in code_points:
        if cp > 0xFFFF:
            cp -= 0x10000
            units += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
        else:
            units.append(cp)
    return units


def build_table(mapping, block_size):
    """Two-level table: index per block of code points, offsets and data per
    distinct block; all blocks without any mapping share block 0."""
    empty = tuple([None] * block_size)
    blocks = [empty]
    block_ids = {empty: 0}
    index = []
    for start in range(0, 0x10000, block_size):
        key = tuple(tuple(mapping[cp]) if cp in mapping else None for cp in range(start, start + block_size))
        if key not in block_ids:
            block_ids[key] = len(blocks)
            blocks.append(key)
        index.append(block_ids[key])
    offsets, data = [], []
    for block in blocks:
        units, offs = [], [0]
        for entry in block:
            units += list(entry) if entry is not None else [SELF]
            offs.append(len(units))
        if len(units) > 255:
            sys.exit("block data too long: %d units" % len(units))
        offsets.append(offs)
        data.append(units)
    return index, offsets, data


def emit_table(out, label, index, offsets, data, block_size, mapped, multi):
    starts, pos = [], 0
    for units in data:
        starts.append(pos)
        pos += len(units)
    out.append("const std::uint16_t k%sIndex[%d] = {" % (label, len(index)))
    out += wrap(["%d" % x for x in index])
    out.append("};")
    out.append("const std::uint8_t k%sOffsets[%d][%d] = {" % (label, len(offsets), block_size + 1))
    for offs in offsets:
        out.append("    {" + ",".join(str(x) for x in offs) + "},")
    out.append("};")
    out.append("const std::uint16_t k%sData[%d] = {" % (label, pos))
    out += wrap(["0x%04X" % u for units in data for u in units])
    out.append("};")
    out.append("const std::uint32_t k%sBlockStart[%d] = {" % (label, len(starts)))
    out += wrap(["%d" % x for x in starts])
    out.append("};")
    out.append(
        "const Table k%s = {%d, %d, %d, %d, %d, k%sIndex, &k%sOffsets[0][0], k%sData, k%sBlockStart};"
        % (label, block_size, len(index), len(data), mapped, multi, label, label, label, label)
    )
    out.append("")


def wrap(items, per_line=16):
    return ["    " + ",".join(items[i:i + per_line]) + "," for i in range(0, len(items), per_line)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ucd", default="/usr/share/unicode")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    assigned = read_ages(args.ucd)
    chars = read_unicode_data(args.ucd, assigned)
    mappings = {
        "fold": case_folding(args.ucd, assigned),
        "lower": simple_mapping(chars, assigned, 13),
        "upper": simple_mapping(chars, assigned, 12),
        "title": simple_mapping(chars, assigned, 14),
        "unaccent": unaccent(chars),
    }

    out = [
        "// Generated by scripts/gen_unicode_tables.py from the Unicode Character",
        "// Database, restricted to Unicode 5.2.0 assignments. Do not edit.",
        '#include "db/UnicodeTables.h"',
        "",
        "namespace unicodesql::tables {",
        "",
    ]
    errors = []
    for name, (block_size, want_mapped, want_multi, want_blocks) in EXPECTED.items():
        mapping = mappings[name]
        mapped = len(mapping)
        multi = sum(1 for units in mapping.values() if len(units) > 1)
        index, offsets, data = build_table(mapping, block_size)
        got = (mapped, multi, len(data))
        if got != (want_mapped, want_multi, want_blocks):
            errors.append("%s: mapped/multi/blocks %s, expected %s" % (name, got, (want_mapped, want_multi, want_blocks)))
        emit_table(out, name.capitalize(), index, offsets, data, block_size, mapped, multi)
    out.append("} // namespace unicodesql::tables")
    if errors:
        sys.exit("gen_unicode_tables: the data does not give the expected tables:\n  " + "\n  ".join(errors))

    text = "\n".join(out) + "\n"
    old = None
    if os.path.exists(args.out):
        with open(args.out, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
