#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The program as a person meets it: on a terminal, typing a line at a time,
and behind a FIFO that is held open with nothing written.  Each prompt must
be visible while the program waits.

usage: interactive.py PROGRAM
"""
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

from harness import RANGE, SIZE_PROMPT, TITLE, WORD_PROMPT, Checks

PROGRAM = sys.argv[1]
checks = Checks()
check = checks.check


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


def terminal():
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(PROGRAM, [PROGRAM])
    screen = read_until(fd, SIZE_PROMPT)
    check("terminal: title and size prompt before any typing",
          screen == TITLE.replace(b"\n", b"\r\n") + SIZE_PROMPT, repr(screen))
    os.write(fd, b"10\n")
    screen = read_until(fd, WORD_PROMPT)
    check("terminal: the size answered, the word prompt shown",
          screen == b"10\r\n" + RANGE + b"9\r\n\r\n" + WORD_PROMPT,
          repr(screen))
    os.write(fd, b"cat\n")
    screen = read_until(fd, WORD_PROMPT)
    check("terminal: the word answered",
          screen == b"cat\r\nYour key word hashed to 7\r\nstoring cat at location 7\r\n"
                    b", , , , , , , cat, , , \r\nTable load factor = 0.1\r\n\r\n" + WORD_PROMPT,
          repr(screen))
    os.write(fd, b"\x04")  # Ctrl-D at the word prompt
    screen = read_until(fd, b"\r\n")
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    check("terminal: Ctrl-D ends the run with status 0 on a fresh line",
          screen == b"\r\n" and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0,
          "%r, status %d" % (screen, status))


def fifo():
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "input")
        os.mkfifo(path)
        run = subprocess.Popen(["sh", "-c", 'exec "$0" < "$1"', PROGRAM, path],
                               stdout=subprocess.PIPE)
        writer = open(path, "wb", buffering=0)
        screen = read_until(run.stdout.fileno(), SIZE_PROMPT)
        check("fifo: size prompt out while nothing is written",
              screen == TITLE + SIZE_PROMPT, repr(screen))
        writer.write(b"5 a")
        screen = read_until(run.stdout.fileno(), WORD_PROMPT)
        check("fifo: the word prompt out while the word is not yet ended",
              screen == RANGE + b"4\n\n" + WORD_PROMPT,
              repr(screen))
        early = read_until(run.stdout.fileno(), b"\n", seconds=0.5)
        check("fifo: a word is not taken before it ends", early == b"", repr(early))
        writer.write(b"\n")
        screen = read_until(run.stdout.fileno(), WORD_PROMPT)
        check("fifo: the word once ended, and the next prompt",
              screen == b"Your key word hashed to 2\nstoring a at location 2\n, , a, , , \n"
                        b"Table load factor = 0.2\n\n" + WORD_PROMPT, repr(screen))
        writer.close()
        rest = run.stdout.read()
        check("fifo: end of input at the word prompt", (rest, run.wait()) == (b"\n", 0),
              "%r, status %s" % (rest, run.returncode))


terminal()
fifo()
checks.finish()
