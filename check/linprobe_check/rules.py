# SPDX-License-Identifier: MIT
"""The dialogue's rules, the one place on the Python side that holds them:
the probe step and the probe limit, the folding hash, and how the size
and the words are read.  Tests, benchmarks and the learner programs of
the tests take them from here."""
import re


SPACE = b" \t\n\v\f\r"
PROBE_STEP = 5
PROBE_LIMIT = 1000
LARGEST_SIZE = (1 << 31) - 1


def size_read(data):
    """The size as the dialogue reads it: after whitespace, a sign and digits,
    up to the first byte that cannot continue the number, which stays for
    the words.  The size, or None where there are no digits, and the rest."""
    match = re.match(rb"[ \t\n\v\f\r]*([-+]?[0-9]+)", data)
    return (int(match.group(1)), data[match.end():]) if match else (None, data)


def tokens_of(data):
    """The tokens of data as the dialogue reads them, each with where it
    begins: whitespace-separated words, where a first word such as 10abc
    is the size 10 and the word abc."""
    found = [(match.start(), match.group()) for match in re.finditer(rb"[^ \t\n\v\f\r]+", data)]
    size = re.match(rb"[-+]?[0-9]+", found[0][1]) if found else None
    if size and size.end() < len(found[0][1]):
        start, word = found[0]
        found[:1] = [(start, word[:size.end()]), (start + size.end(), word[size.end():])]
    return found


def fold(word, signed_bytes=True, big_endian=False):
    total = 0
    for i, byte in enumerate(word):
        value = byte - 256 if signed_bytes and byte >= 128 else byte
        shift = 8 * (3 - i % 4 if big_endian else i % 4)
        total = (total + ((value & 0xFFFFFFFF) << shift)) & 0xFFFFFFFF
    return total
