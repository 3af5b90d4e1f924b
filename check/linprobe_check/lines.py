# SPDX-License-Identifier: MIT
"""Reading linprobe's lines, and quoting them in a report."""
import struct

from .rules import PROBE_STEP, fold


EXCERPT = 200  # bytes of a long input line or output line that a report shows


def split_lines(data):
    """data's lines, each with its line end; a last line without one as it is."""
    parts = data.split(b"\n")
    return [part + b"\n" for part in parts[:-1]] + ([parts[-1]] if parts[-1] else [])


def body(line):
    return line[:-1] if line.endswith(b"\n") else line


def last_field(line):
    """A line cut after its last space: the text, and the value that follows."""
    head, space, tail = body(line).rpartition(b" ")
    return head + space, tail


def listing_fields(line, size):
    """The slots of a listing line, or None for a line that is none."""
    if not line.endswith(b", \n"):
        return None
    fields = line[:-1].split(b", ")
    return fields[:-1] if len(fields) == size + 1 and fields[-1] == b"" else None


def signed_remainder(total, size):
    """What % gives on the sum taken as a signed 32-bit number."""
    value = total - (1 << 32) if total >= 1 << 31 else total
    return -(-value % size) if value < 0 else value % size


def single(value):
    return struct.unpack("f", struct.pack("f", value))[0]


class Place:
    """Where in linprobe's output a line stands: which word is being stored,
    its home slot, and the table as the last listing before it showed it.
    after: the program's own lines after the one that differs, without
    their line ends; later_words: the words of the input after this one."""

    def __init__(self, expectation, index, after=()):
        self.lines = split_lines(expectation.graded)
        self.index = index
        self.after = [body(line) for line in after]
        self.later_words = self.later_lines = []
        self.size = size = expectation.size
        end = sum(len(line) for line in self.lines[:index + 1])
        words = [j for j, read in enumerate(expectation.reads)
                 if j >= expectation.words_from and read < end]
        self.word = self.home = None
        self.first = self.index
        self.table = [b""] * size
        self.line_of_word = self.rest_of_line = None
        if words:
            read = expectation.reads[words[-1]]
            self.word = expectation.tokens[words[-1]]
            self.later_words = expectation.tokens[words[-1] + 1:]
            data, start = expectation.scenario.data, expectation.starts[words[-1]]
            line_start = data.rfind(b"\n", 0, start) + 1
            line_end = data.find(b"\n", start) % (len(data) + 1)
            self.line_of_word = data[line_start:line_end].rstrip(b"\r")
            self.rest_of_line = data[start:line_end].rstrip(b"\r")
            self.later_lines = data[line_end + 1:].split(b"\n")
            self.home = fold(self.word) % size
            self.first = len(split_lines(expectation.graded[:read])) - 1
            for line in reversed(self.lines[:self.first]):
                fields = listing_fields(line, size)
                if fields is not None:
                    self.table = fields
                    break

    def line(self, index):
        return self.lines[index] if 0 <= index < len(self.lines) else b""

    def candidate(self, index):
        """k and the candidate of a k-th candidate line, or None."""
        head, tail = last_field(self.line(index))
        if self.home is None or index <= self.first or not tail.isdigit():
            return None

        def same_kind(other):
            other_head, other_tail = last_field(self.line(other))
            return other_head == head and other_tail.isdigit()

        k = 1
        while index - k > self.first and same_kind(index - k):
            k += 1
        return (k, int(tail)) if int(tail) == (self.home + PROBE_STEP * k) % self.size else None


def visible(line):
    """A line in quotes, its invisible bytes and bytes that are not UTF-8 as escapes."""
    escapes = {"\\": "\\\\", '"': '\\"', "\n": "\\n", "\r": "\\r", "\t": "\\t"}

    def shown(char):
        if "\udc80" <= char <= "\udcff":  # a byte that surrogateescape kept
            return "\\x%02x" % (ord(char) - 0xDC00)
        return escapes.get(char, char if char.isprintable() else "\\x%02x" % ord(char))

    return '"' + "".join(shown(char) for char in line.decode("utf-8", "surrogateescape")) + '"'


def excerpt(line, start, longest=None):
    """EXCERPT bytes of line from start, where line, or the longest of the
    lines shown beside it, is longer than that."""
    if max(len(line), longest or 0) <= EXCERPT:
        return line, ""
    return line[start:start + EXCERPT], " (%d bytes, shown from byte %d)" % (len(line), start + 1)


def shown(line, start, longest, absent):
    """A line as a report shows it, from byte start where it is long."""
    if line is None:
        return absent
    piece, more = excerpt(line, start, longest)
    return visible(piece) + more
