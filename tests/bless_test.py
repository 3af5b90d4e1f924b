#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tools/bless, run on a copy of the case table and its expected outputs:
a tree that agrees with the program is left byte for byte as it is; an
expected output or exit status that the program no longer gives is
rewritten, the rest of its row kept; a run that fails is reported and
blesses nothing.

usage: bless_test.py PROGRAM [unittest options]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from lib.program import arguments, command_line

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# What bless reads and writes, copied into a tree of its own for each test.
COPIED = ["tools/bless", "tests/CMakeLists.txt", "tests/decode-input", "tests/transcripts",
          "examples"]
TABLE = "tests/CMakeLists.txt"
ARGS = None  # the command line, parsed when run as a script


def snapshot(tree):
    """Every file under tree with its bytes."""
    found = {}
    for top, _, files in os.walk(tree):
        for name in files:
            with open(os.path.join(top, name), "rb") as file:
                found[os.path.relpath(os.path.join(top, name), tree)] = file.read()
    return found


class Bless(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.tree = scratch.name
        for path in COPIED:
            source, copy = os.path.join(ROOT, path), os.path.join(self.tree, path)
            if os.path.isdir(source):
                shutil.copytree(source, copy)
            else:
                os.makedirs(os.path.dirname(copy), exist_ok=True)
                shutil.copy2(source, copy)

    def path(self, name):
        return os.path.join(self.tree, name)

    def read(self, name):
        with open(self.path(name), "rb") as file:
            return file.read()

    def write(self, name, data):
        with open(self.path(name), "wb") as file:
            file.write(data)

    def bless(self, program=None):
        """bless's exit status and what it printed."""
        done = subprocess.run([sys.executable, self.path("tools/bless"), program or ARGS.program],
                              capture_output=True, text=True, timeout=600, check=False)
        self.assertEqual(done.stderr, "")
        return done.returncode, done.stdout

    def test_a_tree_that_agrees_is_left_as_it_is(self):
        before = snapshot(self.tree)
        status, output = self.bless()
        self.assertEqual(status, 0, output)
        self.assertRegex(output, r"\A0 of \d+ expected outputs rewritten, 0 exit statuses\n\Z")
        self.assertEqual(snapshot(self.tree), before)

    def test_outputs_and_statuses_that_changed_are_rewritten(self):
        before = snapshot(self.tree)
        table = self.read(TABLE)
        # A case that no longer aborts, one that now does, and the case
        # under an address-space limit, whose limit must stay in its row.
        # A status of two digits, too: the rows after it move.
        changed = (table.replace(b"\ntranscript(five-abort 1) ", b"\ntranscript(five-abort 10)")
                   .replace(b"\nexample(coprime 0) ", b"\nexample(coprime 1) ")
                   .replace(b"\ntranscript(no-memory 0 12000)", b"\ntranscript(no-memory 1 12000)"))
        self.assertEqual(len(changed), len(table))
        self.assertNotEqual(changed, table)
        self.write(TABLE, changed)
        self.write("tests/transcripts/cat.out", b"")
        os.remove(self.path("examples/utf8.out"))
        status, output = self.bless()
        self.assertEqual(status, 0, output)
        before[TABLE] = table.replace(b"\ntranscript(five-abort 1) ", b"\ntranscript(five-abort 1)")
        self.assertEqual(snapshot(self.tree), before, "bless did not give back the tree as it was")
        for line in ["rewrote tests/transcripts/cat.out", "rewrote examples/utf8.out",
                     "transcript.five-abort: exit status 1, was 10 in tests/CMakeLists.txt",
                     "example.coprime: exit status 0, was 1 in tests/CMakeLists.txt",
                     "transcript.no-memory: exit status 0, was 1 in tests/CMakeLists.txt"]:
            self.assertIn(line + "\n", output)
        self.assertRegex(output, r"\n2 of \d+ expected outputs rewritten, 3 exit statuses\n\Z")
        self.assertEqual(self.bless()[0], 0)
        self.assertEqual(snapshot(self.tree), before, "a second run changed something")

    def test_a_run_that_fails_blesses_nothing(self):
        # The program, after a word on standard error.
        noisy = self.path("noisy")
        with open(noisy, "w") as file:
            file.write('#!/bin/sh\necho oops >&2\nexec "%s"\n' % ARGS.program)
        os.chmod(noisy, 0o755)
        self.write("tests/transcripts/cat.out", b"changed")
        self.write("tests/transcripts/unlisted.out", b"")
        status, output = self.bless(noisy)
        self.assertEqual(status, 1, output)
        self.assertIn("transcript.cat: standard error: b'oops\\n'; left as it was\n", output)
        self.assertIn("tests/transcripts/unlisted.out: no case of tests/CMakeLists.txt checks it\n",
                      output)
        self.assertEqual(self.read("tests/transcripts/cat.out"), b"changed")
        self.assertNotIn("rewrote", output)
        self.assertIn("\n0 of ", output)


if __name__ == "__main__":
    ARGS = arguments(command_line(__doc__))
    ARGS.program = os.path.abspath(ARGS.program)
    unittest.main(verbosity=2)
