# SPDX-License-Identifier: MIT
"""One run of the program checked: each line of input sent once its
prompt is on screen, the output read as it comes, and what happened
recorded in an Outcome for judging."""
import queue
import subprocess
import threading
import time
from .system import Group


IDLE = 0.05  # share of a processor that a program waiting for input may still use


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
