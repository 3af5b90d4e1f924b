#!/usr/bin/env python3
"""Times the program and the floor in turn on one workload and prints the
median of the per-pair ratios, to /dev/null and through a pipe into cat.

usage: compare.py PROGRAM FLOOR INPUT SIZES RUNS
"""
import os
import statistics
import subprocess
import sys
import time


def timed(command, stdin_path, pipe):
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as null:
        start = time.perf_counter()
        if pipe:
            sink = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=null)
            run = subprocess.Popen(command, stdin=stdin, stdout=sink.stdin)
            sink.stdin.close()
            run.wait()
            sink.wait()
        else:
            run = subprocess.Popen(command, stdin=stdin, stdout=null)
            run.wait()
        elapsed = time.perf_counter() - start
    if run.returncode != 0:
        sys.exit("%s exited with %d" % (command[0], run.returncode))
    return elapsed


def main():
    program, floor, stdin_path, sizes, runs = sys.argv[1:6]
    for pipe in (False, True):
        ratios, ours, floors = [], [], []
        for _ in range(int(runs)):
            a = timed([program], stdin_path, pipe)
            b = timed([floor, sizes], stdin_path, pipe)
            ours.append(a)
            floors.append(b)
            ratios.append(a / b)
        print("  %-12s linprobe %8.2f ms   floor %8.2f ms   median ratio %.3f"
              % ("| cat" if pipe else "> /dev/null", statistics.median(ours) * 1000,
                 statistics.median(floors) * 1000, statistics.median(ratios)))


if __name__ == "__main__":
    main()
