#!/usr/bin/env python3
"""Expected line breaks of the memo text layout, worked out from the font
files' own advance widths (read with fontTools) and the wrapping rules.

Reads cases from the file named by the first argument, one a line, fields
separated by tabs: font file, pixel size, available width in layout pixels,
word break (0 or 1), text. Writes the wrapped lines of each case, then a
line holding only "--"."""
import sys

from fontTools.ttLib import TTFont

VOWELS = "АЕЁИОУЫЭЮЯ"
CONSONANTS = "БВГДЖЗЙКЛМНПРСТФХЦЧШЩЬЪ"
SIGNS = "ЬЪ"
_fonts = {}


def advances(path, px):
    if path not in _fonts:
        f = TTFont(path)
        _fonts[path] = (f["hmtx"].metrics, f.getBestCmap(), f["head"].unitsPerEm)
    metrics, cmap, upem = _fonts[path]

    def width(ch):
        glyph = cmap.get(ord(ch), ".notdef")
        return round(metrics[glyph][0] * px / upem)  # half to even

    return width


def hyphen_break(s, start, overflow, w, room, hyphen_w):
    end = overflow
    while end < len(s) and s[end] not in " .,-;":
        end += 1
    word = s[start:end].upper()
    best, acc = 0, hyphen_w
    for p in range(len(word) - 2):
        acc += w[start + p]
        if acc > room:
            break
        if p < 1:
            continue
        c, nxt = word[p], word[p + 1]
        ok = False
        if c in CONSONANTS:
            ok = nxt not in VOWELS and nxt not in SIGNS
        elif c in VOWELS and nxt != "Й":
            ok = not (p + 3 < len(word) and nxt == word[p + 2] and nxt in CONSONANTS
                      and word[p + 3] in VOWELS)
        if ok and any(ch in VOWELS for ch in word[:p + 1]) and any(ch in VOWELS for ch in word[p + 1:]):
            best = p + 1
    return best


def wrap(s, width_of, avail, word_break):
    w = [width_of(c) for c in s]
    if len(s) <= 1 or sum(w) <= avail:
        return [s]
    out, start, cand, acc, i = [], 0, -1, 0, 0
    hyphen_w = width_of("-")
    while i < len(s):
        if s[i] == " ":
            cand = i
        acc += w[i]
        if acc <= avail:
            i += 1
            continue
        k = 0
        if i == start:
            end = nxt = i + 1
        elif cand > start:
            if word_break:
                k = hyphen_break(s, cand + 1, i, w, avail - sum(w[start:cand + 1]), hyphen_w)
            if k:
                end = nxt = cand + 1 + k
            else:
                end, nxt = cand, cand + 1
        else:
            if word_break:
                k = hyphen_break(s, start, i, w, avail, hyphen_w)
            end = nxt = start + k if k else i
        out.append(s[start:end] + ("-" if k else ""))
        start, cand, acc, i = nxt, -1, 0, nxt
    if start < len(s):
        out.append(s[start:])
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        for row in f.read().splitlines():
            path, px, avail, word_break, text = row.split("\t", 4)
            for line in wrap(text, advances(path, int(px)), float(avail), word_break == "1"):
                print(line)
            print("--")


main()
