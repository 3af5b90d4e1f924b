#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a benchmark input: a table size and distinct random words, every
one of which the dialogue stores (a word that would abort is left out).

usage: workload.py SIZE WORDS SEED > input
"""
import random
import sys


def fold(word):
    total = 0
    for i, byte in enumerate(word):
        total = (total + (byte << (8 * (i % 4)))) & 0xFFFFFFFF
    return total


def stored(taken, word, size):
    home = fold(word) % size
    for probes in range(999):
        slot = (home + 5 * probes) % size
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
