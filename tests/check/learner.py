#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A learner's version of the exercise in Python, which ends at the end of
input as linprobe does.

usage: learner.py [--step N] [--at-end WHAT] [--mistake NAME]
  --step N        the probe step (unless given, linprobe's: STEP below, or
                  the checker's PROBE_STEP in check/linprobe_check/rules.py)
  --at-end WHAT   what a word read does at the end of input: stop (linprobe's
                  way), again (keeps the last word, which each cycle inserts
                  again until the abort, as the dialogue's rules have it) or
                  empty (gives an empty word, as readline().strip() does)
  --mistake NAME  no-flush, eof-error, read-all (reads all its input before it
                  writes, then flushes every prompt), size-line (the whole first
                  line as the size, as int(input()) reads it), or one of the
                  mistakes below, each with the
                  scenario that shows it and the words of its hint (the
                  checker's tests read these lines):

hint ord-of-str in example.utf8: Your hash adds characters
hint ord-signed in example.utf8: Your hash adds characters
hint size-line in example.one-line: reads the whole first line as the size
hint load-str: written as Python's str() or Java's Float.toString
"""
import argparse
import os
import struct
import sys

# linprobe's step, where a copy handed in elsewhere has it written in; in
# this folder it is the checker's PROBE_STEP, the Python side's one place.
STEP = None
CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                       "check")


def linprobes_step():
    """The step that a correct program probes with."""
    if STEP is not None:
        return STEP
    sys.path.insert(0, CHECKER)
    from linprobe_check.rules import PROBE_STEP
    return PROBE_STEP


options = argparse.ArgumentParser()
options.add_argument("--step", type=int)
options.add_argument("--mistake")
options.add_argument("--at-end", choices=("stop", "again", "empty"), default="stop")
options = options.parse_args()
step = options.step if options.step is not None else linprobes_step()
out = sys.stdout.buffer
pending = []


def read_token():
    """The next word of input, None at its end; the prompt is flushed first."""
    if options.mistake != "no-flush":
        out.flush()
    if options.mistake == "size-line" and size is None:
        return int(sys.stdin.buffer.readline())  # a ValueError where words follow the size
    while not pending:
        line = sys.stdin.buffer.readline()
        if not line and options.mistake == "eof-error":
            raise EOFError("EOF when reading a line")  # as input() does
        if not line:
            return None
        pending.extend(line.split())
    return pending.pop(0)


def fold(word):
    if options.mistake == "ord-of-str":
        word = [ord(char) for char in word.decode("utf-8", "replace")]
    if options.mistake == "ord-signed":  # the byte rule's sign, applied to every character
        word = [ord(char) - 256 if ord(char) > 127 else ord(char)
                for char in word.decode("utf-8", "replace")]
    total = 0
    for i, byte in enumerate(word):
        total += ((byte - 256 if 127 < byte < 256 else byte) & 0xFFFFFFFF) << (8 * (i % 4))
    return total & 0xFFFFFFFF


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def load_factor(used, size):
    if options.mistake == "load-str":
        return str(used / size).encode()
    return b"%g" % single(single(used) / single(size))


def read_size():
    """The table size, asked for until it is one; exits at the end of input."""
    while True:
        out.write(b"Enter an INTEGER SIZE for your hash table (ex M=10): ")
        token = read_token()
        if isinstance(token, int):
            return token
        if token is None:
            out.write(b"\n")
            sys.exit(1)
        if token.isdigit() and 1 <= int(token) < 1 << 31:
            return int(token)
        out.write(b"The table size must be an integer from 1 to 2147483647.\n")
        pending.clear()  # the rest of the line goes with the size


if options.mistake == "read-all":
    pending.extend(sys.stdin.buffer.read().split())
size = None
out.write(b"Hash Table - Linear Probing (Practice - solved)\n")
size = read_size()
out.write(b"Your hash function will create values from zero to %d\n" % (size - 1))
keys = [b""] * size
word = b""
while True:
    out.write(b"\nEnter a key word to insert: ")
    read = read_token()
    if read is None and options.at_end == "stop":
        out.write(b"\n")
        sys.exit(0)
    if read is not None or options.at_end == "empty":
        word = read or b""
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
    out.write(b"Table load factor = %s\n" % load_factor(used, size))
