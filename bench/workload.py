#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a benchmark input: a table size and distinct random words, every
one of which the dialogue stores (a word that would abort is left out).

usage: workload.py SIZE WORDS SEED > input
"""
import os
import random
import sys


# check/linprobe_check/rules.py, whose PROBE_STEP and PROBE_LIMIT are the
# probing rule's one place on the Python side.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "check"))
from linprobe_check import rules as RULE  # noqa: E402


def fold(word):
    """The program's hash: each byte counts as signed, and its sign reaches
    into the higher bytes of its group of four."""
    total = 0
    for i, byte in enumerate(word):
        signed = byte - 256 if byte >= 128 else byte
        total = (total + ((signed & 0xFFFFFFFF) << (8 * (i % 4)))) & 0xFFFFFFFF
    return total


def stored(taken, word, size):
    home = fold(word) % size
    # The home slot and every candidate tried before the abort.
    for probes in range(RULE.PROBE_LIMIT - 1):
        slot = (home + RULE.PROBE_STEP * probes) % size
        if slot not in taken:
            taken.add(slot)
            return True
    return False


def main():
    size, count, seed = (int(a) for a in sys.argv[1:4])
    rng = random.Random(seed)
    taken, words = set(), set()
    sys.stdout.buffer.write(b"%d\n" % size)
    while len(words) < count:
        word = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(3, 10)))
        if word not in words and stored(taken, word, size):
            words.add(word)
            sys.stdout.buffer.write(word + b"\n")
    sys.stdout.buffer.flush()


if __name__ == "__main__":
    main()
