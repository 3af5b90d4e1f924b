#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The largest table, 2147483647 slots, checked while its output streams by.

The word TUU*UUU*UUU+ folds to 2147483646, the last slot.  Entered twice,
its second copy collides with the first and is stored at candidate
(2147483646 + 5) mod 2147483647 = 4.  Each listing is about 4.3 GB, so the
transcript is compared piece by piece as it is read, never held whole.

usage: huge_table.py PROGRAM
"""
import fcntl
import subprocess
import sys

from harness import RANGE, SIZE_PROMPT, TITLE, WORD_PROMPT, difference

SIZE = 2147483647
WORD = b"TUU*UUU*UUU+"
FREE = b", "
PROMPT = b"\n" + WORD_PROMPT

EXPECTED = [
    (TITLE + SIZE_PROMPT + RANGE + b"2147483646\n" + PROMPT +
     b"Your key word hashed to 2147483646\n"
     b"storing " + WORD + b" at location 2147483646\n", 1),
    (FREE, SIZE - 1),
    (WORD + b", \nTable load factor = 4.65661e-10\n" + PROMPT +
     b"Your key word hashed to 2147483646\n"
     b"COLLISION - " + WORD + b" collides with " + WORD + b"\n"
     b".... start probing \n"
     b"Possible probe location = 4\n"
     b"Probe Succeeded: storing " + WORD + b" at location 4\n", 1),
    (FREE, 4),
    (WORD + FREE, 1),
    (FREE, SIZE - 6),
    (WORD + b", \nTable load factor = 9.31323e-10\n" + PROMPT + b"\n", 1),
]


def read_exactly(stream, count):
    data = bytearray()
    while len(data) < count:
        piece = stream.read(count - len(data))
        if not piece:
            break
        data += piece
    return bytes(data)


def main():
    program = sys.argv[1]
    run = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           bufsize=0)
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
                print("output differs %d bytes into this piece, %s"
                      % (offset, difference(got, pattern * n, 60)))
                run.kill()
                return 1
            offset += len(got)
            left -= n
    extra = run.stdout.read(100)
    status = run.wait()
    if extra:
        print("unexpected output after the end: %r" % extra)
        return 1
    if status != 0:
        print("exit status %d, expected 0" % status)
        return 1
    print("1 passed, 0 failed (%d bytes checked)" % offset)
    return 0


if __name__ == "__main__":
    sys.exit(main())
