#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A learner's version of the exercise in Python, which ends at the end of
input as linprobe does.  usage: learner.py [--step N] (5 unless given)"""
import struct
import sys

step = int(sys.argv[2]) if sys.argv[1:2] == ["--step"] else 5
out = sys.stdout.buffer
pending = []


def read_token():
    """The next word of input, None at its end; the prompt is flushed first."""
    out.flush()
    while not pending:
        line = sys.stdin.buffer.readline()
        if not line:
            return None
        pending.extend(line.split())
    return pending.pop(0)


def fold(word):
    total = 0
    for i, byte in enumerate(word):
        total += ((byte - 256 if byte > 127 else byte) & 0xFFFFFFFF) << (8 * (i % 4))
    return total & 0xFFFFFFFF


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


out.write(b"Hash Table - Linear Probing (Practice - solved)\n")
out.write(b"Enter an INTEGER SIZE for your hash table (ex M=10): ")
size = int(read_token())
out.write(b"Your hash function will create values from zero to %d\n" % (size - 1))
keys = [b""] * size
while True:
    out.write(b"\nEnter a key word to insert: ")
    word = read_token()
    if word is None:
        out.write(b"\n")
        sys.exit(0)
    home = fold(word) % size
    out.write(b"Your key word hashed to %d\n" % home)
    slot = home
    if not keys[home]:
        out.write(b"storing %s at location %d\n" % (word, home))
    else:
        out.write(b"COLLISION - %s collides with %s\n.... start probing \n" % (word, keys[home]))
        probes = 1
        while keys[slot]:
            slot = (home + step * probes) % size
            out.write(b"Possible probe location = %d\n" % slot)
            probes += 1
            if probes == 1000:
                out.write(b"\n*** Abort infinite loop in hash table after 1000 collisions.  \n"
                          b"Key %s not saved ***\n" % word)
                sys.exit(1)
        out.write(b"Probe Succeeded: storing %s at location %d\n" % (word, slot))
    keys[slot] = word
    out.write(b"".join(key + b", " for key in keys) + b"\n")
    used = sum(1 for key in keys if key)
    out.write(b"Table load factor = %g\n" % single(single(used) / single(size)))
