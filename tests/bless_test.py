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
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from lib.program import arguments, command_line, snapshot

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# What bless reads and writes, copied into a tree of its own for each test.
COPIED = ["tools/bless", "tests/CMakeLists.txt", "tests/decode-input", "tests/transcripts",
          "examples"]
TABLE = "tests/CMakeLists.txt"
ARGS = None  # the command line, parsed when run as a script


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
        table = before[TABLE].decode("utf-8")
        rows = re.findall(r"^((transcript|example)\((\S+) (\d)( \d+)?\))( ?)", table, re.MULTILINE)
        # A case that aborts and one that does not, each given the other's
        # status, the one of two digits, so that the rows after it move; and
        # the case under an address-space limit, whose limit must stay.
        aborts = next(row for row in rows if row[3] == "1" and row[5] == " ")
        stores = next(row for row in rows if row[1] == "example" and row[3] == "0")
        limited = next(row for row in rows if row[4])
        changed = {aborts: "%s(%s 10)" % aborts[1:3], stores: "%s(%s 1)" % stores[1:3],
                   limited: "%s(%s %d%s)" % (limited[1], limited[2], 1 - int(limited[3]), limited[4])}
        wrong = table
        for row, text in changed.items():
            wrong = wrong.replace("\n" + row[0] + row[5], "\n" + text + row[5][len(text) - len(row[0]):], 1)
        self.assertEqual(len(wrong), len(table))
        self.write(TABLE, wrong.encode("utf-8"))
        self.write("tests/transcripts/cat.out", b"")
        os.remove(self.path("examples/utf8.out"))
        status, output = self.bless()
        self.assertEqual(status, 0, output)
        # The status of two digits took its row's space; bless gives back one digit.
        before[TABLE] = table.replace("\n%s " % aborts[0], "\n%s" % aborts[0], 1).encode("utf-8")
        self.assertEqual(snapshot(self.tree), before, "bless did not give back the tree as it was")
        for line in ["rewrote tests/transcripts/cat.out", "rewrote examples/utf8.out"] + [
                "%s.%s: exit status %s, was %s in tests/CMakeLists.txt"
                % (row[1], row[2], row[3], re.search(r" (\d+)[ )]", text).group(1))
                for row, text in changed.items()]:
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
