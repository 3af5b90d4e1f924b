#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Broken streams and extreme input: every case ends in bounded time with a
defined message and exit status.

usage: streams.py PROGRAM [--skip-limits] [--standard-only] [unittest options]

--skip-limits: no test under an address-space limit (the sanitizers reserve
more than any limit).
--standard-only: the program reaches the system through the C++ standard
library alone, which cannot wait for a descriptor left non-blocking; it
must then say so and stop.
"""
import os
import resource
import signal
import subprocess
import tempfile
import time
import unittest

from lib.dialogue import HASHED, LOAD_FACTOR, RANGE, SIZE_PROMPT, STORED, TITLE, WORD_PROMPT
from lib.program import arguments, command_line, difference

TIMEOUT = 60
ARGS = None  # the command line, parsed when run as a script


def run(stdin, stdout, sigpipe=signal.SIG_DFL, limit=None):
    """Runs the program; returns (status, standard error)."""
    def setup():
        signal.signal(signal.SIGPIPE, sigpipe)
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    done = subprocess.run([ARGS.program], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          preexec_fn=setup, timeout=TIMEOUT, check=False)
    return done.returncode, done.stderr


def endless_words(size):
    """A pipe that offers a size and then the same word for ever."""
    return subprocess.Popen(["sh", "-c", "echo %d; exec yes word" % size],
                            stdout=subprocess.PIPE, preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_DFL))


def stop(words):
    """Ends a pipe of endless_words."""
    words.kill()
    words.wait()
    words.stdout.close()


def through_short_reader(sigpipe):
    """Endless words into the program, whose output goes to a reader that
    quits after 100 bytes.  Returns the program's status and error."""
    words = endless_words(100000)
    reader = subprocess.Popen(["head", "-c", "100"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    status, error = run(words.stdout, reader.stdin, sigpipe)
    reader.stdin.close()
    reader.wait()
    stop(words)
    return status, error


class BrokenStreams(unittest.TestCase):
    """A stream that fails ends the run with one line on standard error."""

    def test_full_disk(self):
        """A full disk: the first flush fails, even with endless input."""
        with open("/dev/full", "wb") as full:
            words = endless_words(100000)
            status, error = run(words.stdout, full)
            stop(words)
        self.assertEqual((status, error), (1, b"linprobe: write error: No space left on device\n"))

    def test_closed_output(self):
        """A closed standard output."""
        closed = subprocess.run(["sh", "-c", 'echo 10 | "$0" >&-', ARGS.program],
                                stderr=subprocess.PIPE, timeout=TIMEOUT, check=False)
        self.assertEqual((closed.returncode, closed.stderr),
                         (1, b"linprobe: write error: Bad file descriptor\n"))

    def test_reader_gone_sigpipe_ignored(self):
        """A reader that goes away, with SIGPIPE ignored: a write error."""
        self.assertEqual(through_short_reader(signal.SIG_IGN),
                         (1, b"linprobe: write error: Broken pipe\n"))

    def test_reader_gone_sigpipe_default(self):
        """A reader that goes away, with SIGPIPE at its default: the signal."""
        self.assertEqual(through_short_reader(signal.SIG_DFL), (-signal.SIGPIPE, b""))

    def test_input_is_a_directory(self):
        """Standard input that cannot be read is no end of input."""
        with tempfile.TemporaryDirectory() as directory:
            descriptor = os.open(directory, os.O_RDONLY)
            status, error = run(descriptor, subprocess.DEVNULL)
            os.close(descriptor)
        self.assertEqual((status, error), (1, b"linprobe: read error: Is a directory\n"))


class HugeWords(unittest.TestCase):
    """Words of hundreds of megabytes."""

    def test_word_beyond_the_memory_allowed(self):
        """A word of 200 MB under a limit of 150 MB: no cut word, a clear message."""
        if not ARGS.limits:
            self.skipTest("--skip-limits")
        with tempfile.TemporaryFile() as big:
            big.write(b"10\n")
            big.write(b"a" * (200 << 20))
            big.write(b"\n")
            big.seek(0)
            status, error = run(big, subprocess.DEVNULL, limit=150000 * 1024)
        self.assertEqual((status, error), (1, b"linprobe: out of memory\n"))

    def test_word_of_100_megabytes(self):
        """A word of 100 MB where memory allows: stored whole and written back whole."""
        length = 100 << 20
        word = b"a" * length
        # Four bytes 0x61 make the group 0x61616161; the sum wraps modulo 2^32.
        bucket = (length // 4 * 0x61616161) % 2**32 % 10
        expected = (TITLE + SIZE_PROMPT + RANGE + b"9\n\n" + WORD_PROMPT
                    + HASHED % bucket + STORED % (word, bucket)
                    + b", " * bucket + word + b", " * (10 - bucket) + b"\n"
                    + LOAD_FACTOR % b"0.1" + b"\n" + WORD_PROMPT + b"\n")
        with tempfile.TemporaryFile() as big:
            big.write(b"10\n" + word + b"\n")
            big.seek(0)
            done = subprocess.run([ARGS.program], stdin=big, capture_output=True,
                                  timeout=TIMEOUT, check=False)
        self.assertEqual((done.returncode, done.stderr), (0, b""),
                         "%d bytes out" % len(done.stdout))
        # Not assertEqual, whose message would hold both transcripts whole;
        # where they part is sought only when they do.
        if done.stdout != expected:
            self.fail("%d bytes out, %s" % (len(done.stdout), difference(done.stdout, expected)))


class NonBlocking(unittest.TestCase):
    """Descriptors left non-blocking by someone else.  The output pipe fills
    while nobody reads it; the input pipe is empty until a moment after the
    start."""

    def run_non_blocking(self):
        """Runs the program so; returns its status, error and output."""
        out_read, out_write = os.pipe()
        in_read, in_write = os.pipe()
        os.set_blocking(out_write, False)
        os.set_blocking(in_read, False)
        slow = subprocess.Popen([ARGS.program], stdin=in_read, stdout=out_write,
                                stderr=subprocess.PIPE)
        os.close(out_write)
        os.close(in_read)
        time.sleep(0.5)
        try:
            os.write(in_write, b"100000\nk cat\n")
        except BrokenPipeError:
            pass  # the program is gone already: the checks tell
        os.close(in_write)
        got = b""
        while True:
            piece = os.read(out_read, 1 << 16)
            if not piece:
                break
            got += piece
        os.close(out_read)
        error = slow.stderr.read()
        slow.stderr.close()
        return slow.wait(), error, got

    def test_waited_for(self):
        """The program waits for them instead of failing."""
        if ARGS.standard_only:
            self.skipTest("--standard-only")
        status, error, got = self.run_non_blocking()
        detail = "%d bytes out, ending %r" % (len(got), got[-200:])
        self.assertEqual((status, error), (0, b""), detail)
        listing = b", " * 107 + b"k" + b", " * 99893 + b"\n"
        self.assertEqual(got.count(listing), 1, detail)
        self.assertTrue(got.endswith(LOAD_FACTOR % b"2e-05" + b"\n" + WORD_PROMPT + b"\n"), detail)

    def test_refused_with_the_standard_library_only(self):
        """Through the standard library alone, input that is not ready is a read error."""
        if not ARGS.standard_only:
            self.skipTest("only with --standard-only")
        status, error, got = self.run_non_blocking()
        self.assertEqual((status, error),
                         (1, b"linprobe: read error: Resource temporarily unavailable\n"),
                         "%d bytes out" % len(got))
        self.assertTrue(got.endswith(SIZE_PROMPT), "%d bytes out, ending %r" % (len(got), got[-200:]))


if __name__ == "__main__":
    parser = command_line(__doc__)
    parser.add_argument("--skip-limits", dest="limits", action="store_false",
                        help="no test under an address-space limit")
    parser.add_argument("--standard-only", action="store_true",
                        help="the program is built on the standard library alone")
    ARGS = arguments(parser)
    unittest.main(verbosity=2)
