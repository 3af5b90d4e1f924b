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


class Follower:
    """The program followed through one scenario: its output compared as it
    comes, each input line sent once its prompt is in, and what it did
    recorded in outcome.  Each method is one stage of the run, in the
    order follow() calls them."""

    def __init__(self, command, expectation, timeout, grace):
        self.expectation = expectation
        self.graded = graded = expectation.graded
        self.allowed = len(graded) + (expectation.after_end if expectation.status is None else 0)
        self.again = expectation.again
        self.grace = grace
        self.outcome = Outcome()
        self.started = time.monotonic()
        self.child = Child(command, cap=max(self.allowed, len(expectation.output),
                                            len(self.again or b"")) + (1 << 20))
        self.deadline = self.started + timeout
        self.output_ended = self.exited = self.stopped = False
        self.agreed = 0  # output[:agreed] is graded[:agreed]
        self.agreed_again = 0  # output[:agreed_again] is again[:agreed_again]
        self.settle = min(0.1, grace / 4)  # the silence after which the processor time is read
        self.fed = 0  # input lines sent

    def diverged(self):
        out, graded = self.outcome.output, self.graded
        if self.expectation.status is not None and len(out) > len(graded):
            return True
        shared = min(len(out), len(graded))
        if out[self.agreed:shared] != graded[self.agreed:shared]:
            return True
        self.agreed = shared  # output comes in small pieces: each is compared once
        return False

    def inserts_again(self):
        """Whether the output so far is linprobe's with the last word inserted
        again after the end of input, as far as that goes where the abort
        ends it, and as far as the output goes where the bound cuts it."""
        again = self.again
        if again is None:
            return False
        out = self.outcome.output
        shared = min(len(out), len(again))
        if out[self.agreed_again:shared] != again[self.agreed_again:shared]:
            return False
        self.agreed_again = shared
        return len(out) <= len(again) or self.expectation.again_status is None

    def receive(self, wait):
        """One event, False when none came in wait seconds."""
        try:
            kind, chunk = self.child.events.get(timeout=max(0.0, wait))
        except queue.Empty:
            return False
        if kind == "exit":
            self.exited = self.exited or not self.stopped
            self.child.group.end()  # the program is gone: so is all it started
        elif kind == "full":
            self.outcome.endless = True
        elif not chunk:
            self.output_ended = True
        else:
            self.outcome.output += chunk
        return True

    def waited(self, cpu):
        """Whether the program has, since cpu = (when, processor seconds) was
        taken, been waiting for input."""
        since, before = cpu
        group = self.child.group
        if before is None or group.waits_for_input() is not True:
            return False
        used = group.cpu_seconds()
        return used is not None and used - before <= IDLE * (time.monotonic() - since)

    def wait_for(self, offset, prompt=True):
        """True once the program has written graded[:offset].  Its processor
        time is read once it has been silent for a moment, not after every
        piece of output: reading it looks at every process of the system."""
        outcome, grace = self.outcome, self.grace
        silent_since, cpu = time.monotonic(), None
        while len(outcome.output) < offset:
            if self.exited or self.output_ended or outcome.endless or self.diverged():
                return False
            now = time.monotonic()
            if now >= self.deadline:
                outcome.timed_out = True
                outcome.silent = offset if prompt else None
                return False
            if now - silent_since >= grace:
                # What it wrote just before its read may still be on its way.
                if prompt and cpu is not None and self.waited(cpu) \
                        and not self.receive(self.settle):
                    outcome.unprompted = offset
                    return False
                silent_since, cpu = now, None  # working: it has its time
            wait = min(self.deadline, silent_since + grace) - now
            if self.receive(wait if cpu is not None else min(wait, self.settle)):
                silent_since, cpu = time.monotonic(), None
            elif cpu is None:
                cpu = (time.monotonic(), self.child.group.cpu_seconds())
        return not self.diverged()

    def asks(self, offset):
        """Whether linprobe reads input at offset; after its abort it reads none."""
        return self.expectation.status is None or offset < len(self.graded)

    def feed(self):
        """Sends each input line once its prompt is in, as far as the program
        keeps up; then waits for the last prompt, before input ends."""
        feeds = self.expectation.feeds
        for offset, line in feeds:
            if not self.wait_for(offset, prompt=self.asks(offset)):
                return
            self.child.lines.put(line)
            self.fed += 1
        self.wait_for(len(self.graded), prompt=self.asks(len(self.graded)))

    def tell_reads_ahead(self):
        """For a program that waited for input with its prompt unwritten: one
        more line tells a prompt left in its buffer from one that it has not
        written yet, as it reads ahead (peeks past the line's end, say, or
        reads all its input first)."""
        outcome, feeds = self.outcome, self.expectation.feeds
        had_prompted, shown = self.fed > 0, len(outcome.output)
        if self.fed < len(feeds):
            self.child.lines.put(feeds[self.fed][1])
            self.fed += 1
        until = min(self.deadline, time.monotonic() + self.grace)
        while len(outcome.output) == shown and not (self.exited or self.output_ended):
            if not self.receive(until - time.monotonic()):
                break
        while len(outcome.output) > shown \
                and self.receive(min(self.settle, until - time.monotonic())):
            pass
        out = bytes(outcome.output)
        if len(out) > shown and self.graded.startswith(out) and not out.endswith(b"\n"):
            # A prompt that waits for its answer: the read flushed it.
            outcome.reads_ahead = True
        elif had_prompted and len(out) == shown:
            # It flushed a prompt before, and this line brought nothing.
            outcome.reads_ahead = True
        elif had_prompted and len(out) > shown and not self.exited:
            # The line's answer brought the prompt: it was in the buffer.
            outcome.reads_ahead = False
        else:
            outcome.reads_ahead = None  # either: the program's end shows all at once

    def end_input(self):
        """Sends the lines not sent yet, then ends the input."""
        for _, line in self.expectation.feeds[self.fed:]:
            self.child.lines.put(line)
        self.child.lines.put(None)

    def watch_the_end(self):
        """Once its input has ended, a program ends by itself, and writes no
        more than one more store on the way; or it inserts its last word
        again as linprobe narrates it, to the abort or to the bound, where
        it is stopped once it has written them all."""
        outcome, again = self.outcome, self.again
        while not (self.exited or outcome.endless):
            if self.inserts_again():
                if self.expectation.again_status is None and len(outcome.output) >= len(again):
                    outcome.again = True
                    return
            elif len(outcome.output) > self.allowed and not self.diverged():
                outcome.beyond = True
                return
            now = time.monotonic()
            if now >= self.deadline:
                outcome.timed_out = True
                return
            self.receive(self.deadline - now)

    def stop(self):
        """Stops the program, reads what it wrote before its exit to the end
        of the pipe, and judges how its output ended."""
        outcome, expectation = self.outcome, self.expectation
        outcome.seconds = time.monotonic() - self.started
        self.stopped = True
        self.child.group.end()
        drain = time.monotonic() + 5
        while not self.output_ended and not outcome.endless and time.monotonic() < drain:
            self.receive(drain - time.monotonic())
        if self.exited and bytes(outcome.output) == self.again:
            outcome.again = True
        elif len(outcome.output) > self.allowed and not self.diverged() \
                and expectation.status is None and not outcome.again:
            outcome.beyond = True
        outcome.ended_input = expectation.status is None and not self.diverged() \
            and len(outcome.output) >= len(self.graded)


def follow(command, expectation, timeout, grace):
    """Runs command on the scenario, each line sent only once its prompt is
    in, then waits for the program to end by itself."""
    run = Follower(command, expectation, timeout, grace)
    outcome = run.outcome
    try:
        run.feed()
        if outcome.unprompted is not None:
            run.tell_reads_ahead()
        run.end_input()
        run.watch_the_end()
        run.stop()
    finally:
        status = run.child.stop()
    if run.exited and not (outcome.beyond or outcome.endless):
        outcome.status = status
    outcome.errors = bytes(run.child.errors)
    return outcome
