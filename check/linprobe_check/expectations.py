# SPDX-License-Identifier: MIT
"""linprobe's own runs, and what a scenario asks of a program, all taken
from them: the output graded, the exit status, when each line of input
goes out, and what a program may write once its input has ended."""
import base64
import contextlib
import gzip
import json
import os
import re
import subprocess
import time

from . import CheckError
from .rules import SPACE, tokens_of


MORE_INPUT = b"x\n"  # a word, to see where linprobe would read beyond a scenario's input
CLOSING = 80  # bytes a program may write at the end of input beyond one more store
AGAIN_BYTES = 1 << 20  # bytes of re-insertions after the end of input checked before a stop


def common_length(a, b):
    """The length of the longest common prefix of a and b."""
    low, high = 0, min(len(a), len(b))
    if a[:high] == b[:high]:
        return high
    while high - low > 1:  # a[:low] == b[:low] and a[:high] != b[:high]
        middle = (low + high) // 2
        if a[:middle] == b[:middle]:
            low = middle
        else:
            high = middle
    return low


def line_starts(data):
    return [0] + [match.end() for match in re.finditer(rb"\n", data)][:-1]


class Reference:
    """linprobe itself, each run remembered by its input."""

    def __init__(self, command):
        self.command = command
        self.runs = {}
        self.seconds = {}  # how long each run took

    def run(self, data):
        if data not in self.runs:
            started = time.monotonic()
            try:
                done = subprocess.run(self.command, input=data, capture_output=True, timeout=60)
            except (OSError, subprocess.SubprocessError) as error:
                raise CheckError("cannot run linprobe (%s): %s" % (self.command[0], error))
            self.seconds[data] = time.monotonic() - started
            self.runs[data] = (done.stdout, done.returncode)
        return self.runs[data]


EXPECTATIONS_FORMAT = "linprobe-check expectations 1"


class SavedReference(Reference):
    """linprobe's runs as --save-expectations wrote them: what the scenarios
    expect, known before any of the hand-in's code runs, and linprobe never
    run again."""

    def __init__(self, path):
        super().__init__(None)
        try:
            with gzip.open(path, "rt", encoding="utf-8") as file:
                saved = json.load(file)
            if saved.get("format") != EXPECTATIONS_FORMAT:
                raise ValueError("not a file of --save-expectations")
            for run in saved["runs"]:
                data = base64.b64decode(run["input"], validate=True)
                self.runs[data] = (base64.b64decode(run["output"], validate=True),
                                   int(run["status"]))
                self.seconds[data] = float(run["seconds"])
        except (OSError, EOFError, ValueError, KeyError, TypeError, AttributeError) as error:
            raise CheckError("cannot read the expectations %s: %s"
                             % (path, getattr(error, "strerror", None) or error))
        self.path = path

    def run(self, data):
        if data not in self.runs:
            raise CheckError("the expectations %s do not hold a scenario run here; they are "
                             "saved again with --save-expectations" % self.path)
        return self.runs[data]


def save_expectations(path, reference, scenarios):
    """Works out what every scenario expects, and writes linprobe's runs to
    path, packed with gzip, which only its owner may read."""
    for scenario in scenarios:
        Expectation(reference, scenario)
    runs = [{"input": base64.b64encode(data).decode(), "output": base64.b64encode(output).decode(),
             "status": status, "seconds": reference.seconds[data]}
            for data, (output, status) in reference.runs.items()]
    try:
        with contextlib.suppress(FileNotFoundError):
            os.remove(path)
        # A large table's listings, run after run, pack to almost nothing.
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as file, \
                gzip.open(file, "wt", compresslevel=1, encoding="utf-8") as packed:
            json.dump({"format": EXPECTATIONS_FORMAT, "runs": runs}, packed)
    except OSError as error:
        raise CheckError("cannot write %s: %s" % (path, error.strerror or error))


class Expectation:
    """What a scenario asks of a program, all taken from linprobe's runs.

    graded: the output compared.  status: the exit status compared, or None
    where the input ends at a prompt (what follows the end is not graded).
    feeds: (offset, line) pairs; each input line goes out once the program
    has written graded[:offset], that is, once its prompt is on screen.
    reads: for each token of the input, the offset in graded at which
    linprobe reads it."""

    def __init__(self, reference, scenario):
        data = scenario.data
        self.scenario = scenario
        self.output, self.full_status = reference.run(data)
        self.seconds = reference.seconds[data]
        beyond, beyond_status = reference.run(data + MORE_INPUT)
        if (beyond, beyond_status) == (self.output, self.full_status):
            self.graded, self.status = self.output, self.full_status  # linprobe ends on its own
        else:
            self.graded, self.status = self.output[:common_length(self.output, beyond)], None

        # A run on the input cut at some point, with nothing after it, shows
        # where linprobe waits for what comes after the cut.
        def waits_at(cut):
            return min(common_length(reference.run(data[:cut])[0], beyond), len(self.graded))

        starts = line_starts(data)
        ends = starts[1:] + [len(data)]
        self.feeds = [(waits_at(start), data[start:end]) for start, end in zip(starts, ends)]
        self.starts = [start for start, _ in tokens_of(data)]
        self.reads = [waits_at(start) for start in self.starts]
        self.tokens = [token for _, token in tokens_of(data)]
        self.words_from = self.first_word(self.reads)
        sizes = self.tokens[:self.words_from]
        self.size = int(re.match(rb"[-+]?\d*", sizes[-1]).group() or b"0") if sizes else 0
        self.after_end = self.one_more_store(reference, data, beyond)
        self.again, self.again_status = self.inserted_again(reference, data)

    def first_word(self, reads):
        """The index of the first token read at a word prompt: every token
        before it was read, or dropped, at the size prompt."""
        if not reads:
            return 0
        prompt = self.graded[self.graded.rfind(b"\n", 0, reads[0]) + 1:reads[0]]
        for index, read in enumerate(reads):
            if not self.graded[:read].endswith(prompt):
                return index
        return len(reads)

    def one_more_store(self, reference, data, beyond):
        """How many bytes a program may write once its input has ended: what
        linprobe writes for the last word given once more, the dialogue read
        literally, up to its next read, and a short closing line."""
        if self.status is not None or self.words_from >= len(self.tokens):
            return CLOSING
        again = data + (b"" if data.endswith(tuple(bytes([c]) for c in SPACE)) else b"\n")
        again += self.tokens[-1] + b"\n"
        once, _ = reference.run(again)
        next_read = common_length(once, reference.run(again + MORE_INPUT)[0])
        return max(0, next_read - len(self.graded)) + CLOSING

    def inserted_again(self, reference, data):
        """What a program writes that, as the dialogue's rules have it, keeps
        its last word once its input has ended and inserts it again cycle
        after cycle: linprobe's output with that word given as many times
        more, and status 1 where the abort comes.  Where the re-insertions
        would run past AGAIN_BYTES (a large table), the output is cut at the
        prompt after the last of them that fits, and the status is None.
        (None, None) where no word was read."""
        if self.status is not None or self.words_from >= len(self.tokens):
            return None, None
        fed = data + (b"" if data.endswith(tuple(bytes([c]) for c in SPACE)) else b"\n")
        word = self.tokens[-1] + b"\n"
        once = reference.run(fed + word)[0]
        # Each cycle that does not abort fills a slot: M + 1 of them reach the abort.
        times = max(1, min(self.size + 1, AGAIN_BYTES // max(1, len(once) - len(self.graded))))
        output, status = reference.run(fed + word * times)
        more, more_status = reference.run(fed + word * times + MORE_INPUT)
        if (more, more_status) == (output, status):
            return output, status
        return output[:common_length(output, more)], None
