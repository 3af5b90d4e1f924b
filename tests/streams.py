#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Broken streams and extreme input: every case ends in bounded time with a
defined message and exit status.

usage: streams.py PROGRAM [--skip-limits] [--standard-only]

--standard-only: the program reaches the system through the C++ standard
library alone, which cannot wait for a descriptor left non-blocking; it
must then say so and stop.
"""
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time

from harness import RANGE, SIZE_PROMPT, TITLE, WORD_PROMPT, Checks

PROGRAM = sys.argv[1]
LIMITS = "--skip-limits" not in sys.argv[2:]
STANDARD_ONLY = "--standard-only" in sys.argv[2:]
TIMEOUT = 60
checks = Checks()
check = checks.check


def run(stdin, stdout, sigpipe=signal.SIG_DFL, limit=None):
    """Runs the program; returns (status, standard error)."""
    def setup():
        signal.signal(signal.SIGPIPE, sigpipe)
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    run = subprocess.run([PROGRAM], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                         preexec_fn=setup, timeout=TIMEOUT, check=False)
    return run.returncode, run.stderr


def endless_words(size):
    """A pipe that offers a size and then the same word for ever."""
    return subprocess.Popen(["sh", "-c", "echo %d; exec yes word" % size],
                            stdout=subprocess.PIPE, preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_DFL))


def through_short_reader(sigpipe):
    """Endless words into the program, whose output goes to a reader that
    quits after 100 bytes.  Returns the program's status and error."""
    words = endless_words(100000)
    reader = subprocess.Popen(["head", "-c", "100"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    status, error = run(words.stdout, reader.stdin, sigpipe)
    reader.stdin.close()
    reader.wait()
    words.kill()
    words.wait()
    return status, error


# A full disk: the first flush fails, even with endless input.
with open("/dev/full", "wb") as full:
    words = endless_words(100000)
    status, error = run(words.stdout, full)
    words.kill()
    words.wait()
check("full disk", (status, error) == (1, b"linprobe: write error: No space left on device\n"),
      "status %d, error %r" % (status, error))

# A closed standard output.
closed = subprocess.run(["sh", "-c", 'echo 10 | "$0" >&-', PROGRAM], stderr=subprocess.PIPE,
                        timeout=TIMEOUT, check=False)
check("closed output", (closed.returncode, closed.stderr) == (1, b"linprobe: write error: Bad file descriptor\n"),
      "status %d, error %r" % (closed.returncode, closed.stderr))

# A reader that goes away: with SIGPIPE ignored, a write error; at its default, the signal.
status, error = through_short_reader(signal.SIG_IGN)
check("reader gone, SIGPIPE ignored", (status, error) == (1, b"linprobe: write error: Broken pipe\n"),
      "status %d, error %r" % (status, error))
status, error = through_short_reader(signal.SIG_DFL)
check("reader gone, SIGPIPE default", (status, error) == (-signal.SIGPIPE, b""),
      "status %d, error %r" % (status, error))

# Standard input that cannot be read is no end of input.
with tempfile.TemporaryDirectory() as directory:
    descriptor = os.open(directory, os.O_RDONLY)
    status, error = run(descriptor, subprocess.DEVNULL)
    os.close(descriptor)
check("input is a directory", (status, error) == (1, b"linprobe: read error: Is a directory\n"),
      "status %d, error %r" % (status, error))

# A word larger than the memory allowed: no cut word, a clear message.
if LIMITS:
    with tempfile.TemporaryFile() as big:
        big.write(b"10\n")
        big.write(b"a" * (200 << 20))
        big.write(b"\n")
        big.seek(0)
        status, error = run(big, subprocess.DEVNULL, limit=150000 * 1024)
    check("200 MB word under a 150 MB limit", (status, error) == (1, b"linprobe: out of memory\n"),
          "status %d, error %r" % (status, error))

# A word of 100 MB where memory allows: stored whole and written back whole.
length = 100 << 20
word = b"a" * length
# Four bytes 0x61 make the group 0x61616161; the sum wraps modulo 2^32.
bucket = (length // 4 * 0x61616161) % 2**32 % 10
expected = (TITLE + SIZE_PROMPT + RANGE + b"9\n\n" + WORD_PROMPT
            + b"Your key word hashed to %d\nstoring " % bucket + word + b" at location %d\n" % bucket
            + b", " * bucket + word + b", " * (10 - bucket) + b"\n"
            b"Table load factor = 0.1\n\n" + WORD_PROMPT + b"\n")
with tempfile.TemporaryFile() as big:
    big.write(b"10\n" + word + b"\n")
    big.seek(0)
    done = subprocess.run([PROGRAM], stdin=big, capture_output=True, timeout=TIMEOUT, check=False)
check("100 MB word", (done.returncode, done.stdout == expected, done.stderr) == (0, True, b""),
      "status %d, %d bytes out" % (done.returncode, len(done.stdout)))

# Descriptors left non-blocking by someone else: the program waits for them
# instead of failing.  The output pipe fills while nobody reads it; the input
# pipe is empty until a moment after the start.
out_read, out_write = os.pipe()
in_read, in_write = os.pipe()
os.set_blocking(out_write, False)
os.set_blocking(in_read, False)
slow = subprocess.Popen([PROGRAM], stdin=in_read, stdout=out_write, stderr=subprocess.PIPE)
os.close(out_write)
os.close(in_read)
time.sleep(0.5)
try:
    os.write(in_write, b"100000\nk cat\n")
except BrokenPipeError:
    pass  # the program is gone already: the check below tells
os.close(in_write)
got = b""
while True:
    piece = os.read(out_read, 1 << 16)
    if not piece:
        break
    got += piece
os.close(out_read)
error = slow.stderr.read()
listing = b", " * 107 + b"k" + b", " * 99893 + b"\n"
if STANDARD_ONLY:
    check("non-blocking input, standard library only",
          (slow.wait(), error) == (1, b"linprobe: read error: Resource temporarily unavailable\n")
          and got.endswith(SIZE_PROMPT),
          "status %s, error %r, %d bytes out" % (slow.returncode, error, len(got)))
else:
    check("non-blocking input and output", (slow.wait(), error) == (0, b"")
          and got.count(listing) == 1 and got.endswith(b"Table load factor = 2e-05\n\n" + WORD_PROMPT + b"\n"),
          "status %s, error %r, %d bytes out" % (slow.returncode, error, len(got)))

checks.finish()
