#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The program as a person meets it: on a terminal, typing a line at a time,
and behind a FIFO that is held open with nothing written.  Each prompt must
be visible while the program waits.

usage: interactive.py PROGRAM [unittest options]

Each test is one session; each of its steps is checked on its own, and the
session goes on after a step that fails.
"""
import os
import pty
import select
import subprocess
import tempfile
import time
import unittest

from lib.dialogue import RANGE, SIZE_PROMPT, TITLE, WORD_PROMPT
from lib.program import arguments, command_line

ARGS = None  # the command line, parsed when run as a script


def read_until(fd, ending, seconds=10):
    """Reads fd until what was read ends with ending, or time runs out."""
    seen = b""
    deadline = time.monotonic() + seconds
    while not seen.endswith(ending) and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                piece = os.read(fd, 65536)
            except OSError:
                break
            if not piece:
                break
            seen += piece
    return seen


class Interactive(unittest.TestCase):
    def step(self, name, got, expected):
        """One step of a session: what was on the screen against what must be."""
        with self.subTest(name):
            # Both whole: assertEqual's own message shortens long bytes.
            self.assertEqual(got, expected, "got %r, expected %r" % (got, expected))

    def test_terminal(self):
        """On a terminal, typing a line at a time, then Ctrl-D."""
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(ARGS.program, [ARGS.program])
        self.step("title and size prompt before any typing",
                  read_until(fd, SIZE_PROMPT), TITLE.replace(b"\n", b"\r\n") + SIZE_PROMPT)
        os.write(fd, b"10\n")
        self.step("the size answered, the word prompt shown",
                  read_until(fd, WORD_PROMPT), b"10\r\n" + RANGE + b"9\r\n\r\n" + WORD_PROMPT)
        os.write(fd, b"cat\n")
        self.step("the word answered", read_until(fd, WORD_PROMPT),
                  b"cat\r\nYour key word hashed to 7\r\nstoring cat at location 7\r\n"
                  b", , , , , , , cat, , , \r\nTable load factor = 0.1\r\n\r\n" + WORD_PROMPT)
        os.write(fd, b"\x04")  # Ctrl-D at the word prompt
        screen = read_until(fd, b"\r\n")
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        self.step("Ctrl-D ends the run with status 0 on a fresh line (screen, status)",
                  (screen, os.waitstatus_to_exitcode(status)), (b"\r\n", 0))

    def test_fifo(self):
        """Behind a FIFO held open, written a piece at a time, then closed."""
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "input")
            os.mkfifo(path)
            run = subprocess.Popen(["sh", "-c", 'exec "$0" < "$1"', ARGS.program, path],
                                   stdout=subprocess.PIPE)
            with run, open(path, "wb", buffering=0) as writer:
                out = run.stdout.fileno()
                self.step("size prompt out while nothing is written",
                          read_until(out, SIZE_PROMPT), TITLE + SIZE_PROMPT)
                writer.write(b"5 a")
                self.step("the word prompt out while the word is not yet ended",
                          read_until(out, WORD_PROMPT), RANGE + b"4\n\n" + WORD_PROMPT)
                self.step("a word is not taken before it ends",
                          read_until(out, b"\n", seconds=0.5), b"")
                writer.write(b"\n")
                self.step("the word once ended, and the next prompt", read_until(out, WORD_PROMPT),
                          b"Your key word hashed to 2\nstoring a at location 2\n, , a, , , \n"
                          b"Table load factor = 0.2\n\n" + WORD_PROMPT)
                writer.close()
                rest = run.stdout.read()
                self.step("end of input at the word prompt (rest, status)",
                          (rest, run.wait()), (b"\n", 0))


if __name__ == "__main__":
    ARGS = arguments(command_line(__doc__))
    unittest.main(verbosity=2)
