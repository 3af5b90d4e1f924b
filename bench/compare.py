#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times the program and its floors in turn on one workload, and prints for
each sink the medians and the median of the per-round ratios of the program
to the fastest floor, the one of the lowest median.  The floors write the
program's line sizes one write a line, in 16 KiB pieces, and one write a
line into a pipe enlarged to 1 MiB.  A pipe into cat is timed wherever the
scheduler puts the two, with both on one core, and with each on its own
core; a regular file and /dev/null once.  /dev/null is reported, not a
target: its writes cost next to nothing.

usage: compare.py PROGRAM FLOOR INPUT SIZES RUNS [SCRATCH]
SCRATCH is the folder for the output file (by default the input's).
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

FLOORS = ("line", "pieces", "pipe")


def placements():
    """The core placements of writer and reader that the machine allows."""
    found = [("| cat", None, None)]
    if shutil.which("taskset") and len(os.sched_getaffinity(0)) >= 2:
        first, second = sorted(os.sched_getaffinity(0))[:2]
        found.append(("| cat, one core", [first], [first]))
        found.append(("| cat, two cores", [first], [second]))
    return found + [("> file", None, None), ("> /dev/null", None, None)]


def pinned(command, cores):
    return command if cores is None else ["taskset", "-c", ",".join(map(str, cores))] + command


def timed(command, stdin_path, sink, scratch):
    name, writer, reader = sink
    target = os.path.join(scratch, "out") if name == "> file" else os.devnull
    with open(stdin_path, "rb") as stdin, open(target, "wb") as out:
        start = time.perf_counter()
        if name.startswith("| cat"):
            cat = subprocess.Popen(pinned(["cat"], reader), stdin=subprocess.PIPE, stdout=out)
            run = subprocess.Popen(pinned(command, writer), stdin=stdin, stdout=cat.stdin)
            cat.stdin.close()
            run.wait()
            cat.wait()
        else:
            run = subprocess.Popen(pinned(command, writer), stdin=stdin, stdout=out)
            run.wait()
        elapsed = time.perf_counter() - start
    if run.returncode != 0:
        sys.exit("%s exited with %d" % (command[0], run.returncode))
    return elapsed


def main():
    program, floor, stdin_path, sizes, runs = sys.argv[1:6]
    scratch = sys.argv[6] if len(sys.argv) > 6 else os.path.dirname(os.path.abspath(stdin_path))
    for sink in placements():
        ours, floors = [], {mode: [] for mode in FLOORS}
        for _ in range(int(runs)):
            ours.append(timed([program], stdin_path, sink, scratch))
            for mode in FLOORS:
                floors[mode].append(timed([floor, mode, sizes], stdin_path, sink, scratch))
        best = min(FLOORS, key=lambda mode: statistics.median(floors[mode]))
        ratio = statistics.median(a / b for a, b in zip(ours, floors[best]))
        print("  %-16s linprobe %8.1f ms   floors: line %8.1f  pieces %8.1f  pipe %8.1f   "
              "ratio to %s %.2f"
              % ((sink[0], statistics.median(ours) * 1000) +
                 tuple(statistics.median(floors[mode]) * 1000 for mode in FLOORS) +
                 (best, ratio)))


if __name__ == "__main__":
    main()
