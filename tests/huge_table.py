#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The largest table, 2147483647 slots, checked while its output streams by.

The word TUU*UUU*UUU+ folds to 2147483646, the last slot.  Entered twice,
its second copy collides with the first and is stored at the first
candidate, (2147483646 + step) mod 2147483647, which is 4 for a step of 5.
Each listing is about 4.3 GB, so the transcript is compared piece by piece
as it is read, never held whole.

usage: huge_table.py PROGRAM [unittest options]
"""
import fcntl
import subprocess
import unittest

from dialogues import PROBE_STEP
from lib.dialogue import (CANDIDATE, COLLISION, HASHED, LOAD_FACTOR, PROBE_STORED, RANGE,
                          SIZE_PROMPT, START_PROBING, STORED, TITLE, WORD_PROMPT)
from lib.program import arguments, command_line, difference

ARGS = None  # the command line, parsed when run as a script

SIZE = 2147483647
WORD = b"TUU*UUU*UUU+"
HOME = SIZE - 1
LANDING = (HOME + PROBE_STEP) % SIZE
FREE = b", "
PROMPT = b"\n" + WORD_PROMPT

# The transcript as pieces, each repeated so many times.
EXPECTED = [
    (TITLE + SIZE_PROMPT + RANGE + b"%d\n" % (SIZE - 1) + PROMPT +
     HASHED % HOME + STORED % (WORD, HOME), 1),
    (FREE, HOME),
    (WORD + FREE + b"\n" + LOAD_FACTOR % b"4.65661e-10" + PROMPT +
     HASHED % HOME + COLLISION % (WORD, WORD) + START_PROBING +
     CANDIDATE % LANDING + PROBE_STORED % (WORD, LANDING), 1),
    (FREE, LANDING),
    (WORD + FREE, 1),
    (FREE, HOME - LANDING - 1),
    (WORD + FREE + b"\n" + LOAD_FACTOR % b"9.31323e-10" + PROMPT + b"\n", 1),
]


def read_exactly(stream, count):
    data = bytearray()
    while len(data) < count:
        piece = stream.read(count - len(data))
        if not piece:
            break
        data += piece
    return bytes(data)


class HugeTable(unittest.TestCase):
    def test_two_stores_in_the_largest_table(self):
        """The same word twice with M = 2147483647: the transcript byte for byte, status 0."""
        run = subprocess.Popen([ARGS.program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               bufsize=0)
        self.addCleanup(run.wait)
        self.addCleanup(run.stdout.close)
        self.addCleanup(run.kill)  # first: one that fails is not read to its end
        # A larger pipe means fewer reads for the same gigabytes.
        fcntl.fcntl(run.stdout.fileno(), fcntl.F_SETPIPE_SZ, 1 << 20)
        run.stdin.write(b"%d\n%s\n%s\n" % (SIZE, WORD, WORD))
        run.stdin.close()
        offset = 0
        for pattern, repeat in EXPECTED:
            chunk_repeat = max(1, (8 << 20) // len(pattern))
            left = repeat
            while left:
                n = min(left, chunk_repeat)
                got = read_exactly(run.stdout, n * len(pattern))
                if got != pattern * n:
                    self.fail("output differs in the stretch from byte %d on, %s"
                              % (offset, difference(got, pattern * n, 60)))
                offset += len(got)
                left -= n
        self.assertEqual(run.stdout.read(100), b"", "unexpected output after the end")
        self.assertEqual(run.wait(), 0, "exit status")


if __name__ == "__main__":
    ARGS = arguments(command_line(__doc__))
    unittest.main(verbosity=2)
