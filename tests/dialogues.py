#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Random dialogues for linprobe.

Each dialogue is a random input: perhaps some refused sizes, then a size,
then words of arbitrary bytes, separated by every kind of whitespace.  Its
transcript is checked two ways:
  - byte for byte, with the exit status, against a model of the dialogue
    written here from the rules of the exercise;
  - against its own narration: every listing line must show exactly the
    stores reported before it, every collision must name the word that was
    stored in that slot, and every probe candidate must follow from the home
    slot and the slots already taken.

The model's rules are written here, apart from the program's: the probe
step and the probe limit are PROBE_STEP and PROBE_LIMIT below, the hash is
fold, the load factor's arithmetic single.  Only the texts of the dialogue
come from lib/dialogue.py.

usage: dialogues.py PROGRAM [--seed N] [--count N] [--largest N] [--words N]
                    [unittest options]
"""
import itertools
import random
import struct
import unittest

from lib import dialogue
from lib.dialogue import (ABORT, BAD_SIZE, CANDIDATE, COLLISION, HASHED, LOAD_FACTOR,
                          PROBE_STORED, RANGE, SIZE_PROMPT, START_PROBING, STORED, TITLE, head)
from lib.program import arguments, command_line, difference, run

ARGS = None  # the command line, parsed when run as a script

# A colliding word tries home + PROBE_STEP * k for k = 1, 2, ... and is not
# saved when k reaches PROBE_LIMIT: PROBE_LIMIT - 1 candidates at most.
PROBE_STEP = 5
PROBE_LIMIT = 1000

SPACE = b" \t\n\v\f\r"
DIGITS = b"0123456789"
WORD_PROMPT = b"\n" + dialogue.WORD_PROMPT
INT_MAX = 2**31 - 1


def fold(word):
    total = 0
    for i, byte in enumerate(word):
        signed = byte - 256 if byte >= 128 else byte
        total = (total + ((signed & 0xFFFFFFFF) << (8 * (i % 4)))) & 0xFFFFFFFF
    return total


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def load_factor(used, size):
    # A quotient of two floats, taken in double and rounded once to float,
    # is the correctly rounded float quotient.
    return b"%g" % single(single(used) / single(size))


def listing(slots, size):
    # Every slot's word, "" for a free one, each followed by ", ".
    return b", ".join(map(slots.get, range(size), itertools.repeat(b""))) + b", \n"


def abort_text(word):
    return ABORT % (PROBE_LIMIT, word)


class Tokens:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def skip_space(self):
        while self.pos < len(self.data) and self.data[self.pos] in SPACE:
            self.pos += 1
        return self.pos < len(self.data)

    def size(self):
        """The size read, 0 for one that is refused, None at end of input."""
        if not self.skip_space():
            return None
        negative = self.data[self.pos] == ord("-")
        if self.data[self.pos] in b"+-":
            self.pos += 1
        start = self.pos
        while self.pos < len(self.data) and self.data[self.pos] in DIGITS:
            self.pos += 1
        digits = self.data[start:self.pos]
        if not digits or negative or int(digits) > INT_MAX:
            return 0
        return int(digits)

    def drop_line(self):
        newline = self.data.find(b"\n", self.pos)
        self.pos = len(self.data) if newline < 0 else newline + 1

    def word(self):
        if not self.skip_space():
            return None
        start = self.pos
        while self.pos < len(self.data) and self.data[self.pos] not in SPACE:
            self.pos += 1
        return self.data[start:self.pos]


def model(data):
    """The transcript and exit status of a run on input data."""
    tokens = Tokens(data)
    out = [TITLE]
    while True:
        out.append(SIZE_PROMPT)
        size = tokens.size()
        if size is None:
            return b"".join(out) + b"\n", 1
        if size >= 1:
            break
        out.append(BAD_SIZE)
        tokens.drop_line()
    out.append(RANGE + b"%d\n" % (size - 1))
    slots = {}
    while True:
        out.append(WORD_PROMPT)
        word = tokens.word()
        if word is None:
            return b"".join(out) + b"\n", 0
        home = fold(word) % size
        out.append(HASHED % home)
        if home not in slots:
            slots[home] = word
            out.append(STORED % (word, home))
        else:
            out.append(COLLISION % (word, slots[home]))
            out.append(START_PROBING)
            candidate, probes = home, 1
            while candidate in slots:
                candidate = (home + PROBE_STEP * probes) % size
                out.append(CANDIDATE % candidate)
                probes += 1
                if probes == PROBE_LIMIT:
                    return b"".join(out) + abort_text(word), 1
            slots[candidate] = word
            out.append(PROBE_STORED % (word, candidate))
        out.append(listing(slots, size))
        out.append(LOAD_FACTOR % load_factor(len(slots), size))


def check_narration(transcript):
    """Problems found between the transcript's listings and its narration."""
    lines = transcript.split(b"\n")
    # The range line follows the size prompt on the same line.
    sizes = [line.split(RANGE, 1)[1] for line in lines if RANGE in line]
    if not sizes:
        return []
    size = int(sizes[0]) + 1
    not_saved = ABORT.split(b"\n")[-2].split(b"%s")  # the abort's last line, around the word
    slots, home, probes, candidate = {}, None, 0, None
    expect_listing = expect_load = False
    problems = []
    for number, line in enumerate(lines, 1):
        def problem(text):
            problems.append(b"line %d: %s: %r" % (number, text.encode(), line[:200]))

        if line.startswith(WORD_PROMPT[1:]):
            line = line[len(WORD_PROMPT) - 1:]
        fields = line.split(b" ")
        if expect_listing:
            expect_listing, expect_load = False, True
            if line + b"\n" != listing(slots, size):
                problem("listing does not show the stores narrated before it")
        elif expect_load:
            expect_load = False
            if line + b"\n" != LOAD_FACTOR % load_factor(len(slots), size):
                problem("load factor does not match the stores")
        elif line.startswith(head(HASHED)):
            home, probes, candidate = int(fields[-1]), 0, None
            if not 0 <= home < size:
                problem("home bucket out of range")
        elif line.startswith(head(COLLISION)):
            if slots.get(home) != fields[-1]:
                problem("collision names a word that is not in the home slot")
            candidate = home
        elif line.startswith(head(CANDIDATE)):
            probes += 1
            if candidate not in slots:
                problem("probing went on past a free slot")
            candidate = int(fields[-1])
            if candidate != (home + PROBE_STEP * probes) % size:
                problem("candidate does not step by %d from the home slot" % PROBE_STEP)
        elif line.startswith(head(STORED)) or line.startswith(head(PROBE_STORED)):
            where = int(fields[-1])
            if where != (home if candidate is None else candidate) or where in slots:
                problem("store into a slot that is not the free home slot or candidate")
            slots[where] = fields[-4]
            expect_listing = True
        elif line.startswith(not_saved[0]) and line.endswith(not_saved[1]):
            if probes != PROBE_LIMIT - 1:
                problem("abort after %d candidates" % probes)
    return problems


def random_word(rng, pool):
    if pool and rng.random() < 0.3:
        return rng.choice(pool)
    kind = rng.random()
    if kind < 0.5:
        alphabet = b"abcdefghijklmnopqrstuvwxyz"
    elif kind < 0.8:
        alphabet = b"abc,*.:-+0123456789\x00\x01\x1b\x7f\x80\xa9\xc3\xff"
    else:
        alphabet = bytes(b for b in range(256) if b not in SPACE)
    length = rng.choice([1, 1, 2, 3, 4, 5, 8, 9, 12, 40]) if rng.random() < 0.97 else rng.randint(100, 5000)
    word = bytes(rng.choice(alphabet) for _ in range(length))
    pool.append(word)
    return word


def random_space(rng):
    return bytes(rng.choice(b"  \n\n\t\r\v\f") for _ in range(rng.choice([1, 1, 1, 2, 3])))


def random_size(rng, largest):
    # Multiples of the step among them, where a word reaches only some slots.
    multiples = [PROBE_STEP * n for n in (1, 2, 3, 4, 5, 10, 20, 200)]
    choices = [rng.randint(1, 12), rng.choice(multiples),
               rng.randint(13, 200), rng.randint(200, 5000),
               rng.choice([63, 64, 65, 4095, 4096, 4097, 8191, 8193, 12289]),
               rng.randint(1, largest)]
    return min(rng.choice(choices), largest)


def random_refused(rng):
    token = rng.choice([b"0", b"-7", b"+", b"-", b"abc", b"2147483648", b"99999999999999999999",
                        b"-0", b"x12", b"+-3"])
    tail = rng.choice([b"", b" 12 junk", b"\t5", b" cat dog"])
    return random_space(rng) + token + tail + b"\n"


def random_input(rng, largest, most_words):
    parts = [random_refused(rng) for _ in range(rng.choice([0, 0, 0, 1, 2]))]
    size = random_size(rng, largest)
    parts.append(rng.choice([b"", b" ", b"\n", b"+"]) + b"%d" % size)
    pool = []
    for _ in range(rng.randint(0, most_words)):
        parts.append(random_space(rng) + random_word(rng, pool))
    if rng.random() < 0.7:
        parts.append(random_space(rng))
    return b"".join(parts)


class Dialogues(unittest.TestCase):
    def test_random_dialogues(self):
        """Random dialogues: each transcript is the model's, and agrees with its own narration."""
        rng = random.Random(ARGS.seed)
        for index in range(ARGS.count):
            data = random_input(rng, ARGS.largest, ARGS.words)
            with self.subTest(dialogue=index, seed=ARGS.seed, input=data[:300]):
                self.check_dialogue(data)

    def check_dialogue(self, data):
        done = run(ARGS.program, data)
        expected, status = model(data)
        problems = check_narration(done.stdout)
        if done.stdout != expected:
            problems.append(b"transcript differs from the model "
                            + difference(done.stdout, expected).encode())
        if done.returncode != status:
            problems.append(b"exit status %d, expected %d" % (done.returncode, status))
        if done.stderr:
            problems.append(b"standard error: %r" % done.stderr[:200])
        if problems:
            self.fail("".join("\n  " + text.decode("latin-1") for text in problems[:5]))


if __name__ == "__main__":
    parser = command_line(__doc__)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--largest", type=int, default=10000, help="largest table size")
    parser.add_argument("--words", type=int, default=60, help="most words a dialogue")
    ARGS = arguments(parser)
    unittest.main(verbosity=2)
