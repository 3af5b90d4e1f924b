#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads a transcript on standard input and writes the sizes of the pieces
the program writes, one a line: every line up to its newline, where the word
prompt, which begins with an empty line and has no line end, goes out with
the line after it, as does the empty line that opens the abort.  Says on standard error how many stores it saw.
"""
import sys

pending = 0
stores = 0
carry = b""
out = []
while True:
    chunk = sys.stdin.buffer.read(1 << 22)
    if not chunk:
        break
    data = carry + chunk
    start = 0
    while True:
        end = data.find(b"\n", start)
        if end < 0:
            break
        line = data[start:end + 1]
        if line.startswith(b"Table load factor = "):
            stores += 1
        if line == b"\n":
            pending += 1  # an empty line goes out with the text after it
        else:
            out.append(pending + len(line))
            pending = 0
        start = end + 1
    carry = data[start:]
if carry or pending:
    out.append(pending + len(carry))
sys.stdout.write("".join("%d\n" % n for n in out))
sys.stderr.write("%d stores\n" % stores)
