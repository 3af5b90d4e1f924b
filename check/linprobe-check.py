#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""linprobe-check: runs a learner's own version of linprobe on a set of
scenarios and compares its standard output and exit status byte for byte
with linprobe's on the same input.  For the first failure it shows the
input, the first differing line and, where the difference is a known
mistake, a hint that names it.

usage: linprobe-check [OPTIONS] PROGRAM [ARGS...]
       linprobe-check [OPTIONS] --build HAND-IN
       linprobe-check [OPTIONS] --class DIR
"""
import argparse
import base64
import contextlib
import csv
import gzip
import io
import json
import os
import queue
import random
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback

PASSED, FAILED, USAGE = 0, 1, 2
SPACE = b" \t\n\v\f\r"
MORE_INPUT = b"x\n"  # a word, to see where linprobe would read beyond a scenario's input
PROBE_STEP = 5
PROBE_LIMIT = 1000
EXCERPT = 200  # bytes of a long input line or output line that a report shows
CLOSING = 80  # bytes a program may write at the end of input beyond one more store
AGAIN_BYTES = 1 << 20  # bytes of re-insertions after the end of input checked before a stop
TIMEOUTS_IN_A_ROW = 3  # after these, the remaining scenarios are not run
IDLE = 0.05  # share of a processor that a program waiting for input may still use


class CheckError(Exception):
    """A problem of the check itself, not of the program checked: status 2."""


# ---------------------------------------------------------------- scenarios

LARGEST_SIZE = (1 << 31) - 1


def size_read(data):
    """The size as the dialogue reads it: after whitespace, a sign and digits,
    up to the first byte that cannot continue the number, which stays for
    the words.  The size, or None where there are no digits, and the rest."""
    match = re.match(rb"[ \t\n\v\f\r]*([-+]?[0-9]+)", data)
    return (int(match.group(1)), data[match.end():]) if match else (None, data)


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


# ---------------------------------------------------------------- linprobe's own runs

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


def tokens_of(data):
    """The tokens of data as the dialogue reads them, each with where it
    begins: whitespace-separated words, where a first word such as 10abc
    is the size 10 and the word abc."""
    found = [(match.start(), match.group()) for match in re.finditer(rb"[^ \t\n\v\f\r]+", data)]
    size = re.match(rb"[-+]?[0-9]+", found[0][1]) if found else None
    if size and size.end() < len(found[0][1]):
        start, word = found[0]
        found[:1] = [(start, word[:size.end()]), (start + size.end(), word[size.end():])]
    return found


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


# ---------------------------------------------------------------- the program's processes
#
# Each run of the program checked has a process group of its own (a job
# object on Windows), so that everything it starts, a shell wrapper's child
# or a forked grandchild, ends with it.  Everything that differs between
# systems is in this section.

# Variables that change how a program buffers or encodes its standard
# streams: with them the verdict would depend on the grader's machine.
UNSETTLING = ("PYTHONUNBUFFERED", "PYTHONIOENCODING", "PYTHONUTF8", "PYTHONLEGACYWINDOWSSTDIO",
              "_STDBUF_I", "_STDBUF_O", "_STDBUF_E",
              "JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS")


def program_environment():
    """The checker's environment without what changes a program's buffering."""
    env = {name: value for name, value in os.environ.items() if name not in UNSETTLING}
    if "LD_PRELOAD" in env:  # stdbuf(1) preloads its library to change the buffering
        kept = [part for part in re.split(r"[ :]", env["LD_PRELOAD"])
                if part and "libstdbuf" not in part]
        if kept:
            env["LD_PRELOAD"] = ":".join(kept)
        else:
            del env["LD_PRELOAD"]
    return env


if os.name == "nt":
    import ctypes
    from ctypes import wintypes

    class _IoCounters(ctypes.Structure):
        _fields_ = [(name, ctypes.c_ulonglong) for name in (
            "ReadOperationCount", "WriteOperationCount", "OtherOperationCount",
            "ReadTransferCount", "WriteTransferCount", "OtherTransferCount")]

    class _BasicLimits(ctypes.Structure):
        _fields_ = [("PerProcessUserTimeLimit", ctypes.c_int64),
                    ("PerJobUserTimeLimit", ctypes.c_int64),
                    ("LimitFlags", wintypes.DWORD),
                    ("MinimumWorkingSetSize", ctypes.c_size_t),
                    ("MaximumWorkingSetSize", ctypes.c_size_t),
                    ("ActiveProcessLimit", wintypes.DWORD),
                    ("Affinity", ctypes.c_size_t),
                    ("PriorityClass", wintypes.DWORD),
                    ("SchedulingClass", wintypes.DWORD)]

    class _ExtendedLimits(ctypes.Structure):
        _fields_ = [("BasicLimitInformation", _BasicLimits),
                    ("IoInfo", _IoCounters),
                    ("ProcessMemoryLimit", ctypes.c_size_t),
                    ("JobMemoryLimit", ctypes.c_size_t),
                    ("PeakProcessMemoryUsed", ctypes.c_size_t),
                    ("PeakJobMemoryUsed", ctypes.c_size_t)]

    class _Accounting(ctypes.Structure):
        _fields_ = [("TotalUserTime", ctypes.c_int64), ("TotalKernelTime", ctypes.c_int64),
                    ("ThisPeriodTotalUserTime", ctypes.c_int64),
                    ("ThisPeriodTotalKernelTime", ctypes.c_int64),
                    ("TotalPageFaultCount", wintypes.DWORD), ("TotalProcesses", wintypes.DWORD),
                    ("ActiveProcesses", wintypes.DWORD),
                    ("TotalTerminatedProcesses", wintypes.DWORD)]

    _kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
    _kernel32.CreateJobObjectW.restype = wintypes.HANDLE
    _kernel32.CreateJobObjectW.argtypes = [ctypes.c_void_p, wintypes.LPCWSTR]
    _kernel32.SetInformationJobObject.argtypes = [wintypes.HANDLE, ctypes.c_int,
                                                  ctypes.c_void_p, wintypes.DWORD]
    _kernel32.QueryInformationJobObject.argtypes = [wintypes.HANDLE, ctypes.c_int,
                                                    ctypes.c_void_p, wintypes.DWORD,
                                                    ctypes.c_void_p]
    _kernel32.AssignProcessToJobObject.argtypes = [wintypes.HANDLE, wintypes.HANDLE]
    _kernel32.TerminateJobObject.argtypes = [wintypes.HANDLE, wintypes.UINT]
    _kernel32.CloseHandle.argtypes = [wintypes.HANDLE]
    _ntdll = ctypes.WinDLL("ntdll")
    _ntdll.NtResumeProcess.argtypes = [wintypes.HANDLE]
    _JOB_EXTENDED_LIMITS, _JOB_ACCOUNTING = 9, 1
    _KILL_ON_JOB_CLOSE = 0x2000
    _CREATE_SUSPENDED, _CREATE_NEW_PROCESS_GROUP = 0x4, 0x200

    class Group:
        """A job object that holds the program and all it starts; closing
        the job's last handle ends them all, the checker's end included."""

        def __init__(self, command, **pipes):
            self.job = _kernel32.CreateJobObjectW(None, None)
            if not self.job:
                raise OSError(ctypes.get_last_error(), "cannot create a job object")
            limits = _ExtendedLimits()
            limits.BasicLimitInformation.LimitFlags = _KILL_ON_JOB_CLOSE
            _kernel32.SetInformationJobObject(self.job, _JOB_EXTENDED_LIMITS,
                                              ctypes.byref(limits), ctypes.sizeof(limits))
            # Started suspended and let go once in the job, so that nothing
            # it starts can escape before.
            try:
                self.process = subprocess.Popen(
                    command, env=program_environment(), bufsize=0,
                    creationflags=_CREATE_SUSPENDED | _CREATE_NEW_PROCESS_GROUP, **pipes)
            except OSError:
                _kernel32.CloseHandle(self.job)
                raise
            handle = wintypes.HANDLE(int(self.process._handle))
            if not _kernel32.AssignProcessToJobObject(self.job, handle):
                error = ctypes.get_last_error()
                self.process.kill()
                self.end()
                raise OSError(error, "cannot place the program in a job object")
            _ntdll.NtResumeProcess(handle)

        def wait_for_exit(self):
            return self.process.wait()

        def end(self):
            if self.job:
                _kernel32.TerminateJobObject(self.job, 1)
                _kernel32.CloseHandle(self.job)
                self.job = None

        def cpu_seconds(self):
            counts = _Accounting()
            if not _kernel32.QueryInformationJobObject(self.job, _JOB_ACCOUNTING,
                                                       ctypes.byref(counts),
                                                       ctypes.sizeof(counts), None):
                return None
            return (counts.TotalUserTime + counts.TotalKernelTime) / 1e7

        def waits_for_input(self):
            return None  # Windows does not show what a process waits for

        def running(self):
            return []

    CONFINED = []

    def adopt_orphans():
        pass  # the job object holds every descendant already

    class Confinement:
        def __init__(self, name):
            raise CheckError("--user %s: a hand-in runs as another user on Linux only" % name)
else:
    import ctypes
    import pwd
    TICKS = os.sysconf("SC_CLK_TCK") if hasattr(os, "sysconf") else 100
    _PR_SET_CHILD_SUBREAPER = 36
    SUBREAPER = []  # [True] once the checker adopts its orphaned descendants

    def adopt_orphans():
        """Linux: every descendant whose parent ends, a grandchild that left
        its session with setsid() among them, becomes the checker's child,
        so that end_descendants() can end it.  Elsewhere nothing changes."""
        if not sys.platform.startswith("linux") or SUBREAPER:
            return
        try:
            libc = ctypes.CDLL(None, use_errno=True)
            if libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0:
                SUBREAPER.append(True)
        except (OSError, AttributeError):
            pass

    _STATUS_FIELDS = re.compile(rb"^(State|PPid|Uid):[ \t]*(.*)$", re.M)

    def processes():
        """(pid, parent's pid, state, user ids) of every process, from /proc."""
        found = []
        try:
            names = os.listdir("/proc")
        except OSError:
            return found
        for name in names:
            if not name.isdigit():
                continue
            try:
                with open("/proc/%s/status" % name, "rb") as file:
                    fields = dict(_STATUS_FIELDS.findall(file.read()))
                found.append((int(name), int(fields[b"PPid"]), fields[b"State"][:1].decode(),
                              {int(uid) for uid in fields[b"Uid"].split()}))
            except (OSError, KeyError, ValueError):
                continue  # it ended while it was read
        return found

    def end_children(table):
        """Ends and reaps the checker's children in table, a processes() list;
        whether there were any."""
        me = os.getpid()
        children = [pid for pid, parent, _, _ in table if parent == me]
        for pid in children:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        for pid in children:
            with contextlib.suppress(ChildProcessError):
                os.waitpid(pid, 0)
        return bool(children)

    def end_descendants():
        """Ends and reaps the checker's children, until none is left.  Called
        once the program or build step run has been reaped, when every child
        left is a descendant that outlived its parent and was adopted."""
        while SUBREAPER and end_children(processes()):
            pass

    class Confinement:
        """The unprivileged user that a hand-in is built and run as (--user):
        a clean environment whose HOME is the build folder, and, after every
        run, every process of the user ended: a process of its own session
        escapes its process group, not its user."""

        def __init__(self, name):
            try:
                entry = pwd.getpwnam(name)
            except KeyError:
                raise CheckError("no such user: %s" % name) from None
            if entry.pw_uid == 0:
                raise CheckError("--user %s: the hand-in's user is not root" % name)
            if os.geteuid() != 0:
                raise CheckError("--user runs the hand-in as another user: the checker "
                                 "runs as root for that")
            self.name, self.uid, self.gid = name, entry.pw_uid, entry.pw_gid
            self.home = None  # the build folder, once it is made

        def options(self):
            """What subprocess.Popen takes to start a process as the user."""
            return dict(user=self.uid, group=self.gid, extra_groups=[], umask=0o077,
                        cwd=self.home)

        def environment(self):
            kept = {name: os.environ[name] for name in ("PATH", "LANG", "LC_ALL", "LC_CTYPE")
                    if name in os.environ}
            return dict(kept, HOME=self.home, TMPDIR=self.home, USER=self.name,
                        LOGNAME=self.name)

        def hand_over(self, tree):
            """Gives tree, made by the checker, to the user; links are not followed."""
            os.chown(tree, self.uid, self.gid, follow_symlinks=False)
            for top, folders, files in os.walk(tree):
                for name in folders + files:
                    os.chown(os.path.join(top, name), self.uid, self.gid,
                             follow_symlinks=False)

        def can_run(self, command):
            try:
                return subprocess.run(command, env=self.environment(), stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      timeout=60, **self.options()).returncode == 0
            except (OSError, subprocess.SubprocessError):
                return False
            finally:
                end_all_started()

        def running(self, table):
            return [pid for pid, _, state, uids in table if self.uid in uids and state != "Z"]

        def end_all(self, within=10):
            """Ends every process of the user; the ids of those that are left
            after within seconds, which is none unless the system is amiss.
            The shell's kill -1, run as the user, reaches them all at once,
            forks in flight included; a kill of each one found stands in
            where that shell cannot start.  Those that were adopted are
            reaped."""
            deadline = time.monotonic() + within
            while True:
                with contextlib.suppress(OSError, subprocess.SubprocessError):
                    subprocess.run(["/bin/sh", "-c", "kill -9 -1"], env={},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=within,
                                   **dict(self.options(), cwd="/"))
                table = processes()
                left = self.running(table)
                for pid in left:
                    with contextlib.suppress(OSError):
                        os.kill(pid, signal.SIGKILL)
                adopted = SUBREAPER and end_children(table)
                if not (left or adopted) or time.monotonic() > deadline:
                    return left
                time.sleep(0.02)

    CONFINED = []  # the Confinement of --user, where one is given

    class Group:
        """The program in a session and process group of its own."""

        def __init__(self, command, **pipes):
            confined = dict(env=CONFINED[0].environment(), **CONFINED[0].options()) \
                if CONFINED else dict(env=program_environment())
            self.process = subprocess.Popen(command, bufsize=0, start_new_session=True,
                                            **confined, **pipes)
            self.pipe = os.fstat(self.process.stdin.fileno()).st_ino
            self.ended = False

        def wait_for_exit(self):
            """Waits until the program exits, and leaves it unreaped, so that
            its process group cannot be taken by another process before
            end() has ended the group."""
            while True:
                try:
                    os.waitid(os.P_PID, self.process.pid, os.WEXITED | os.WNOWAIT)
                    return
                except InterruptedError:
                    continue
                except ChildProcessError:
                    return

        def end(self):
            if self.ended:
                return
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            self.process.wait()
            self.ended = True
            end_all_started()

        def members(self):
            """The /proc folders of the processes in the group (Linux)."""
            found = []
            try:
                names = os.listdir("/proc")
            except OSError:
                return None
            for name in names:
                if name.isdigit():
                    fields = read_stat("/proc/%s/stat" % name)
                    if fields and fields[2] == str(self.process.pid):
                        found.append(("/proc/" + name, fields))
            return found

        def running(self):
            """The ids of the group's processes that have not exited."""
            return [int(folder[6:]) for folder, fields in (self.members() or [])
                    if fields[0] != "Z"]

        def cpu_seconds(self):
            members = self.members()
            if not members:
                return None
            return sum(int(fields[11]) + int(fields[12]) for _, fields in members) / TICKS

        def waits_for_input(self):
            """Whether a thread of the group sleeps in a read of the pipe that
            feeds the program its input; None where /proc does not say."""
            members = self.members()
            if not members:
                return None
            for folder, _ in members:
                try:
                    if os.readlink(folder + "/fd/0") != "pipe:[%d]" % self.pipe:
                        continue
                    tasks = os.listdir(folder + "/task")
                except OSError:
                    continue
                for task in tasks:
                    place = "%s/task/%s/" % (folder, task)
                    fields = read_stat(place + "stat")
                    try:
                        with open(place + "wchan") as file:
                            waits_in = file.read().strip()
                    except OSError:
                        continue
                    if fields and fields[0] == "S" and "pipe" in waits_in:
                        return True
            return False


def end_all_started():
    """Ends what a program or a build step left running outside its process
    group: every process of the hand-in's user under --user, the checker's
    adopted descendants otherwise.  CheckError where some are left."""
    if os.name == "nt":
        return  # a job object ends them all
    if CONFINED:
        left = CONFINED[0].end_all()
        if left:
            raise CheckError("the processes %s of user %s are left running, and cannot be ended"
                             % (", ".join(map(str, left)), CONFINED[0].name))
    else:
        end_descendants()


def read_stat(path):
    """The fields of a /proc stat file after the command name, or None."""
    try:
        with open(path, "rb") as file:
            text = file.read()
    except OSError:
        return None
    return text[text.rfind(b")") + 1:].decode().split()


# ---------------------------------------------------------------- running the program checked

class Outcome:
    def __init__(self):
        self.output = bytearray()
        self.errors = b""
        self.status = None       # exit status; negative for a signal on POSIX
        self.unprompted = None   # graded[:offset] was due while the program waited for input
        self.reads_ahead = False  # ... and it had not written that prompt yet; None: cannot tell
        self.silent = None       # graded[:offset] was due when the time ran out
        self.timed_out = False
        self.endless = False     # it wrote more than the checker reads
        self.beyond = False      # it went on once its input had ended
        self.again = False       # ... inserting its last word again as linprobe narrates it
        self.ended_input = False  # the graded output was all in when it was stopped
        self.seconds = 0.0


class Child:
    """PROGRAM under the checker, fed and read through pipes by threads, so
    that waiting with a time limit works alike on every system.  Events
    come in one queue: ("out", bytes), ("out", b"") at the end of output,
    ("full", None) when the output passed cap, ("exit", None)."""

    def __init__(self, command, cap):
        self.group = Group(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        self.process = self.group.process
        self.cap = cap
        self.events = queue.Queue()
        self.lines = queue.Queue()
        self.errors = bytearray()
        try:
            for target in (self.read_output, self.read_errors, self.write_input, self.watch):
                threading.Thread(target=target, daemon=True).start()
        except BaseException:
            self.group.end()
            raise

    def read_output(self):
        taken = 0
        while True:
            chunk = self.process.stdout.read(65536)
            if not chunk:
                self.events.put(("out", b""))
                return
            self.events.put(("out", chunk[:self.cap - taken]))
            taken += len(chunk)
            if taken >= self.cap:
                self.events.put(("full", None))
                return

    def read_errors(self):
        while True:
            chunk = self.process.stderr.read(65536)
            if not chunk:
                return
            self.errors += chunk[:max(0, 4096 - len(self.errors))]

    def write_input(self):
        try:
            while True:
                line = self.lines.get()
                if line is None:
                    break
                self.process.stdin.write(line)
                self.process.stdin.flush()
        except OSError:
            pass  # the program has gone, or closed its input: its output tells the rest
        try:
            self.process.stdin.close()
        except OSError:
            pass

    def watch(self):
        self.group.wait_for_exit()
        self.events.put(("exit", None))

    def stop(self):
        """Ends the program and all it started; the exit status, or None."""
        self.group.end()
        try:
            return self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            return None


def follow(command, expectation, timeout, grace):
    """Runs command on the scenario, each line sent only once its prompt is
    in, then waits for the program to end by itself."""
    graded = expectation.graded
    allowed = len(graded) + (expectation.after_end if expectation.status is None else 0)
    again = expectation.again
    outcome = Outcome()
    started = time.monotonic()
    child = Child(command, cap=max(allowed, len(expectation.output), len(again or b""))
                  + (1 << 20))
    deadline = started + timeout
    output_ended = exited = stopped = False
    agreed = 0  # outcome.output[:agreed] is graded[:agreed]
    agreed_again = 0  # outcome.output[:agreed_again] is again[:agreed_again]
    settle = min(0.1, grace / 4)  # the silence after which the processor time is read

    def diverged():
        nonlocal agreed
        out = outcome.output
        if expectation.status is not None and len(out) > len(graded):
            return True
        shared = min(len(out), len(graded))
        if out[agreed:shared] != graded[agreed:shared]:
            return True
        agreed = shared  # output comes in small pieces: each is compared once
        return False

    def inserts_again():
        """Whether the output so far is linprobe's with the last word inserted
        again after the end of input, as far as that goes where the abort
        ends it, and as far as the output goes where the bound cuts it."""
        nonlocal agreed_again
        if again is None:
            return False
        out = outcome.output
        shared = min(len(out), len(again))
        if out[agreed_again:shared] != again[agreed_again:shared]:
            return False
        agreed_again = shared
        return len(out) <= len(again) or expectation.again_status is None

    def receive(wait):
        """One event, False when none came in wait seconds."""
        nonlocal output_ended, exited
        try:
            kind, chunk = child.events.get(timeout=max(0.0, wait))
        except queue.Empty:
            return False
        if kind == "exit":
            exited = exited or not stopped
            child.group.end()  # the program is gone: so is all it started
        elif kind == "full":
            outcome.endless = True
        elif not chunk:
            output_ended = True
        else:
            outcome.output += chunk
        return True

    def waited(cpu):
        """Whether the program has, since cpu = (when, processor seconds) was
        taken, been waiting for input."""
        since, before = cpu
        if before is None or child.group.waits_for_input() is not True:
            return False
        used = child.group.cpu_seconds()
        return used is not None and used - before <= IDLE * (time.monotonic() - since)

    def wait_for(offset, prompt=True):
        """True once the program has written graded[:offset].  Its processor
        time is read once it has been silent for a moment, not after every
        piece of output: reading it looks at every process of the system."""
        silent_since, cpu = time.monotonic(), None
        while len(outcome.output) < offset:
            if exited or output_ended or outcome.endless or diverged():
                return False
            now = time.monotonic()
            if now >= deadline:
                outcome.timed_out = True
                outcome.silent = offset if prompt else None
                return False
            if now - silent_since >= grace:
                # What it wrote just before its read may still be on its way.
                if prompt and cpu is not None and waited(cpu) and not receive(settle):
                    outcome.unprompted = offset
                    return False
                silent_since, cpu = now, None  # working: it has its time
            wait = min(deadline, silent_since + grace) - now
            if receive(wait if cpu is not None else min(wait, settle)):
                silent_since, cpu = time.monotonic(), None
            elif cpu is None:
                cpu = (time.monotonic(), child.group.cpu_seconds())
        return not diverged()

    def asks(offset):
        """Whether linprobe reads input at offset; after its abort it reads none."""
        return expectation.status is None or offset < len(graded)

    try:
        fed = 0
        for offset, line in expectation.feeds:
            if not wait_for(offset, prompt=asks(offset)):
                break
            child.lines.put(line)
            fed += 1
        # The last prompt, before input ends, is on screen too.
        if fed == len(expectation.feeds):
            wait_for(len(graded), prompt=asks(len(graded)))
        if outcome.unprompted is not None:
            # One more line tells a prompt left in the program's buffer from
            # one that it has not written yet, as it reads ahead (peeks past
            # the line's end, say, or reads all its input first).
            had_prompted, shown = fed > 0, len(outcome.output)
            if fed < len(expectation.feeds):
                child.lines.put(expectation.feeds[fed][1])
                fed += 1
            until = min(deadline, time.monotonic() + grace)
            while len(outcome.output) == shown and not (exited or output_ended):
                if not receive(until - time.monotonic()):
                    break
            while len(outcome.output) > shown and receive(min(settle, until - time.monotonic())):
                pass
            out = bytes(outcome.output)
            if len(out) > shown and graded.startswith(out) and not out.endswith(b"\n"):
                # A prompt that waits for its answer: the read flushed it.
                outcome.reads_ahead = True
            elif had_prompted and len(out) == shown:
                # It flushed a prompt before, and this line brought nothing.
                outcome.reads_ahead = True
            elif had_prompted and len(out) > shown and not exited:
                # The line's answer brought the prompt: it was in the buffer.
                outcome.reads_ahead = False
            else:
                outcome.reads_ahead = None  # either: the program's end shows all at once
        for _, line in expectation.feeds[fed:]:
            child.lines.put(line)
        child.lines.put(None)
        # Once its input has ended, a program ends by itself, and writes no
        # more than one more store on the way.
        while not (exited or outcome.endless):
            if inserts_again():
                # Where the re-insertions reach no abort within the bound,
                # the program is stopped once it has written them all.
                if expectation.again_status is None and len(outcome.output) >= len(again):
                    outcome.again = True
                    break
            elif len(outcome.output) > allowed and not diverged():
                outcome.beyond = True
                break
            now = time.monotonic()
            if now >= deadline:
                outcome.timed_out = True
                break
            receive(deadline - now)
        outcome.seconds = time.monotonic() - started
        # The output written before the exit is in the pipe: read it to its end.
        stopped = True
        child.group.end()
        drain = time.monotonic() + 5
        while not output_ended and not outcome.endless and time.monotonic() < drain:
            receive(drain - time.monotonic())
        if exited and bytes(outcome.output) == again:
            outcome.again = True
        elif len(outcome.output) > allowed and not diverged() and expectation.status is None \
                and not outcome.again:
            outcome.beyond = True
        outcome.ended_input = expectation.status is None and not diverged() \
            and len(outcome.output) >= len(graded)
    finally:
        status = child.stop()
    if exited and not (outcome.beyond or outcome.endless):
        outcome.status = status
    outcome.errors = bytes(child.errors)
    return outcome


# ---------------------------------------------------------------- reading linprobe's lines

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


def fold(word, signed_bytes=True, big_endian=False):
    total = 0
    for i, byte in enumerate(word):
        value = byte - 256 if signed_bytes and byte >= 128 else byte
        shift = 8 * (3 - i % 4 if big_endian else i % 4)
        total = (total + ((value & 0xFFFFFFFF) << shift)) & 0xFFFFFFFF
    return total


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


def ordinal(number):
    ends = {1: "st", 2: "nd", 3: "rd"}
    return "%d%s" % (number, "th" if 10 <= number % 100 <= 20 else ends.get(number % 10, "th"))


STEP_RULE = "the k-th candidate is (home + %dk) mod M" % PROBE_STEP
LAST_CANDIDATE = ordinal(PROBE_LIMIT - 1)
HINTS = []


def hint_rule(rule):
    """Marks a function as a hint: given a Place and the line got (without
    its line end), the sentence naming the mistake that prints exactly that
    line there, or None.  Hints are tried in the order they are written."""
    HINTS.append(rule)
    return rule


def word_as_characters(word):
    """The character codes a program that decodes the word hashes: Python's
    ord() on str, Java's chars (UTF-16 units) from its default Scanner; each
    also with the codes 128 to 255, or every code from 128 up, less 256, as
    the byte rule of the folding hash, applied to characters, gives them."""
    readings = []
    for errors in ("replace", "surrogateescape"):
        text = word.decode("utf-8", errors)
        readings.append([ord(char) for char in text])
        units = text.encode("utf-16-le", "surrogatepass")
        readings.append([units[i] | units[i + 1] << 8 for i in range(0, len(units), 2)])
    return readings + [[code - 256 if 128 <= code < limit else code for code in codes]
                       for limit in (256, float("inf")) for codes in readings]


def fold_codes(codes):
    """The folding sum of character codes taken as they are."""
    total = 0
    for i, code in enumerate(codes):
        total = (total + (code << (8 * (i % 4)))) & 0xFFFFFFFF
    return total


def only(sentences):
    """The one sentence that every explanation found gives, or None where
    there are none or several: a hint names a mistake only where no other
    mistake prints the same."""
    found = set(sentences)
    return found.pop() if len(found) == 1 else None


def numbers_after(place, head):
    """The numbers at the end of the program's later lines that begin with head."""
    found = []
    for line in place.after:
        tail = line[len(head):]
        if line.startswith(head) and re.fullmatch(rb"-?[0-9]+", tail):
            found.append(int(tail))
    return found


def signed_sum(word):
    total = fold(word)
    return total - (1 << 32) if total >= 1 << 31 else total


def plain_sum(word):
    return sum(byte - 256 if byte >= 128 else byte for byte in word) & 0xFFFFFFFF


def whole_lines(place, head, shown):
    """Whether the program's buckets are those of whole input lines: this
    one, from its start or from the word, and each later line that holds a
    word."""
    size = place.size
    if not any(shown == b"%d" % (fold(whole) % size)
               for whole in (place.line_of_word, place.rest_of_line)):
        return False
    lines = [line.lstrip(SPACE) for line in place.later_lines if line.strip(SPACE)]
    numbers = numbers_after(place, head)
    if len(numbers) > len(lines) + 1:  # one more: the last line stored again at the end
        return False
    return all(number in (fold(line) % size, fold(line.rstrip(SPACE)) % size)
               for line, number in zip(lines, numbers))


@hint_rule
def hash_hint(place, got):
    if place.word is None or place.index != place.first:
        return None
    head, tail = last_field(place.line(place.index))
    if tail != b"%d" % place.home or not got.startswith(head):
        return None
    shown = got[len(head):]
    size, word = place.size, place.word
    signed = signed_sum(word)
    of_abs = abs(signed) % size
    # (the sentence, the bucket that its mistake gives a word); the program's
    # later buckets rule out a mistake that would have given others.
    mistakes = [
        ("Your hash reads bytes 0x80 to 0xFF as 128 to 255; the folding hash counts "
         "each byte as a signed number, so these are -128 to -1.",
         lambda w: fold(w, signed_bytes=False) % size),
        ("Your hash adds the bytes as they are; the folding hash shifts byte i left by "
         "8 * (i mod 4) bits, so that the word is added in groups of four bytes.",
         lambda w: plain_sum(w) % size),
        ("Your slots are numbered from 1; they are numbered from 0 to M - 1, the "
         "remainder itself.", lambda w: fold(w) % size + 1),
        ("Your hash puts the first byte of each group highest; the folding hash shifts byte i "
         "left by 8 * (i mod 4) bits, so the first byte of each group of four is the lowest.",
         lambda w: fold(w, big_endian=True) % size),
    ]
    if signed < 0:
        # A remainder of 0 is that of the signed sum and of its abs() alike.
        as_signed = ("Your bucket comes from the folding sum read as a signed number (%s); the "
                     "sum is an unsigned 32-bit number: take the remainder of the sum as it is.")
        negative = ("Your bucket is negative: the folding sum is an unsigned 32-bit number, so "
                    "take its remainder modulo M in unsigned arithmetic.")
        zero = as_signed % "the remainder of a negative sum is 0 here, as is that of its abs()"
        mistakes += [
            (negative if signed_remainder(fold(word), size) else zero,
             lambda w: signed_remainder(fold(w), size)),
            (as_signed % "the remainder of its abs()" if of_abs else zero,
             lambda w: abs(signed_sum(w)) % size),
        ]
    for reading in range(len(word_as_characters(word))):
        mistakes.append(("Your hash adds characters; the folding hash adds the word's bytes, so "
                         "read the input as bytes (in Python sys.stdin.buffer, in Java an "
                         "InputStream), not as decoded text.",
                         lambda w, reading=reading:
                         fold_codes(word_as_characters(w)[reading]) % size))
    later = list(zip(place.later_words, numbers_after(place, head)))
    found = [sentence for sentence, bucket in mistakes
             if shown == b"%d" % bucket(word) and all(bucket(w) == n for w, n in later)]
    if place.line_of_word != word and whole_lines(place, head, shown):
        found.append("Your program hashes the whole input line as one word; a word ends at "
                     "the next space, tab or line end, and a line may hold several words.")
    return only(found)


def probe_rules():
    """Ways of computing candidates wrongly: (next candidate from the home
    slot, k and the last candidate; the hint; the step, for a step other
    than PROBE_STEP)."""
    step_from_last = ("Your candidates step from the last candidate; %s, always counted "
                      "from the home slot." % STEP_RULE)
    rules = [
        (lambda home, k, last, size: (last + PROBE_STEP * k) % size, step_from_last, None),
        (lambda home, k, last, size: (home + PROBE_STEP * k * k) % size,
         "Your candidates grow as %dk\u00b2, which is quadratic probing; %s."
         % (PROBE_STEP, STEP_RULE), None),
        (lambda home, k, last, size: (home + k * k) % size,
         "Your candidates grow as k\u00b2, which is quadratic probing; %s." % STEP_RULE, None),
        (lambda home, k, last, size: (home + PROBE_STEP * (k - 1)) % size,
         "Your first candidate is the home slot itself; the first candidate is home + %d, "
         "as %s." % (PROBE_STEP, STEP_RULE), None),
        (lambda home, k, last, size: home + PROBE_STEP * k - (size if home + PROBE_STEP * k >= size
                                                               else 0),
         "Your candidates wrap by one subtraction of M, which falls short once home + %dk "
         "is 2M or more; take the remainder modulo M." % PROBE_STEP, None),
    ]
    for step in range(1, 11):
        if step != PROBE_STEP:
            rules.append((lambda home, k, last, size, step=step: (home + step * k) % size,
                          None, step))
    return rules


def candidates_under(rule, place):
    """The candidates that rule gives, word after word, from the word of
    place on: each word's until a free one or the abort, as the later
    words, stored by that rule, fill the table."""
    table, found, size = list(place.table), [], place.size
    for n, word in enumerate([place.word] + place.later_words):
        home = place.home if n == 0 else fold(word) % size
        slot, last = home, home
        if table[home]:
            for k in range(1, PROBE_LIMIT):
                last = rule(home, k, last, size)
                found.append(last)
                if 0 <= last < size and not table[last]:
                    slot = last
                    break
            else:
                return found
        if not 0 <= slot < size:
            return found
        table[slot] = word
    return found


def step_sentence(steps):
    """The hint for candidates stepped by one of steps, which give the same here."""
    names = ["%d" % step for step in steps]
    named = names[0] if len(names) == 1 else ", ".join(names[:-1]) + " or " + names[-1]
    same = " (the same candidates modulo M)" if len(steps) > 1 else ""
    return "Your candidates step by %s%s; %s." % (named, same, STEP_RULE)


@hint_rule
def probe_hint(place, got):
    found = place.candidate(place.index)
    if found is None:
        return None
    k, _ = found
    head, _ = last_field(place.line(place.index))
    if not got.startswith(head) or not got[len(head):].isdigit():
        return None
    # The program's next candidates, up to its store, and those of the later
    # words tell mistakes apart: k\u00b2 and a step of 1 share their first.
    more, later, block = [], [], True  # this word's candidates after got, then later words'
    for line in place.after:
        tail = line[len(head):]
        if line.startswith(head) and tail.isdigit():
            (more if block else later).append(int(tail))
        else:
            block = False
    shown = [int(got[len(head):])] + more
    right = [(place.home + PROBE_STEP * j) % place.size for j in range(1, k)]
    texts, steps = [], []
    for rule, text, step in probe_rules():
        under = candidates_under(rule, place)
        after = under[k - 1 + len(shown):]
        if under[:k - 1] == right and under[k - 1:k - 1 + len(shown)] == shown \
                and after[:len(later)] == later[:len(after)]:
            if step:
                steps.append(step)
            else:
                texts.append(text)
    return only(texts + ([step_sentence(steps)] if steps else []))


@hint_rule
def probe_end_hint(place, got):
    """Where linprobe's candidates end: the store, or the abort."""
    last = place.candidate(place.index - 1)
    if last is None:
        return None
    k, _ = last
    head, _ = last_field(place.line(place.index - 1))
    if k == PROBE_LIMIT - 1 and body(place.line(place.index)) == b"":
        if got == head + b"%d" % ((place.home + PROBE_STEP * PROBE_LIMIT) % place.size):
            return ("Your program reports a %s candidate; the run aborts right after the "
                    "%s candidate line." % (ordinal(PROBE_LIMIT), LAST_CANDIDATE))
        return None
    if got == head + b"%d" % ((place.home + PROBE_STEP * (k + 1)) % place.size):
        return ("Your probe goes on past a free slot: candidate %d is free, and the word is "
                "stored in the first free candidate." % k)
    return None


@hint_rule
def early_abort_hint(place, got):
    found = place.candidate(place.index)
    if found is not None and found[0] == PROBE_LIMIT - 1 and got == b"":
        return ("Your run aborts before the %s candidate; it reports %d candidate lines, "
                "then aborts." % (LAST_CANDIDATE, PROBE_LIMIT - 1))
    return None


@hint_rule
def abort_hint(place, got):
    before = place.candidate(place.index - 2)
    if before is not None and before[0] == PROBE_LIMIT - 1:
        number = b"%d" % PROBE_LIMIT
        pattern = re.escape(body(place.line(place.index))).replace(number, rb"\d+")
        if re.fullmatch(pattern, got) and got != body(place.line(place.index)):
            return ("The abort message gives the probe counter as it stands at the abort, "
                    "%d." % PROBE_LIMIT)
    return None


@hint_rule
def listing_hint(place, got):
    line = place.line(place.index)
    fields = listing_fields(line, place.size)
    if fields is None:
        return None
    if got == body(line)[:-2]:
        return ("Your listing leaves out the last \", \": every slot, the last one too, is "
                "followed by a comma and a space.")
    if got == body(line)[:-1]:
        return ("Your listing ends in \",\" without its space: every slot, the last one too, "
                "is followed by a comma and a space.")
    stored = [field for field in fields if field]
    if got == b"".join(field + b", " for field in fields[:len(stored)]):
        return ("Your listing stops after as many slots as there are words; it shows all M "
                "slots, a free one as an empty field.")
    if got == b"".join(field + b", " for field in stored):
        return ("Your listing leaves out the free slots; each free slot shows as an empty "
                "field followed by \", \".")
    if place.word is not None and len(set(stored)) > 1 and got == b"".join(
            (place.word if field else b"") + b", " for field in fields):
        return ("Every taken slot of your listing shows the newest word: the slots share one "
                "buffer, so store a copy of each word in its slot.")
    return None


def java_float_string(value):
    """Java's Float.toString: the fewest digits that give the float back, at
    least one after the point, and E notation outside 10^-3 to 10^7."""
    for places in range(0, 9):
        text = "%.*e" % (places, value)
        if single(float(text)) == value:
            break
    mantissa, _, exponent = text.partition("e")
    digits, exponent = mantissa.replace(".", "").rstrip("0") or "0", int(exponent)
    if not 1e-3 <= value < 1e7:
        return "%s.%sE%d" % (digits[0], digits[1:] or "0", exponent)
    if exponent < 0:
        return "0." + "0" * (-exponent - 1) + digits
    whole = digits[:exponent + 1].ljust(exponent + 1, "0")
    return whole + "." + (digits[exponent + 1:] or "0")


@hint_rule
def load_factor_hint(place, got):
    fields = listing_fields(place.line(place.index - 1), place.size)
    if fields is None:
        return None
    head, tail = last_field(place.line(place.index))
    stored = sum(1 for field in fields if field)
    quotient = single(single(stored) / single(place.size))
    if tail != b"%g" % quotient or not got.startswith(head):
        return None
    shown, exact = got[len(head):], stored / place.size
    # The program's later load factors rule out what they do not fit.
    later = [line[len(head):] for line in place.after if line.startswith(head)]
    before = single(single(stored - 1) / single(place.size))
    readings = [
        (shown == b"%d" % (stored // place.size) and all(value.isdigit() for value in later),
         "Your load factor comes from an integer division; divide the number of stores by M "
         "in single-precision floating point."),
        (shown == b"%g" % before and later[:1] in ([], [b"%g" % quotient]),
         "Your load factor is worked out before the count grows: count the word just stored "
         "first, then divide by M."),
        (any(shown == form % (digits, value) for form in (b"%.*e", b"%.*E")
             for digits in range(0, 9) for value in (quotient, exact)),
         "Your load factor is in exponent notation (scientific); write it in the stream's "
         "default format, which uses an exponent only below 0.0001: at most six significant "
         "digits and no trailing zeros."),
        (shown == b"%g" % exact,
         "Your load factor is computed in double precision; the count and the division are "
         "single precision (float), and here that changes the last digit."),
        (any(shown == b"%.*f" % (digits, value) for digits in range(1, 7)
             for value in (quotient, exact)),
         "Your load factor is in fixed notation (printf's %.2f, or fixed with a precision); "
         "write it in the stream's default format, at most six significant digits and no "
         "trailing zeros."),
        (shown in (str(exact).encode(), java_float_string(quotient).encode()),
         "Your load factor is written as Python's str() or Java's Float.toString writes it; "
         "write it as printf's %g does: at most six significant digits, no trailing zeros."),
    ]
    return only(text for matches, text in readings if matches)


@hint_rule
def occupant_hint(place, got):
    if place.word is None or place.index != place.first + 1:
        return None
    occupant = place.table[place.home]
    line = body(place.line(place.index))
    if not occupant or not line.endswith(b" " + occupant):
        return None
    head = line[:-len(occupant)]
    start = line.find(place.word)
    if occupant != place.word and start >= 0 and got == line[:start] + occupant + \
            line[start + len(place.word):-len(occupant)] + place.word:
        return ("Your collision line has the two words swapped: it names the new word first, "
                "then the word stored in the home slot that it collides with.")
    named = got[len(head):]
    if got.startswith(head) and named and b" " not in named and named != occupant:
        if named == place.word:
            return ("Your collision line names the new word; it names the word already stored "
                    "in the home slot, which must keep its own copy of its word.")
        return ("Your collision line names the wrong word; it names the word stored in the "
                "home slot.")
    return None




def hint(expectation, index, got_line, after=()):
    """One sentence naming the mistake that would print got_line, or None;
    after, the program's lines that follow it, may rule mistakes out."""
    if index >= len(split_lines(expectation.graded)):
        return None
    place = Place(expectation, index, after)
    got = body(got_line) if got_line is not None else None
    for rule in HINTS:
        found = got is not None and rule(place, got)
        if found:
            return found
    return None


def size_line_hint(expectation, index, got, status):
    """For a program that ended with an error right after the size prompt,
    where the size's line holds words too: it read the whole line as the size."""
    if status in (None, 0) or expectation.words_from != 1 or len(expectation.starts) < 2:
        return None
    data, reads = expectation.scenario.data, expectation.reads
    prompt_line = expectation.graded[:reads[0]].count(b"\n")
    prompt = expectation.graded[expectation.graded.rfind(b"\n", 0, reads[0]) + 1:reads[0]]
    if index != prompt_line or got not in (None, prompt) or \
            b"\n" in data[expectation.starts[0]:expectation.starts[1]]:
        return None
    return ("Your program reads the whole first line as the size, which fails where words "
            "follow the size on its line: read the size as a number alone (std::cin >> M, "
            "Scanner.nextInt()), and the words after it on that line as words.")


def crash_hint(expectation, index):
    """For a crash: the word being stored when it came, if its sum is 2^31 or more."""
    if index >= len(split_lines(expectation.graded)):
        return None
    place = Place(expectation, index)
    if place.word is not None and signed_remainder(fold(place.word), place.size) < 0:
        return ("Your program stopped at a word whose folding sum is 2^31 or more; take the "
                "remainder of the unsigned sum, or the bucket comes out negative.")
    return None


# ---------------------------------------------------------------- judging and reporting

WINDOWS_STATUSES = {0xC0000005: "access violation", 0xC00000FD: "stack overflow",
                    0xC0000094: "integer division by zero", 0xC0000409: "stack buffer overrun",
                    0xC000001D: "illegal instruction", 0xC0000374: "heap corruption"}


def crash_name(status):
    """The signal or Windows status that ended a program, or None for an exit."""
    if status is None:
        return None
    if status < 0:
        try:
            number = signal.Signals(-status)
            return "signal %s (%s)" % (number.name, signal.strsignal(number))
        except ValueError:
            return "signal %d" % -status
    if status >= 0xC0000000:
        return "status 0x%08X (%s)" % (status, WINDOWS_STATUSES.get(status, "an exception"))
    return None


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


def notes(expected, got):
    """What the two lines' quotes alone make hard to see."""
    said = []
    if expected.endswith(b"\n") and not got.endswith(b"\n"):
        said.append("expected a line end here; got none")
    if got.endswith(b"\r\n") and not expected.endswith(b"\r\n"):
        said.append("got ends in a carriage return (\\r) before its line end: write \\n alone, "
                    "on Windows with standard output in binary mode")
    spaces = [len(body(line)) - len(body(line).rstrip(b" ")) for line in (expected, got)]
    if body(expected).rstrip(b" ") == body(got).rstrip(b" ") and spaces[0] != spaces[1]:
        said.append("expected ends in %d space(s), got %d" % tuple(spaces))
    elif got.endswith(b"\n") and common_length(expected, got) == len(got) - 1:
        said.append("got ends its line here, where expected goes on")
    return said


AGAIN_NOTE = ("once its input has ended, the program inserts its last word again, cycle "
              "after cycle, until the abort: that is the end of input as the dialogue's rules "
              "give it, and it passes; linprobe stops at the end of input instead")


class Verdict:
    def __init__(self, scenario):
        self.scenario = scenario
        self.note = None    # what is no fault and still worth saying
        self.problems = []  # short, for the scenario's line in the report
        self.details = []   # the full account of the failure
        self.hint = None
        self.index = None   # the first differing line, from 0
        self.timed_out = False
        self.crash = None   # the signal or status of a crash
        self.counted = True  # False for a scenario beyond the dialogue's rules, not graded

    @property
    def passed(self):
        return not self.problems

    def beyond(self):
        """What the program did on a scenario beyond the dialogue's rules."""
        what, given = self.scenario.open
        if self.passed:
            done = "does as linprobe does"
        elif self.crash:
            done = "crashes %s with %s" % ("on size " + visible(given)[1:-1] if given
                                           else "at " + what, self.crash)
        else:
            done = "does otherwise than linprobe: " + "; ".join(self.problems)
        return "beyond the dialogue's rules (%s), not counted: %s" % (what, done)


def shown(line, start, longest, absent):
    """A line as a report shows it, from byte start where it is long."""
    if line is None:
        return absent
    piece, more = excerpt(line, start, longest)
    return visible(piece) + more


def stored_word(place, lines):
    """The word that the program names where linprobe, on the line after the
    home slot's, names the word being stored (its store or its collision),
    or None where its line is not of that form."""
    if not place.first + 1 < min(len(place.lines), len(lines)):
        return None
    line, got = body(place.lines[place.first + 1]), body(lines[place.first + 1])
    found = re.search(rb"(?:^|(?<= ))%s(?= |$)" % re.escape(place.word), line)
    if found is None:
        return None
    prefix, suffix = line[:found.start()], line[found.end():]
    fixed = suffix[:suffix.rfind(b" ") + 1]  # " at location ", " collides with "
    end = got.rfind(fixed) if fixed else -1
    return got[len(prefix):end] if got.startswith(prefix) and end > len(prefix) else None


def difference(expectation, output, verdict):
    """Adds the first differing line of output to verdict."""
    graded = expectation.graded
    compared = output if expectation.status is not None else output[:len(graded)]
    if compared == graded:
        return
    at = common_length(output, graded)
    index = graded[:at].count(b"\n")
    wanted, lines = split_lines(graded), split_lines(output)
    expected = wanted[index] if index < len(wanted) else None
    got = lines[index] if index < len(lines) else None
    if got is None:
        verdict.problems.append("output ends before line %d" % (index + 1))
    elif expected is None:
        verdict.problems.append("output goes on after the last line")
    else:
        verdict.problems.append("line %d differs" % (index + 1))
    column = at - len(b"".join(wanted[:index]))
    longest = max(len(expected or b""), len(got or b""))
    start = max(0, column - EXCERPT // 2) if longest > EXCERPT else 0
    last = expectation.status is None and index == len(wanted) - 1
    verdict.details += [
        "line %d:" % (index + 1),
        "  expected: " + shown(expected, start, longest, "(nothing: linprobe's output ends)")
        + ("  (then input ends)" if last else ""),
        "  got:      " + shown(got, start, longest, "(nothing: the output ends)")]
    if expected is not None and got is not None:
        verdict.details.append(" " * 12 + " " * len(visible(expected[start:column])[:-1]) + "^")
        verdict.details += ["  (%s)" % note for note in notes(expected, got)]
    if index < len(wanted):
        place = Place(expectation, index)
        if place.word is not None and last_field(wanted[index])[1].isdigit():
            theirs = stored_word(place, lines)
            said = "  (the word being stored: %s" % visible(excerpt(place.word, 0)[0])
            said += excerpt(place.word, 0)[1]
            if theirs is not None and theirs != place.word:
                said += "; the program stores %s%s" % (visible(excerpt(theirs, 0)[0]),
                                                       excerpt(theirs, 0)[1])
            verdict.details.append(said + ")")
    verdict.hint = hint(expectation, index, got, lines[index + 1:])
    verdict.index = index


FLUSH_HINT = ("Your program waits for input before its prompt is on screen: flush standard "
              "output before every read, as a prompt has no line end that would flush it.")
READS_AHEAD_HINT = ("Your program showed its prompt and was sent its line, then waited for "
                    "more input before answering: read one word, answer it, then prompt for "
                    "the next, as a learner at a terminal types one word at a time.")
FLUSH_OR_READS_AHEAD_HINT = (
    "Your program waits for input before its prompt is on screen: flush standard output "
    "before every read; if it does, it reads ahead (all its input first, or past the end "
    "of a line): read one word, answer it, then prompt for the next.")
LOOP_HINT = ("Your program goes on once its input has ended: test the read itself, as in "
             "while (std::cin >> word), not eof() before it, and stop when the read fails.")

END_ERROR_HINT = ("Your program stops with an error once its input has ended: test the read "
                  "itself and end normally when it fails, as in while (std::cin >> word), "
                  "Python's EOFError caught or a loop over sys.stdin, Java's Scanner.hasNext().")


def judge_waiting(expectation, outcome, verdict, grace):
    """The prompt that was due while the program waited for input."""
    output = bytes(outcome.output)
    if outcome.unprompted is None or common_length(output, expectation.graded) < outcome.unprompted:
        return
    line = expectation.graded[:outcome.unprompted].count(b"\n") + 1
    if outcome.reads_ahead is None:
        verdict.problems.insert(0, "waits for input with its prompt unwritten")
        verdict.details.insert(0, "waits for input with its prompt unwritten (line %d): the "
                                  "program sat in a read of its input for %g s (--grace) before "
                                  "the prompt came; what came after one more line does not "
                                  "tell whether the prompt was in its buffer or not written "
                                  "yet" % (line, grace))
        verdict.hint = verdict.hint or FLUSH_OR_READS_AHEAD_HINT
        return
    if outcome.reads_ahead:
        verdict.problems.insert(0, "reads ahead of its prompts")
        verdict.details.insert(0, "reads ahead of its prompts (line %d): after its line was "
                                  "sent, the program waited for more input before writing "
                                  "anything" % line)
        verdict.hint = verdict.hint or READS_AHEAD_HINT
        return
    verdict.problems.insert(0, "waits for input with its prompt unwritten")
    verdict.details.insert(0, "waits for input with its prompt unwritten (line %d): the "
                              "program sat in a read of its input for %g s (--grace) before "
                              "the prompt came, which came only after the input"
                              % (line, grace))
    verdict.hint = verdict.hint or FLUSH_HINT


def departure(expectation, output):
    """Where output, gone on after the end of input, first differs from
    linprobe's own output with the last word given again and again."""
    again = expectation.again
    if again is None:
        return []
    at = common_length(output, again)
    index = again[:at].count(b"\n")
    wanted, lines = split_lines(again), split_lines(output)
    expected = wanted[index] if index < len(wanted) else None
    got = lines[index] if index < len(lines) else None
    longest = max(len(expected or b""), len(got or b""))
    start = max(0, at - len(b"".join(wanted[:index])) - EXCERPT // 2) if longest > EXCERPT else 0
    return ["where the dialogue's rules insert the last word %s again until the abort, line "
            "%d differs:" % (visible(excerpt(expectation.tokens[-1], 0)[0]), index + 1),
            "  expected: " + shown(expected, start, longest, "(nothing: the run has ended)"),
            "  got:      " + shown(got, start, longest, "(nothing: the output ends)")]


def judge_end(expectation, outcome, verdict, timeout):
    """How the program ended: a crash, a time limit, output without end."""
    output = bytes(outcome.output)
    after = " after its input ended" if outcome.ended_input else ""
    crash = verdict.crash = crash_name(outcome.status)
    if crash:
        verdict.problems.append("crashed with %s%s" % (crash, after))
        verdict.details.append("the program crashed with %s%s" % (crash, after))
        if verdict.hint is None and verdict.index is not None:
            verdict.hint = crash_hint(expectation, verdict.index)
    elif outcome.ended_input and outcome.status and outcome.errors and not outcome.again:
        # Python's and Java's way of crashing: an uncaught exception, its
        # trace on standard error, and a status that is no signal.
        verdict.problems.append("ended with status %d and an error after its input ended"
                                % outcome.status)
        verdict.details.append("the program ended with status %d after its input ended, and "
                               "wrote to standard error (below), as an uncaught exception "
                               "does" % outcome.status)
        verdict.hint = verdict.hint or END_ERROR_HINT
    elif (expectation.status is not None and outcome.status is not None
          and outcome.status != expectation.status):
        verdict.problems.append("exit status %d, expected %d"
                                % (outcome.status, expectation.status))
        verdict.details.append("exit status %d; linprobe ends this run with status %d"
                               % (outcome.status, expectation.status))
    elif (outcome.again and expectation.again_status is not None and outcome.status is not None
          and outcome.status != expectation.again_status):
        verdict.problems.append("exit status %d after the abort, expected %d"
                                % (outcome.status, expectation.again_status))
        verdict.details.append("exit status %d after inserting its last word again until the "
                               "abort; the abort ends the run with status %d"
                               % (outcome.status, expectation.again_status))
    if outcome.timed_out:
        verdict.timed_out = True
        verdict.problems.append("did not end within %g s%s" % (timeout, after))
        verdict.details.append("stopped after %g s%s: the program was still running; "
                               "linprobe takes %.2f s on this input"
                               % (timeout, after, expectation.seconds))
        if outcome.ended_input:
            verdict.hint = verdict.hint or LOOP_HINT
        elif outcome.silent is not None and len(output) < outcome.silent:
            line = expectation.graded[:outcome.silent].count(b"\n") + 1
            first = verdict.index + 1 if verdict.index is not None else line
            due = "line %d was" % line if first >= line else "lines %d to %d were" % (first, line)
            verdict.details.append(
                "%s due and had not come: if the program is slow, --timeout gives it more "
                "time; if it waits for input, its prompt is still in its buffer" % due)
    if outcome.beyond:
        verdict.problems.append("goes on after its input ended")
        verdict.details.append("once its input had ended, the program wrote more than %d "
                               "bytes, where one more store of the last word takes at most %d"
                               % (len(output) - len(expectation.graded), expectation.after_end))
        verdict.details += departure(expectation, output)
        verdict.hint = verdict.hint or LOOP_HINT
    if outcome.endless:
        # Output that went on after the input ended is that one fault, found
        # first or at the same moment as the output's bound, whichever won.
        if not outcome.beyond:
            verdict.problems.append("output without end")
        verdict.details.append("stopped after %d bytes of output, where linprobe writes %d"
                               % (len(output), len(expectation.output)))
        if outcome.ended_input:
            verdict.hint = verdict.hint or LOOP_HINT


def judge(expectation, outcome, timeout, grace=1.0):
    verdict = Verdict(expectation.scenario)
    output = bytes(outcome.output)
    if not outcome.beyond:
        difference(expectation, output, verdict)
    if verdict.hint is None and verdict.index is not None:
        lines = split_lines(output)
        verdict.hint = size_line_hint(expectation, verdict.index, lines[verdict.index]
                                      if verdict.index < len(lines) else None, outcome.status)
    judge_waiting(expectation, outcome, verdict, grace)
    judge_end(expectation, outcome, verdict, timeout)
    # One more store that ends in the abort is also what a loop that tests
    # eof() before its read writes: that is no sign of the rules' end of input.
    if outcome.again and verdict.passed and len(output) > len(expectation.graded) \
            + expectation.after_end:
        verdict.note = AGAIN_NOTE
    if outcome.errors and not verdict.passed:
        verdict.details.append("standard error:")
        verdict.details += ["  " + visible(line)[1:-1]
                            for line in split_lines(outcome.errors)[:10]]
    return verdict


def input_lines(data):
    shown = []
    for number, line in enumerate(split_lines(data)[:30], 1):
        piece, more = excerpt(body(line), 0)
        shown.append("  %3d  %s%s" % (number, visible(piece)[1:-1], more))
    if len(split_lines(data)) > 30:
        shown.append("       ...")
    return shown


def account(verdict, rerun):
    """The full report of one failed scenario, as lines of text."""
    scenario = verdict.scenario
    text = ["%s: %s" % (scenario.name, scenario.about), "input:"]
    text += input_lines(scenario.data)
    text += verdict.details
    if verdict.hint:
        text.append("hint: " + verdict.hint)
    text.append("to run it alone: " + rerun)
    return text


# ================================================================ grading
# Grading: teachers' scenarios, points, building hand-ins, class runs.
# A teacher adds scenarios of their own and sets their points; a hand-in
# is built here, once, for a check, a class run and the autograder bundle.

SCENARIO_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]*")
SCENARIO_LIMIT = 1 << 20  # bytes of a teacher's scenario
WEIGHTS = "weights.txt"
VISIBILITIES = ("visible", "hidden", "after_due_date", "after_published")
BUILD_LIMIT = 300  # seconds a hand-in's build may take
BUILD_LOG_LIMIT = 20000  # characters of a build's messages that a report shows
BUILD_LOG_KEPT = 1 << 20  # bytes of them that are read in; the rest only counted
LANGUAGES = {".cpp": "C++", ".cc": "C++", ".cxx": "C++", ".c++": "C++", ".c": "C",
             ".py": "Python", ".java": "Java"}
COMPILERS = {"C++": ("c++", "g++", "clang++"), "C": ("cc", "gcc", "clang"),
             "Java": ("javac",)}
MAKEFILES = ("GNUmakefile", "makefile", "Makefile")


def scenario_size(data):
    """The table size that linprobe takes from a scenario, after the sizes it
    refuses (each refusal drops the rest of its line), or None where it
    takes none."""
    while data.strip(SPACE):
        size, rest = size_read(data)
        if size is not None and 1 <= size <= LARGEST_SIZE:
            return size
        data = rest.lstrip(SPACE.replace(b"\n", b"")) if size is not None \
            else data.lstrip(SPACE)
        data = data[data.find(b"\n") + 1:] if b"\n" in data else b""
    return None


def read_scenario(path):
    try:
        with open(path, "rb") as file:
            data = file.read(SCENARIO_LIMIT + 1)
    except OSError as error:
        raise CheckError("cannot read %s: %s" % (path, error.strerror or error))
    if len(data) > SCENARIO_LIMIT:
        raise CheckError("%s is larger than %d bytes" % (path, SCENARIO_LIMIT))
    if scenario_size(data) is None:
        raise CheckError("%s cannot be graded: it holds no table size from 1 to %d that the "
                         "program would take" % (path, LARGEST_SIZE))
    return data


def teachers_scenarios(folder):
    """A scenario for every NAME.in directly in folder, in the order of the names."""
    try:
        entries = sorted(os.scandir(folder), key=lambda entry: entry.name)
    except OSError as error:
        raise CheckError("cannot read the scenarios folder %s: %s"
                         % (folder, error.strerror or error))
    found = []
    for entry in entries:
        if not entry.name.endswith(".in"):
            continue
        path, name = os.path.join(folder, entry.name), entry.name[:-len(".in")]
        if not SCENARIO_NAME.fullmatch(name) or name in ("total", "beyond"):
            raise CheckError("%s: a scenario's name is made of letters, digits, '.', '_' and "
                             "'-', begins with a letter or digit, and is not 'total' or "
                             "'beyond'" % path)
        if not entry.is_file(follow_symlinks=False):
            raise CheckError("%s is not a regular file" % path)
        found.append(Scenario(name, "from %s" % path, read_scenario(path)))
    return found


def with_teachers(scenarios, folder):
    """The built-in scenarios, and those of the teacher's folder where one is given."""
    if folder is None:
        return scenarios
    built_in = {scenario.name for scenario in scenarios}
    added = teachers_scenarios(folder)
    for scenario in added:
        if scenario.name in built_in:
            raise CheckError("%s.in in %s has the name of a built-in scenario"
                             % (scenario.name, folder))
    return scenarios + added


class Grading:
    """Points and visibility of each scenario, and the assignment's total,
    as the weights file beside the scenarios gives them."""

    def __init__(self):
        self.points = {}      # name: points; 1 for a scenario not named
        self.visibility = {}  # name: visibility; the service's default where not named
        self.total = None     # the points of the whole assignment, or the sum of the points
        self.count_beyond = False  # whether scenarios beyond the dialogue's rules count


def points_in(word, where):
    try:
        value = float(word)
    except ValueError:
        value = -1.0
    if not 0 <= value < float("inf"):
        raise CheckError("%s: %s is not a number of points (0 or more)" % (where, word))
    return int(value) if value.is_integer() else value


def take_weight(grading, words, where, names):
    """Adds one line of a weights file, cut into its words, to grading."""
    name = words[0]
    if words == ["beyond", "count"] and not grading.count_beyond:
        grading.count_beyond = True
    elif name == "beyond":
        raise CheckError("%s: one line 'beyond count' counts the scenarios beyond the "
                         "dialogue's rules" % where)
    elif name == "total" and len(words) == 2 and grading.total is None:
        grading.total = points_in(words[1], where)
        if not grading.total:
            raise CheckError("%s: the total has to be above 0" % where)
    elif name == "total":
        raise CheckError("%s: one line 'total POINTS' gives the total" % where)
    elif name not in names:
        raise CheckError("%s: no scenario named %s (--list names them)" % (where, name))
    elif name in grading.points:
        raise CheckError("%s: %s is named a second time" % (where, name))
    elif len(words) not in (2, 3) or (len(words) == 3 and words[2] not in VISIBILITIES):
        raise CheckError("%s: a line is NAME POINTS, then optionally one of %s"
                         % (where, ", ".join(VISIBILITIES)))
    else:
        grading.points[name] = points_in(words[1], where)
        if len(words) == 3:
            grading.visibility[name] = words[2]


def read_weights(folder, names):
    """The weights file of folder, checked against the scenarios' names."""
    grading = Grading()
    path = os.path.join(folder, WEIGHTS) if folder else None
    if path is None or not os.path.lexists(path):
        return grading
    try:
        with open(path, encoding="utf-8-sig") as file:  # as Notepad may save it
            lines = file.read().split("\n")
    except (OSError, UnicodeError) as error:
        raise CheckError("cannot read %s: %s" % (path, getattr(error, "strerror", None) or error))
    for number, line in enumerate(lines, 1):
        words = line.partition("#")[0].split()
        if words:
            take_weight(grading, words, "%s:%d" % (path, number), names)
    return grading


def tidy(value):
    """A score as a results file shows it: whole numbers without a fraction."""
    value = round(value, 4)
    return int(value) if float(value).is_integer() else value


def counted(test):
    """Whether a test of a results file counts toward the score."""
    return "beyond_the_rules" not in test.get("extra_data", {})


def weigh(results, grading):
    """Gives each test of results its points and visibility, scaled to the total.
    Each test's points are the steps of the rounded running sum, so that,
    rounded as they are, they still add up to the total."""
    tests = results.get("tests", [])
    worth = [grading.points.get(test["name"], 1) if counted(test) else 0 for test in tests]
    whole = sum(worth)
    scale = grading.total / whole if grading.total is not None and whole else 1
    running = shown = 0
    for test, points in zip(tests, worth):
        share = test["score"] / test["max_score"] if test["max_score"] else 0
        running += points * scale
        step = round(running, 4) - shown
        shown = round(running, 4)
        test["score"], test["max_score"] = tidy(step * share), tidy(step)
        if test["name"] in grading.visibility:
            test["visibility"] = grading.visibility[test["name"]]
    # The total is that of the tests' rounded points, so that they add up.
    results["score"] = tidy(sum(test["score"] for test in tests))


RESULTS_LIMIT = 500000  # bytes of a results file
OUTPUT_LIMIT = BUILD_LOG_LIMIT + 4000  # characters of its output: a build report and a summary
TEST_OUTPUT_LIMIT = 10000  # characters of a test's output, where the whole file allows


def cut(text, limit, what):
    """text up to limit characters, cut at a line end, and a line that says what was cut."""
    if len(text) <= limit:
        return text
    shown = text[:text.rfind("\n", 0, limit) + 1 or limit]
    return shown + "[%s is cut here: %d of %d characters are shown]" % (what, len(shown),
                                                                        len(text))


def results_text(results):
    """The results file's text: each text within its limit, the whole within
    RESULTS_LIMIT, where the tests' outputs are cut shorter until it fits."""
    results = dict(results, output=cut(results.get("output", ""), OUTPUT_LIMIT, "the output"))
    limit = TEST_OUTPUT_LIMIT
    while True:
        tests = [dict(test, output=cut(test.get("output", ""), limit, "this test's output"))
                 for test in results.get("tests", [])]
        text = json.dumps(dict(results, tests=tests), indent=2, ensure_ascii=False) + "\n"
        if len(text.encode("utf-8")) <= RESULTS_LIMIT or limit == 0:
            return text
        limit //= 2


def dump_results(path, results):
    """Writes the results file, once every process of the hand-in has ended:
    none may write it after the checker."""
    try:
        end_all_started()
    except CheckError as error:
        results, left = {"score": 0, "output": "linprobe-check: %s" % error, "tests": []}, error
    else:
        left = None
    with open(path, "w", encoding="utf-8") as file:
        file.write(results_text(results))
    if left:
        raise left


def rewrite_results(path, change):
    """Reads the results file at path, changes it with change(results) and writes it back."""
    try:
        with open(path, encoding="utf-8") as file:
            results = json.load(file)
        change(results)
        dump_results(path, results)
    except (OSError, ValueError) as error:
        reason = getattr(error, "strerror", None) or error
        raise CheckError("cannot rewrite %s: %s" % (path, reason))


def write_failure(path, message):
    """A results file of score 0 whose output is message: for a check that could not run."""
    try:
        dump_results(path, {"score": 0, "output": message, "tests": []})
    except (OSError, CheckError):
        pass  # the error that brought us here is reported already


class BuildFailure(Exception):
    """A hand-in that does not build, or holds no program that can be told apart."""

    def __init__(self, handin, reason, log=""):
        super().__init__(reason)
        self.handin, self.reason, self.log = handin, reason, log.rstrip("\n")

    def report(self):
        text = "%s %s" % (self.handin, self.reason)
        return text + (":\n" + self.log if self.log else "")

    def summary(self):
        """The compiler's first error, for a line of a table."""
        lines = [line.strip() for line in self.log.split("\n") if line.strip()]
        # The linker's own line says what is wrong; the driver's "ld returned
        # 1 exit status" after it says only that it failed.
        linker = ("multiple definition", "undefined reference", "undefined symbol")
        errors = [line for line in lines if "error" in line.lower()
                  and "ld returned" not in line and "linker command failed" not in line]
        errors += [line for line in lines if any(words in line for words in linker)]
        errors += [line for line in lines if "error" in line.lower()]
        return self.reason + (": " + (errors or lines)[0] if lines else "")


def compiler_for(language):
    for name in COMPILERS[language]:
        found = shutil.which(name)
        if found:
            return found
    raise CheckError("no %s compiler found (%s)" % (language, ", ".join(COMPILERS[language])))


def end_build(process):
    """Ends a build command and, as make and compilers have children of their
    own, everything it started."""
    try:
        if os.name == "posix":
            os.killpg(process.pid, signal.SIGKILL)
        else:
            process.kill()
    except (ProcessLookupError, PermissionError):
        pass  # it has ended already


def read_capped(stream, kept):
    """Reads stream to its end into kept, a list of chunks, keeping the first
    BUILD_LOG_KEPT bytes; the count of every byte read is the last item."""
    taken = 0
    while True:
        chunk = stream.read(65536)
        if not chunk:
            break
        kept.append(chunk[:max(0, BUILD_LOG_KEPT - taken)])
        taken += len(chunk)
    kept.append(taken)


def run_step(handin, command, folder):
    """Runs one build command in folder: its output, or BuildFailure where it fails."""
    confined = {}
    if CONFINED:
        confined = dict(CONFINED[0].options(), env=CONFINED[0].environment())
    try:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, start_new_session=os.name == "posix",
                                   **dict(confined, cwd=folder))
    except OSError as error:
        raise CheckError("cannot run %s: %s" % (command[0], error.strerror or error))
    kept = []
    reader = threading.Thread(target=read_capped, args=(process.stdout, kept), daemon=True)
    reader.start()
    try:
        process.wait(timeout=BUILD_LIMIT)
        timed_out = False
    except subprocess.TimeoutExpired:
        timed_out = True
    except BaseException:  # Ctrl-C or SIGTERM: the build ends with the check
        end_build(process)
        process.wait()
        end_all_started()
        raise
    # make and compilers have children of their own, which may hold the pipe.
    end_build(process)
    process.wait()
    end_all_started()
    reader.join(timeout=10)  # where one could not be ended (Windows), it is not waited for
    if not reader.is_alive():
        process.stdout.close()
    chunks = list(kept)
    length = chunks.pop() if chunks and isinstance(chunks[-1], int) else sum(map(len, chunks))
    text = capped_log(b"".join(chunks).decode("utf-8", "replace"), length)
    if timed_out:
        raise BuildFailure(handin, "did not build within %d s" % BUILD_LIMIT, text)
    if process.returncode != 0:
        raise BuildFailure(handin, "does not build", text or "%s ended with status %d"
                           % (os.path.basename(command[0]), process.returncode))
    return text


def capped_log(text, length):
    """What a build said, up to BUILD_LOG_LIMIT characters, and a line that
    says what was cut; length is how many bytes it said in all."""
    if len(text) <= BUILD_LOG_LIMIT and length <= BUILD_LOG_KEPT:
        return text
    shown = text[:text.rfind("\n", 0, BUILD_LOG_LIMIT) + 1 or BUILD_LOG_LIMIT]
    return shown + ("[the build's messages are cut here: %d bytes of %d are shown]\n"
                    % (len(shown.encode("utf-8", "replace")), length))


def local(path):
    """A file's name as an argument in its own folder: never taken for an option."""
    return os.path.join(os.curdir, os.path.basename(path))


def java_class(path):
    """The class that a Java source names with its package, and whether it has a main."""
    with open(path, encoding="utf-8", errors="replace") as file:
        source = file.read()
    package = re.search(r"^\s*package\s+([\w.]+)\s*;", source, re.M)
    public = re.search(r"\bpublic\s+(?:final\s+|abstract\s+)*class\s+(\w+)", source)
    name = public.group(1) if public else os.path.splitext(os.path.basename(path))[0]
    full = package.group(1) + "." + name if package else name
    return full, name, bool(re.search(r"\bstatic\s+(?:public\s+)?void\s+main\s*\(", source))


def build_java(handin, sources, folder):
    classes = os.path.join(folder, "classes")
    named = [java_class(source) for source in sources]
    if len(sources) == 1 and os.path.basename(sources[0]) != named[0][1] + ".java":
        # javac takes a public class only from a file of its name; a hand-in
        # named after its learner is compiled under its class's name.
        copy = os.path.join(folder, "source", named[0][1] + ".java")
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copyfile(sources[0], copy)
        if CONFINED:
            CONFINED[0].hand_over(os.path.dirname(copy))
        sources = [copy]
    command = [compiler_for("Java"), "-Xlint:all", "-d", classes] + [local(s) for s in sources]
    log = run_step(handin, command, os.path.dirname(sources[0]))
    mains = [full for full, _, has_main in named if has_main]
    if len(mains) != 1:
        raise BuildFailure(handin, "has %s class with a main method"
                           % ("no" if not mains else "more than one"))
    java = shutil.which("java")
    if not java:
        raise CheckError("no java found to run %s" % handin)
    return [java, "-cp", classes, mains[0]], command, log


def check_python(handin, source):
    """A Python hand-in is not built, but one that cannot be parsed does not build."""
    try:
        with open(source, "rb") as file:
            compile(file.read(), local(source), "exec", dont_inherit=True)
    except (SyntaxError, ValueError) as error:
        raise BuildFailure(handin, "does not build",
                           "".join(traceback.format_exception_only(type(error), error)))
    return [python_for_hand_ins(), "-B", os.path.abspath(source)]


def python_for_hand_ins():
    """The checker's own Python, or under --user the first Python that the
    user can run: the checker's may be in a home of root's."""
    if not CONFINED:
        return sys.executable
    system = shutil.which("python3", path=os.pathsep.join(("/usr/local/bin", "/usr/bin", "/bin")))
    for candidate in (sys.executable, system):
        if candidate and CONFINED[0].can_run([candidate, "-c", ""]):
            return candidate
    raise CheckError("no Python that user %s can run, for a Python hand-in" % CONFINED[0].name)


def build_sources(handin, sources, folder):
    """Builds the source files of one language: the command that runs the program,
    the build command, and what the compiler said."""
    languages = sorted({LANGUAGES[os.path.splitext(s)[1].lower()] for s in sources})
    if len(languages) > 1:
        raise BuildFailure(handin, "holds sources in %s: one language only"
                           % " and ".join(languages))
    language = languages[0]
    if language == "Python":
        mains = sources if len(sources) == 1 else [s for s in sources
                                                   if os.path.basename(s) == "main.py"]
        if len(mains) != 1:
            raise BuildFailure(handin, "holds several Python files and no main.py")
        program = check_python(handin, mains[0])
        return program, program, ""
    if language == "Java":
        return build_java(handin, sources, folder)
    program = os.path.join(folder, "program" + (".exe" if os.name == "nt" else ""))
    command = [compiler_for(language), "-O2", "-Wall", "-Wextra", "-o", program]
    command += [local(source) for source in sources] + (["-lm"] if language == "C" else [])
    return [program], command, run_step(handin, command, os.path.dirname(sources[0]))


def executables(tree):
    """Every program file under tree, with when it was last written."""
    found = {}
    for top, folders, files in os.walk(tree):
        folders[:] = [name for name in folders if name != "CMakeFiles"]
        for name in files:
            path = os.path.join(top, name)
            runs = name.endswith(".exe") if os.name == "nt" else os.access(path, os.X_OK)
            if runs and os.path.isfile(path) and not os.path.islink(path):
                found[path] = os.stat(path).st_mtime_ns
    return found


def one_program(handin, before, after):
    made = sorted(path for path, written in after.items() if before.get(path) != written)
    if not made:
        raise BuildFailure(handin, "builds no program")
    if len(made) > 1:
        raise BuildFailure(handin, "builds %d programs, and one is checked: %s"
                           % (len(made), ", ".join(os.path.basename(path) for path in made)))
    return [made[0]]


def build_cmake(handin, root, folder):
    tree = os.path.join(folder, "build")
    configure = [shutil.which("cmake") or "cmake", "-S", root, "-B", tree]
    log = run_step(handin, configure, folder)
    log += run_step(handin, [configure[0], "--build", tree], folder)
    return one_program(handin, {}, executables(tree)), configure, log


def build_make(handin, root, folder):
    # make builds beside its sources, so it builds in a copy of them; -B
    # remakes a program that the hand-in brought already built.
    copy = os.path.join(folder, "source")
    shutil.copytree(root, copy, symlinks=True)
    if CONFINED:
        CONFINED[0].hand_over(copy)
    before = executables(copy)
    command = [shutil.which("make") or "make", "-B"]
    log = run_step(handin, command, copy)
    return one_program(handin, before, executables(copy)), command, log


def unwrapped(folder):
    """folder, or the one folder it holds alone, as a folder packed up whole is."""
    while True:
        entries = [name for name in os.listdir(folder)
                   if not name.startswith(".") and name != "__MACOSX"]
        inner = os.path.join(folder, entries[0]) if len(entries) == 1 else None
        if inner is None or not os.path.isdir(inner) or os.path.islink(inner):
            return folder
        folder = inner


def buildable(folder, names):
    """The sources among the files called names in folder."""
    return [os.path.join(folder, name) for name in names
            if os.path.splitext(name)[1].lower() in LANGUAGES and not name.startswith(".")
            and os.path.isfile(os.path.join(folder, name))]


def build(handin, folder):
    """Builds the hand-in at path handin in folder: the program's command, the
    build command and what the build said.  The hand-in itself is left as it is."""
    shown = os.path.basename(os.path.normpath(handin))
    try:
        if os.path.isfile(handin):
            path = os.path.abspath(handin)
            names, sources = [], buildable(os.path.dirname(path), [os.path.basename(path)])
        elif os.path.isdir(handin):
            root = unwrapped(os.path.abspath(handin))
            names = sorted(os.listdir(root))
            sources = buildable(root, names)
        else:
            raise CheckError("no such hand-in: %s" % handin)
        if "CMakeLists.txt" in names:
            return build_cmake(shown, root, folder)
        if any(name in names for name in MAKEFILES):
            return build_make(shown, root, folder)
        if not sources:
            raise BuildFailure(shown, "holds no program that linprobe-check can build: a C++ "
                               "(.cpp, .cc, .cxx), C (.c), Python (.py) or Java (.java) "
                               "source, or a folder with them, a Makefile or a CMakeLists.txt")
        return build_sources(shown, sources, folder)
    except OSError as error:
        raise CheckError("cannot build %s: %s" % (handin, error.strerror or error))


@contextlib.contextmanager
def build_folder(given):
    """Where a hand-in is built: the folder given, kept, or a temporary one.
    Under --user it is the user's, and the user's home."""
    if given:
        os.makedirs(given, exist_ok=True)
        made = contextlib.nullcontext(os.path.abspath(given))
    else:
        made = tempfile.TemporaryDirectory(prefix="linprobe-check-")
    with made as folder:
        if CONFINED:
            CONFINED[0].hand_over(folder)
            CONFINED[0].home = folder
        yield folder


def build_report(program, command, log):
    """How a hand-in was built, and the compiler's warnings: its report's first lines."""
    text = ("runs as: " if command == program else "built with: ") + shlex.join(command)
    return text + ("\n" + log.rstrip("\n") if log else "")


def build_and_check(args, scenarios, paint):
    """Builds the hand-in where --build names one, checks the program and gives
    the results file its points; the exit status."""
    names = {scenario.name for scenario in with_teachers(all_scenarios(args.seed), args.scenarios)}
    grading = read_weights(args.scenarios, names)
    args.count_beyond = args.count_beyond or grading.count_beyond
    if grading.total is not None and not sum(grading.points.get(scenario.name, 1)
                                             for scenario in scenarios
                                             if args.count_beyond or scenario.open is None):
        raise CheckError("the scenarios run have no points, and cannot make up a total of %g"
                         % grading.total)
    built = None
    if args.build:
        with build_folder(args.build_dir) as folder:
            args.command, command, log = build(args.build, folder)
            built = build_report(args.command, command, log)
            print(built + "\n", flush=True)
            status = check(args, scenarios, paint)
    else:
        status = check(args, scenarios, paint)
    if args.json:
        def finish(results):
            weigh(results, grading)
            if built:
                results["output"] = built + "\n\n" + results.get("output", "")
        rewrite_results(args.json, finish)
    return status


def graded_check(args, scenarios, paint):
    """build_and_check, with a results file of score 0 for a hand-in that does not build."""
    try:
        return build_and_check(args, scenarios, paint)
    except BuildFailure as failure:
        print(failure.report(), flush=True)
        if args.json:
            write_failure(args.json, failure.report())
        return FAILED


def first_hint(output):
    for line in output.split("\n"):
        if line.startswith("hint: "):
            return line[len("hint: "):]
    return ""


def class_row(args, scenarios, name):
    """One hand-in of a class, built and checked: its row of the table."""
    one = argparse.Namespace(**vars(args))
    one.build, one.build_dir = os.path.join(args.class_folder, name), None
    with tempfile.TemporaryDirectory(prefix="linprobe-class-") as folder:
        one.json = os.path.join(folder, "results.json")
        try:
            with contextlib.redirect_stdout(io.StringIO()):
                build_and_check(one, scenarios, Painter(False))
        except BuildFailure as failure:
            return [name, 0, 0, "(build)", failure.summary()]
        except CheckError as error:
            return [name, 0, 0, "", "linprobe-check: %s" % error]
        with open(one.json, encoding="utf-8") as file:
            tests = json.load(file)["tests"]
    tests = [test for test in tests if counted(test)]
    failed = [test for test in tests if test.get("status") != "passed"]
    passed = len(tests) - len(failed)
    return [name, passed, len(tests), failed[0]["name"] if failed else "",
            first_hint(failed[0]["output"]) if failed else ""]


def cell(value):
    """A value of the table, kept from being read as a formula by a spreadsheet."""
    text = str(value)
    return "'" + text if text[:1] in ("=", "+", "-", "@", "\t", "\r") else text


def check_class(args, scenarios):
    """Every hand-in of the class folder, built and checked: a CSV table on
    standard output, a line for each hand-in on standard error."""
    try:
        names = sorted(name for name in os.listdir(args.class_folder)
                       if not name.startswith(".") and name != "__MACOSX")
    except OSError as error:
        raise CheckError("cannot read the class folder %s: %s"
                         % (args.class_folder, error.strerror or error))
    table = csv.writer(sys.stdout, lineterminator="\n")
    table.writerow(["hand-in", "passed", "run", "first failing scenario", "hint"])
    every = True
    for name in names:
        row = class_row(args, scenarios, name)
        table.writerow([cell(value) for value in row])
        sys.stdout.flush()
        every = every and row[2] > 0 and row[1] == row[2]
        print("%s: %s" % (name, "%d of %d scenarios passed" % (row[1], row[2]) if row[2]
                          else row[4]), file=sys.stderr, flush=True)
    return PASSED if every else FAILED


def grading_usage(parser, args):
    """The grading options' rules of use, for parse()."""
    if args.command and (args.build or args.class_folder):
        parser.error("give PROGRAM, --build HAND-IN or --class DIR, one of them")
    if args.build and args.class_folder:
        parser.error("give --build or --class, not both")
    if args.class_folder and (args.json or args.build_dir):
        parser.error("--class writes its table to standard output: no --json or --build-dir")
    if args.build_dir and not args.build:
        parser.error("--build-dir goes with --build")


# ================================================================ end of grading

# ---------------------------------------------------------------- the command

class Painter:
    def __init__(self, on):
        self.on = on

    def __call__(self, text, colour):
        codes = {"green": "32", "red": "31", "yellow": "33", "bold": "1"}
        return "\033[%sm%s\033[0m" % (codes[colour], text) if self.on else text


def wants_colour(no_color):
    if no_color or os.environ.get("NO_COLOR") or not sys.stdout.isatty():
        return False
    return os.name != "nt" or "WT_SESSION" in os.environ or "TERM" in os.environ


def find_reference(given):
    if given:
        found = given if os.path.isfile(given) else shutil.which(given)
        if not found:
            raise CheckError("no such reference program: %s" % given)
        return [os.path.abspath(found)]
    here = os.path.dirname(os.path.abspath(__file__))
    for name in ("linprobe", "linprobe.exe"):
        beside = os.path.join(here, name)
        if os.path.isfile(beside) and os.access(beside, os.X_OK):
            return [beside]
    on_path = shutil.which("linprobe")
    if on_path:
        return [on_path]
    raise CheckError("cannot find linprobe beside the checker or on PATH; "
                     "give it with --reference PATH")


def find_program(command):
    found = shutil.which(command[0])
    if found:
        return [found] + command[1:]
    if os.path.isdir(command[0]):
        raise CheckError("%s is a folder, not a program" % command[0])
    executable = os.path.isfile(command[0]) and os.access(command[0], os.X_OK)
    if executable and os.sep not in command[0]:
        raise CheckError("%s is not on PATH; a program in the current folder is named %s"
                         % (command[0], os.path.join(os.curdir, command[0])))
    if os.path.splitext(command[0])[1].lower() in LANGUAGES and os.path.isfile(command[0]):
        raise CheckError("%s is a source file, not a program: --build %s builds it and checks "
                         "the program built" % (command[0], shlex.quote(command[0])))
    if os.path.exists(command[0]):
        raise CheckError("%s is not executable" % command[0])
    raise CheckError("no such program: %s" % command[0])


HELP_AFTER = """report:
  ok    SCENARIO           the program did as linprobe does
  FAIL  SCENARIO: WHAT     it did not; the first failure is shown in full
                           after the list, with a hint where one fits
  open  SCENARIO: WHAT     a scenario beyond the dialogue's rules (a refused
                           size, the end of input before a size or a word):
                           what the program did, not counted
  skip  SCENARIO: WHY      not run, after three timeouts in a row

exit status:
  0        every scenario counted passed
  1        a scenario counted failed, or a hand-in does not build
  2        a usage error, a program or linprobe that cannot run, or a
           teacher's scenario or weights.txt that is not right
  130 143  interrupted by SIGINT or SIGTERM

man linprobe-check has the whole of it."""


def positive(text):
    value = float(text)
    if not value > 0:
        raise argparse.ArgumentTypeError("must be a number of seconds above 0")
    return value


def parse(argv):
    parser = argparse.ArgumentParser(
        prog="linprobe-check", usage="%(prog)s [OPTIONS] PROGRAM [ARGS...]\n"
        "       %(prog)s [OPTIONS] --build HAND-IN\n       %(prog)s [OPTIONS] --class DIR",
        description="Run PROGRAM, a version of linprobe, on a set of scenarios and compare its "
                    "output and exit status byte for byte with linprobe's.",
        formatter_class=argparse.RawDescriptionHelpFormatter, epilog=HELP_AFTER)
    parser.add_argument("--list", action="store_true", help="list the scenarios and stop")
    parser.add_argument("--only", metavar="NAME", action="append",
                        help="run only scenario NAME (may be given more than once)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random dialogues (1)")
    parser.add_argument("--timeout", type=positive, default=10.0, metavar="S",
                        help="seconds a scenario may take (10)")
    parser.add_argument("--grace", type=positive, default=1.0, metavar="S",
                        help="seconds a silent program may take to show a prompt (1)")
    parser.add_argument("--reference", metavar="PATH", help="linprobe to compare with")
    parser.add_argument("--json", metavar="FILE", help="write the results in the autograders' "
                        "results.json format to FILE")
    parser.add_argument("--no-color", action="store_true", help="no colour, even at a terminal")
    parser.add_argument("--count-beyond", action="store_true", help="count the scenarios beyond "
                        "the dialogue's rules (refused sizes, the end of input before a size or "
                        "a word), which are otherwise run and not counted")
    parser.add_argument("--scenarios", metavar="DIR", help="one more scenario for every NAME.in "
                        "in DIR; their points in DIR/" + WEIGHTS)
    parser.add_argument("--build", metavar="HAND-IN", help="build HAND-IN, a source file or a "
                        "folder, and check the program built")
    parser.add_argument("--build-dir", metavar="DIR", help="build in DIR and keep it")
    parser.add_argument("--class", dest="class_folder", metavar="DIR", help="build and check "
                        "every hand-in in DIR; a CSV table on standard output")
    parser.add_argument("--save-expectations", metavar="FILE", help="run linprobe on every "
                        "scenario, write what each expects to FILE (for its owner alone) and stop")
    parser.add_argument("--expectations", metavar="FILE", help="take what the scenarios expect "
                        "from FILE, written by --save-expectations; linprobe is not run")
    parser.add_argument("--user", metavar="NAME", help="with --build, as root on Linux: build "
                        "and run the hand-in as user NAME, HOME its build folder, and end all "
                        "of NAME's processes after each run")
    parser.add_argument("command", nargs=argparse.REMAINDER, metavar="PROGRAM [ARGS...]")
    args = parser.parse_args(argv)
    if args.command[:1] == ["--"]:
        del args.command[0]
    if not (args.list or args.command or args.build or args.class_folder
            or args.save_expectations):
        parser.error("PROGRAM is missing")
    grading_usage(parser, args)
    if args.save_expectations and (args.command or args.build or args.class_folder
                                   or args.expectations):
        parser.error("--save-expectations runs linprobe alone: no PROGRAM, --build, --class "
                     "or --expectations")
    if args.expectations and args.reference:
        parser.error("--expectations stands in for linprobe: no --reference")
    if args.user and not args.build:
        parser.error("--user goes with --build")
    return parser, args


def choose(parser, args):
    scenarios = with_teachers(all_scenarios(args.seed), args.scenarios)
    if args.only:
        known = {scenario.name for scenario in scenarios}
        unknown = [name for name in args.only if name not in known]
        if unknown:
            parser.error("no scenario named %s (--list names them)" % ", ".join(unknown))
        scenarios = [scenario for scenario in scenarios if scenario.name in args.only]
    return scenarios


def rerun_command(args, scenario):
    words = ["linprobe-check", "--only", scenario.name]
    for option, value, default in (("--seed", args.seed, 1), ("--timeout", args.timeout, 10.0),
                                   ("--grace", args.grace, 1.0),
                                   ("--reference", args.reference, None),
                                   ("--scenarios", args.scenarios, None)):
        if value != default:
            words += [option, "%g" % value if isinstance(value, float) else str(value)]
    if args.count_beyond and scenario.open:
        words.append("--count-beyond")
    if args.build:
        words += ["--build", args.build]
    else:
        if args.command[:1] and args.command[0].startswith("-"):
            words.append("--")
        words += args.command
    return subprocess.list2cmdline(words) if os.name == "nt" else shlex.join(words)


def notes_said(verdicts):
    """Each note of the verdicts once, with how many scenarios it was made in."""
    found = {}
    for verdict in verdicts:
        if verdict.note:
            found[verdict.note] = found.get(verdict.note, 0) + 1
    return ["note: %s (%d scenario%s)" % (note, count, "" if count == 1 else "s")
            for note, count in found.items()]


def json_test(verdict, text):
    """A test of the results file; one beyond the dialogue's rules is worth nothing."""
    if not verdict.counted:
        return {"name": verdict.scenario.name, "score": 0, "max_score": 0, "output": text,
                "extra_data": {"beyond_the_rules": verdict.scenario.open[0]}}
    return {"name": verdict.scenario.name, "score": 1 if verdict.passed else 0, "max_score": 1,
            "status": "passed" if verdict.passed else "failed", "output": text}


def summary(verdicts):
    """The report's last lines: the scenarios passed of those counted, and
    those not counted."""
    graded = [verdict for verdict in verdicts if verdict.counted]
    lines = ["%d of %d scenarios passed" % (sum(v.passed for v in graded), len(graded))]
    aside = len(verdicts) - len(graded)
    if aside:
        lines.insert(0, "%d scenario%s beyond the dialogue's rules, run and not counted "
                        "(--count-beyond counts them)" % (aside, "" if aside == 1 else "s"))
    return lines


def write_json(path, verdicts, texts, said=()):
    tests = [json_test(verdict, text) for verdict, text in zip(verdicts, texts)]
    passed = sum(test["score"] for test in tests)
    summary_lines = summary(verdicts)
    results = {"score": passed, "output": "\n".join(list(said) + summary_lines), "tests": tests}
    try:
        dump_results(path, results)
    except OSError as error:
        raise CheckError("cannot write %s: %s" % (path, error.strerror or error))


def run_scenario(reference, command, scenario, args):
    expectation = Expectation(reference, scenario)
    limit = max(args.timeout, scenario.timeout or 0)
    try:
        outcome = follow(command, expectation, limit, args.grace)
    except OSError as error:
        raise CheckError("cannot run %s: %s" % (args.command[0], error.strerror or error))
    return judge(expectation, outcome, limit, args.grace)


def check(args, scenarios, paint):
    if args.expectations:
        reference = SavedReference(args.expectations)
    else:
        reference = Reference(find_reference(args.reference))
    command = find_program(args.command)
    verdicts, texts = [], []
    timeouts = 0  # in a row
    for scenario in scenarios:
        if timeouts >= TIMEOUTS_IN_A_ROW:
            verdict = Verdict(scenario)
            verdict.problems.append("not run, after %d scenarios in a row that did not end in "
                                    "time" % timeouts)
            verdict.counted = args.count_beyond or scenario.open is None
            verdicts.append(verdict)
            texts.append(verdict.problems[0])
            print("%s  %s: %s" % (paint("skip", "yellow"), scenario.name, texts[-1]), flush=True)
            continue
        verdict = run_scenario(reference, command, scenario, args)
        verdict.counted = args.count_beyond or scenario.open is None
        timeouts = timeouts + 1 if verdict.timed_out else 0
        verdicts.append(verdict)
        text = "passed" if verdict.passed else "\n".join(
            account(verdict, rerun_command(args, scenario)))
        if not verdict.counted:
            texts.append(verdict.beyond() + ("" if verdict.passed else "\n" + text))
            print("%s  %s: %s" % (paint("open", "yellow"), scenario.name, verdict.beyond()),
                  flush=True)
        elif verdict.passed:
            texts.append(text)
            print("%s  %s" % (paint("ok  ", "green"), scenario.name), flush=True)
        else:
            texts.append(text)
            print("%s  %s: %s" % (paint("FAIL", "red"), scenario.name,
                                  "; ".join(verdict.problems)), flush=True)
    failed = [i for i, verdict in enumerate(verdicts) if verdict.counted and not verdict.passed]
    if failed:
        print()
        print(paint("The first failure:", "bold"))
        for line in texts[failed[0]].split("\n"):
            print("  " + (paint(line, "yellow") if line.startswith("hint: ") else line))
    said = notes_said(verdicts)
    print()
    for line in said + summary(verdicts):
        print(line)
    if args.json:
        write_json(args.json, verdicts, texts, said)
    return FAILED if failed else PASSED


class Interrupted(Exception):
    """SIGTERM, on its way out as KeyboardInterrupt is for SIGINT."""

    def __init__(self, number):
        super().__init__(number)
        self.number = number


def stop_on_signal(number, _frame):
    raise Interrupted(number)


def main(argv):
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(errors="backslashreplace")
    parser, args = parse(argv)
    signal.signal(signal.SIGTERM, stop_on_signal)
    adopt_orphans()
    try:
        if args.user:
            CONFINED.append(Confinement(args.user))
        scenarios = choose(parser, args)
        if args.save_expectations:
            every = with_teachers(all_scenarios(args.seed), args.scenarios)
            save_expectations(args.save_expectations, Reference(find_reference(args.reference)),
                              every)
            return PASSED
        if args.list:
            # A teacher's folder is read whole, its weights too, so that a
            # bundle that holds it is made only where every hand-in can be graded.
            read_weights(args.scenarios, {scenario.name for scenario in scenarios})
            width = max(len(scenario.name) for scenario in scenarios) + 2
            for scenario in scenarios:
                aside = " (beyond the dialogue's rules: %s)" % scenario.open[0] \
                    if scenario.open else ""
                print("%-*s%s%s" % (width, scenario.name, scenario.about, aside))
            return PASSED
        if args.class_folder:
            return check_class(args, scenarios)
        return graded_check(args, scenarios, Painter(wants_colour(args.no_color)))
    except (KeyboardInterrupt, Interrupted) as stop:
        # The program checked has been ended on the way out of its run.
        print("linprobe-check: interrupted", file=sys.stderr)
        return 128 + getattr(stop, "number", signal.SIGINT)
    except CheckError as error:
        if args.json:
            write_failure(args.json, "linprobe-check: %s" % error)
        print("linprobe-check: %s" % error, file=sys.stderr)
        return USAGE
    except BrokenPipeError:
        # The reader of the report has gone, as `| head` does; so has the report.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return FAILED


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
