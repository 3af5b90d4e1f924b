# SPDX-License-Identifier: MIT
"""Running the program, comparing what it wrote, and a test script's command
line: the script's own arguments first, then unittest's."""
import argparse
import os
import subprocess
import sys
import time


def run(program, data, timeout=None, **options):
    """The program fed data: a finished subprocess with its output and error.
    Under Wine a program now and then fails to start at all (status 1, not a
    byte written; about one run in 5000 on a busy machine): such a run is
    made again, twice at the most.  A program that writes nothing fails
    every time."""
    for _ in range(3):
        done = subprocess.run([program], input=data, capture_output=True, timeout=timeout,
                              check=False, **options)
        failed_to_start = done.returncode == 1 and not done.stdout and not done.stderr
        if not (os.environ.get("LINPROBE_UNDER_WINE") and failed_to_start):
            break
    return done


def first_difference(got, expected):
    """The offset of the first byte where got and expected differ."""
    return next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
                min(len(got), len(expected)))


def difference(got, expected, width=80):
    """Where got parts from expected, and a stretch of each from there."""
    at = first_difference(got, expected)
    return "at byte %d: got %r, expected %r" % (at, got[at:at + width], expected[at:at + width])


def command_line(description):
    """A parser of a test script's command line: the program to test, then
    what the script adds."""
    parser = argparse.ArgumentParser(description=description, allow_abbrev=False,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program", help="the linprobe program to test")
    return parser


def arguments(parser):
    """The script's own arguments, parsed off the command line; what is left
    is unittest's (-v, -k PATTERN, a test's name)."""
    args, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return args


def snapshot(tree):
    """Every file under tree with its bytes, to tell whether a run left the
    tree as it was."""
    found = {}
    for top, _, files in os.walk(tree):
        for name in files:
            with open(os.path.join(top, name), "rb") as file:
                found[os.path.relpath(os.path.join(top, name), tree)] = file.read()
    return found


def still_running(pids, within=10):
    """Those of the processes pids that still run (a zombie has ended), after
    waiting up to within seconds for them to end: a process killed with
    SIGKILL ends when the kernel next runs it, which on a busy machine can
    be after the one that killed it has exited.  Reads /proc."""
    def alive(pid):
        try:
            with open("/proc/%s/stat" % pid) as file:
                return file.read().rpartition(")")[2].split()[0] != "Z"
        except OSError:
            return False
    deadline = time.monotonic() + within
    while True:
        running = [pid for pid in pids if alive(pid)]
        if not running or time.monotonic() > deadline:
            return running
        time.sleep(0.05)
