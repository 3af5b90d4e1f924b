# SPDX-License-Identifier: MIT
"""The built-in scenarios: the classroom examples, fixed cases that each
test one thing, a large table and a few random dialogues."""
import random

from .rules import LARGEST_SIZE, PROBE_STEP, SPACE, size_read


def left_open(data):
    """What data asks of a program that the dialogue's rules leave to its
    author, as (what it is, the input that brings it), or None: a size below
    1, a size that is not an integer or too large for one, the end of input
    before the size or before the first word."""
    size, rest = size_read(data)
    given = data.split()[0] if data.split() else b""
    if size is None:
        return ("a size that is not an integer", given) if given else \
            ("the end of input before the size", b"")
    if size < 1:
        return "a size below 1", b"%d" % size
    if size > LARGEST_SIZE:
        return "a size too large for a 32-bit integer", b"%d" % size
    if not rest.strip(SPACE):
        return "the end of input before the first word", b""
    return None


class Scenario:
    def __init__(self, name, about, data, timeout=None):
        self.name, self.about, self.data = name, about, data
        self.timeout = timeout  # seconds, where the scenario needs more than --timeout
        self.open = left_open(data)  # what of it lies beyond the dialogue's rules


# The classroom examples' inputs, as examples/NAME.in holds them; the
# checker carries them so that it checks the same wherever it is installed.
EXAMPLES = [
    ("clustering", "one chain of taken slots that every newcomer walks", b"13\na n f { t D\n"),
    ("coprime", "M = 11: three copies of a word all find a slot", b"11\na a a\n"),
    ("fill-up", "M = 4 fills up and the fifth word aborts", b"4\na b c d e\n"),
    ("multiple-of-5", "M = 10: the third copy of a word aborts", b"10\na a a\n"),
    ("one-line", "the size and four words on one line", b"7 abc cat dog bird\n"),
    ("utf8", "UTF-8 letters, whose bytes count as negative",
     "10\ncafé naïve 日本 é\n".encode()),
]
LONG_WORD = bytes(b"abcdefghijklmnopqrstuvwxyz"[i * 7 % 26] for i in range(3000))
FIXED = [
    ("size-and-word", "the size and a word on one line", b"10 cat\n"),
    ("words-on-one-line", "three words on one line", b"10\ncat k dog\n"),
    ("blank-lines", "blank and space-only lines around the size and the words",
     b"\n\n10\n\n  \ncat\n\n\t\nk\n\n"),
    ("size-one", "M = 1: bucket 0, load factor 1", b"1\nzebra\n"),
    ("five-abort", "M = 5: every candidate is the home slot, the run aborts", b"5\na\nk\n"),
    ("self-collision", "M = 10: a word collides with its own first copy", b"10\ncat\ncat\n"),
    ("wrap", "M = 7: a probe that wraps past the last slot", b"7\nabc\ncat\ndog\nbird\n"),
    ("high-bytes", "bytes 0x80 to 0xFF, which count as negative",
     b"10\n\xe9t\xe9\n\x80\xff\nca\xc3\xa7a\n\xfe\n"),
    ("large-fold", "words whose folding sum is 2^31 or more", b"7\nhashtable\nzzzzzzzzz\nmmmmm\n"),
    ("long-word", "a word of 3000 bytes, then a short one", b"13\n" + LONG_WORD + b"\nshort\n"),
    ("full-table", "M = 8 fills up and the ninth word aborts",
     b"8\nant bee cat dog eel fox gnu hen\nyak\n"),
    ("single-precision", "M = 71: a load factor whose sixth digit single precision decides",
     b"71\nw1 w2 w3 w4 w5 w6 w7\n"),
    ("refused-sizes", "sizes 0, -3, abc and 2147483648 are refused, then 10 is taken",
     b"0\n-3\nabc\n2147483648\n10\ncat k\n"),
]


# A table of a million slots, whose listings run to megabytes: it has a time
# limit of its own.
LARGE_LIMIT = 30.0
LARGE = ("large-table", "M = 1000000: a few words in a large table (time limit %g s)"
         % LARGE_LIMIT, b"1000000\nlarge table words\n", LARGE_LIMIT)
RANDOM_DIALOGUES = 3


def random_word(rng):
    alphabet = rng.choice([b"abcdefghijklmnopqrstuvwxyz"] * 4 + [b"ABCXYZabcxyz0123456789"] * 2
                          + [b"az09,.*\x80\xa9\xc3\xff"])
    return bytes(rng.choice(alphabet) for _ in range(rng.choice([1, 1, 2, 3, 4, 5, 8, 9])))


def random_dialogue(rng):
    """A size and a few words, one to three a line, with a blank line now and then."""
    words = [random_word(rng) for _ in range(rng.randint(1, 12))]
    for i in range(1, len(words)):
        if rng.random() < 0.2:
            words[i] = rng.choice(words[:i])
    # A multiple of the step now and then, where a word reaches only some slots.
    size = rng.choice([rng.randint(1, 12), rng.randint(13, 40), PROBE_STEP * rng.randint(1, 4)])
    lines = [b"%d" % size]
    while words:
        count = rng.choice([1, 1, 2, 3])
        lines.append(b" ".join(words[:count]))
        del words[:count]
        if rng.random() < 0.1:
            lines.append(b"")
    return b"\n".join(lines) + b"\n"


def all_scenarios(seed):
    found = [Scenario("example." + name, about, data) for name, about, data in EXAMPLES]
    found += [Scenario(name, about, data) for name, about, data in FIXED]
    found.append(Scenario(*LARGE))
    rng = random.Random(seed)
    for number in range(1, RANDOM_DIALOGUES + 1):
        data = random_dialogue(rng)
        words = len(data.split()) - 1
        found.append(Scenario("random-%d" % number, "a random dialogue (seed %d): M = %d, %d "
                              "word%s" % (seed, size_read(data)[0], words, "s"[:words != 1]),
                              data))
    return found
