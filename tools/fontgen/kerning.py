#!/usr/bin/env python3
"""Kerning pairs of a font for the printable ASCII characters.

    kerning.py FONT_FILE SIZE_PX

Prints one line per pair that the font kerns, "LEFT RIGHT DX": the two
character codes and the change of the advance after LEFT, in pixels at
SIZE_PX (rounded to a tenth, pairs under a tenth left out).  Reads the
pair-adjustment lookups of the font's "kern" feature (OpenType GPOS, lookup
type 2, also inside extension lookups), in the first-come order OpenType
gives them, and the old "kern" table when there is no GPOS table.  Only the
standard library is used, so the build needs nothing but python3.
"""
import struct
import sys


def u16(b, o):
    return struct.unpack_from(">H", b, o)[0]


def s16(b, o):
    return struct.unpack_from(">h", b, o)[0]


def u32(b, o):
    return struct.unpack_from(">I", b, o)[0]


def tables(font):
    count = u16(font, 4)
    out = {}
    for i in range(count):
        rec = 12 + 16 * i
        tag = font[rec:rec + 4].decode("latin-1")
        out[tag] = (u32(font, rec + 8), u32(font, rec + 12))
    return out


def cmap_ascii(font, tabs):
    """Glyph id of each printable ASCII code (format 4 or 12 subtables)."""
    base = tabs["cmap"][0]
    n = u16(font, base + 2)
    best = None
    for i in range(n):
        pid, eid, off = u16(font, base + 4 + 8 * i), u16(font, base + 6 + 8 * i), u32(font, base + 8 + 8 * i)
        fmt = u16(font, base + off)
        if (pid, eid) in ((3, 1), (0, 3), (3, 10), (0, 4)) and fmt in (4, 12):
            best = base + off
            if fmt == 4:
                break
    glyphs = {}
    if best is None:
        return glyphs
    fmt = u16(font, best)
    if fmt == 4:
        segs = u16(font, best + 6) // 2
        ends = best + 14
        starts = ends + 2 * segs + 2
        deltas = starts + 2 * segs
        ranges = deltas + 2 * segs
        for code in range(32, 127):
            for s in range(segs):
                if u16(font, ends + 2 * s) >= code:
                    start = u16(font, starts + 2 * s)
                    if start > code:
                        break
                    delta = s16(font, deltas + 2 * s)
                    ro = u16(font, ranges + 2 * s)
                    if ro == 0:
                        gid = (code + delta) & 0xFFFF
                    else:
                        at = ranges + 2 * s + ro + 2 * (code - start)
                        gid = u16(font, at)
                        gid = (gid + delta) & 0xFFFF if gid else 0
                    if gid:
                        glyphs[code] = gid
                    break
    else:
        groups = u32(font, best + 12)
        for g in range(groups):
            o = best + 16 + 12 * g
            lo, hi, first = u32(font, o), u32(font, o + 4), u32(font, o + 8)
            for code in range(max(lo, 32), min(hi, 126) + 1):
                glyphs[code] = first + code - lo
    return glyphs


def coverage(font, off):
    fmt = u16(font, off)
    out = {}
    if fmt == 1:
        for i in range(u16(font, off + 2)):
            out[u16(font, off + 4 + 2 * i)] = i
    elif fmt == 2:
        for r in range(u16(font, off + 2)):
            o = off + 4 + 6 * r
            start, end, index = u16(font, o), u16(font, o + 2), u16(font, o + 4)
            for g in range(start, end + 1):
                out[g] = index + g - start
    return out


def class_def(font, off):
    fmt = u16(font, off)
    out = {}
    if fmt == 1:
        first = u16(font, off + 2)
        for i in range(u16(font, off + 4)):
            out[first + i] = u16(font, off + 6 + 2 * i)
    elif fmt == 2:
        for r in range(u16(font, off + 2)):
            o = off + 4 + 6 * r
            for g in range(u16(font, o), u16(font, o + 2) + 1):
                out[g] = u16(font, o + 4)
    return out


def value_size(fmt):
    return 2 * bin(fmt).count("1")


def x_advance(font, off, fmt):
    """The XAdvance of a value record (bit 2), 0 when it has none."""
    if not fmt & 4:
        return 0
    skip = bin(fmt & 3).count("1")
    return s16(font, off + 2 * skip)


def pair_pos(font, off, wanted, kern):
    fmt = u16(font, off)
    cov = coverage(font, off + u16(font, off + 2))
    vf1, vf2 = u16(font, off + 4), u16(font, off + 6)
    size1, size2 = value_size(vf1), value_size(vf2)
    if fmt == 1:
        sets = u16(font, off + 8)
        for first, index in cov.items():
            if first not in wanted or index >= sets:
                continue
            ps = off + u16(font, off + 10 + 2 * index)
            for i in range(u16(font, ps)):
                rec = ps + 2 + i * (2 + size1 + size2)
                second = u16(font, rec)
                if second in wanted:
                    kern.setdefault((first, second), x_advance(font, rec + 2, vf1))
    elif fmt == 2:
        cd1 = class_def(font, off + u16(font, off + 8))
        cd2 = class_def(font, off + u16(font, off + 10))
        n1, n2 = u16(font, off + 12), u16(font, off + 14)
        rec_size = size1 + size2
        for first in cov:
            if first not in wanted:
                continue
            c1 = cd1.get(first, 0)
            if c1 >= n1:
                continue
            for second in wanted:
                c2 = cd2.get(second, 0)
                if c2 >= n2:
                    continue
                rec = off + 16 + (c1 * n2 + c2) * rec_size
                dx = x_advance(font, rec, vf1)
                if dx:
                    kern.setdefault((first, second), dx)


def gpos_kerning(font, tabs, wanted):
    base = tabs["GPOS"][0]
    features = base + u16(font, base + 6)
    lookups = base + u16(font, base + 8)
    indices = []
    for i in range(u16(font, features)):
        rec = features + 2 + 6 * i
        if font[rec:rec + 4] != b"kern":
            continue
        feat = features + u16(font, rec + 4)
        for j in range(u16(font, feat + 2)):
            idx = u16(font, feat + 4 + 2 * j)
            if idx not in indices:
                indices.append(idx)
    kern = {}
    for idx in sorted(indices):
        lk = lookups + u16(font, lookups + 2 + 2 * idx)
        kind = u16(font, lk)
        for s in range(u16(font, lk + 4)):
            sub = lk + u16(font, lk + 6 + 2 * s)
            sub_kind = kind
            if kind == 9:  # extension: the real subtable is further on
                sub_kind = u16(font, sub + 2)
                sub = sub + u32(font, sub + 4)
            if sub_kind == 2:
                pair_pos(font, sub, wanted, kern)
    return kern


def kern_table(font, tabs, wanted):
    base = tabs["kern"][0]
    kern = {}
    if u16(font, base) != 0:
        return kern
    off = base + 4
    for _ in range(u16(font, base + 2)):
        length, coverage_bits = u16(font, off + 2), u16(font, off + 4)
        if coverage_bits >> 8 == 0 and coverage_bits & 1:
            for i in range(u16(font, off + 6)):
                rec = off + 14 + 6 * i
                left, right = u16(font, rec), u16(font, rec + 2)
                if left in wanted and right in wanted:
                    kern.setdefault((left, right), s16(font, rec + 4))
        off += length
    return kern


def main():
    font = open(sys.argv[1], "rb").read()
    size = float(sys.argv[2])
    tabs = tables(font)
    units = u16(font, tabs["head"][0] + 18)
    glyphs = cmap_ascii(font, tabs)
    code_of = {}
    for code, gid in sorted(glyphs.items()):
        code_of.setdefault(gid, code)
    wanted = set(code_of)
    if "GPOS" in tabs:
        kern = gpos_kerning(font, tabs, wanted)
    elif "kern" in tabs:
        kern = kern_table(font, tabs, wanted)
    else:
        kern = {}
    for (a, b), dx in sorted(kern.items(), key=lambda p: (code_of[p[0][0]], code_of[p[0][1]])):
        px = round(dx * size / units, 1)
        if abs(px) >= 0.1:
            print(code_of[a], code_of[b], px)


if __name__ == "__main__":
    main()
