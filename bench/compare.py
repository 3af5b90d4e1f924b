#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times the program and the floor in turn on one workload and prints the
median of the per-pair ratios for each sink: a pipe into cat and a regular
file, the sinks people use, and /dev/null, where the write calls cost next
to nothing.

usage: compare.py PROGRAM FLOOR INPUT SIZES RUNS [SCRATCH]
SCRATCH is the folder for the output file (by default the input's).
"""
import os
import statistics
import subprocess
import sys
import time


SINKS = ("| cat", "> file", "> /dev/null")


def timed(command, stdin_path, sink, scratch):
    target = os.path.join(scratch, "out") if sink == "> file" else os.devnull
    with open(stdin_path, "rb") as stdin, open(target, "wb") as out:
        start = time.perf_counter()
        if sink == "| cat":
            cat = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=out)
            run = subprocess.Popen(command, stdin=stdin, stdout=cat.stdin)
            cat.stdin.close()
            run.wait()
            cat.wait()
        else:
            run = subprocess.Popen(command, stdin=stdin, stdout=out)
            run.wait()
        elapsed = time.perf_counter() - start
    if run.returncode != 0:
        sys.exit("%s exited with %d" % (command[0], run.returncode))
    return elapsed


def main():
    program, floor, stdin_path, sizes, runs = sys.argv[1:6]
    scratch = sys.argv[6] if len(sys.argv) > 6 else os.path.dirname(os.path.abspath(stdin_path))
    for sink in SINKS:
        ratios, ours, floors = [], [], []
        for _ in range(int(runs)):
            a = timed([program], stdin_path, sink, scratch)
            b = timed([floor, sizes], stdin_path, sink, scratch)
            ours.append(a)
            floors.append(b)
            ratios.append(a / b)
        print("  %-12s linprobe %8.2f ms   floor %8.2f ms   median ratio %.3f"
              % (sink, statistics.median(ours) * 1000, statistics.median(floors) * 1000,
                 statistics.median(ratios)))


if __name__ == "__main__":
    main()
