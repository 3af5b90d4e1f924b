# SPDX-License-Identifier: MIT
"""Judging: an Outcome of a run compared with its Expectation, which
gives a Verdict, the data that every rendering of the report reads."""
import re
import signal

from .expectations import common_length
from .hints import crash_hint, hint, size_line_hint
from .lines import EXCERPT, Place, body, excerpt, last_field, shown, split_lines, visible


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
        self.skipped = False  # not run, after too many timeouts in a row
        self.rerun = None   # the command that runs this scenario alone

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
