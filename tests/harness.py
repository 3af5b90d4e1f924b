# SPDX-License-Identifier: MIT
"""What the Python tests share: the dialogue's fixed texts, running the
program on given bytes, locating where two transcripts part, and counting
and reporting checks.  tests/harness.sh is the same for the shell checks.
"""
import subprocess
import sys

# The dialogue's fixed texts, as the program writes them.
TITLE = b"Hash Table - Linear Probing (Practice - solved)\n"
SIZE_PROMPT = b"Enter an INTEGER SIZE for your hash table (ex M=10): "
BAD_SIZE = b"The table size must be an integer from 1 to 2147483647.\n"
RANGE = b"Your hash function will create values from zero to "
WORD_PROMPT = b"Enter a key word to insert: "  # after an empty line


def run(program, data, timeout=None, **options):
    """The program fed data: a finished subprocess with its output and error."""
    return subprocess.run([program], input=data, capture_output=True, timeout=timeout,
                          check=False, **options)


def first_difference(got, expected):
    """The offset of the first byte where got and expected differ."""
    return next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
                min(len(got), len(expected)))


def difference(got, expected, width=80):
    """Where got parts from expected, and a stretch of each from there."""
    at = first_difference(got, expected)
    return "at byte %d: got %r, expected %r" % (at, got[at:at + width], expected[at:at + width])


class Checks:
    """Reports each check as ok or FAIL, and the count at the end; quiet, only
    the failures."""

    def __init__(self, quiet=False):
        self.quiet = quiet
        self.passed = 0
        self.failed = 0

    def check(self, name, condition, detail=""):
        if condition:
            self.passed += 1
            if not self.quiet:
                print("ok   " + name)
        else:
            self.failed += 1
            print("FAIL %s%s" % (name, ": " + detail if detail else ""))
        return condition

    def finish(self):
        """Prints the summary and ends the script with its status."""
        print("%d passed, %d failed" % (self.passed, self.failed))
        sys.exit(1 if self.failed else 0)
