# SPDX-License-Identifier: MIT
"""The verdicts rendered, three ways: the text report, a line a scenario
as each is judged and the first failure in full; the autograders' results
file, with what goes into it capped; and a class's table, a row a
hand-in.  Each reads the verdicts; none reads another's text."""
import json
import os
import sys

from . import CheckError
from .building import BUILD_LOG_LIMIT
from .lines import body, excerpt, split_lines, visible
from .system import end_all_started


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


def failures(verdicts):
    """The verdicts of the scenarios counted that failed."""
    return [verdict for verdict in verdicts if verdict.counted and not verdict.passed]


def input_lines(data):
    shown = []
    for number, line in enumerate(split_lines(data)[:30], 1):
        piece, more = excerpt(body(line), 0)
        shown.append("  %3d  %s%s" % (number, visible(piece)[1:-1], more))
    if len(split_lines(data)) > 30:
        shown.append("       ...")
    return shown


def account(verdict, paint=None):
    """The full report of one failed scenario, as lines of text; its hint
    in colour where paint gives colour."""
    scenario = verdict.scenario
    text = ["%s: %s" % (scenario.name, scenario.about), "input:"]
    text += input_lines(scenario.data)
    text += verdict.details
    if verdict.hint:
        line = "hint: " + verdict.hint
        text.append(paint(line, "yellow") if paint else line)
    text.append("to run it alone: " + verdict.rerun)
    return text


def scenario_line(verdict, paint):
    """The scenario's line of the report, written as soon as it is judged."""
    name = verdict.scenario.name
    if verdict.skipped:
        return "%s  %s: %s" % (paint("skip", "yellow"), name, verdict.problems[0])
    if not verdict.counted:
        return "%s  %s: %s" % (paint("open", "yellow"), name, verdict.beyond())
    if verdict.passed:
        return "%s  %s" % (paint("ok  ", "green"), name)
    return "%s  %s: %s" % (paint("FAIL", "red"), name, "; ".join(verdict.problems))


def notes_said(verdicts):
    """Each note of the verdicts once, with how many scenarios it was made in."""
    found = {}
    for verdict in verdicts:
        if verdict.note:
            found[verdict.note] = found.get(verdict.note, 0) + 1
    return ["note: %s (%d scenario%s)" % (note, count, "" if count == 1 else "s")
            for note, count in found.items()]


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


def ending(verdicts, paint):
    """The report's lines after the scenarios': the first failure in full,
    the notes and the summary."""
    lines = []
    failed = failures(verdicts)
    if failed:
        lines += ["", paint("The first failure:", "bold")]
        lines += ["  " + line for line in account(failed[0], paint)]
    return lines + [""] + notes_said(verdicts) + summary(verdicts)


# ---- the results file

RESULTS_LIMIT = 500000  # bytes of a results file
OUTPUT_LIMIT = BUILD_LOG_LIMIT + 4000  # characters of its output: a build report and a summary
TEST_OUTPUT_LIMIT = 10000  # characters of a test's output, where the whole file allows


def test_text(verdict):
    """What the results file says of a scenario: "passed", the reason it was
    not run, or the failure in full; for one beyond the dialogue's rules,
    what the program did first."""
    if verdict.skipped:
        return verdict.problems[0]
    text = "passed" if verdict.passed else "\n".join(account(verdict))
    if not verdict.counted:
        return verdict.beyond() + ("" if verdict.passed else "\n" + text)
    return text


def json_test(verdict, text):
    """A test of the results file; one beyond the dialogue's rules is worth nothing."""
    if not verdict.counted:
        return {"name": verdict.scenario.name, "score": 0, "max_score": 0, "output": text,
                "extra_data": {"beyond_the_rules": verdict.scenario.open[0]}}
    return {"name": verdict.scenario.name, "score": 1 if verdict.passed else 0, "max_score": 1,
            "status": "passed" if verdict.passed else "failed", "output": text}


def results_of(verdicts):
    """The results file of the verdicts, a point a scenario counted, before
    the teacher's weights are given."""
    tests = [json_test(verdict, test_text(verdict)) for verdict in verdicts]
    return {"score": sum(test["score"] for test in tests),
            "output": "\n".join(notes_said(verdicts) + summary(verdicts)), "tests": tests}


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


def write_results(path, results):
    try:
        dump_results(path, results)
    except OSError as error:
        raise CheckError("cannot write %s: %s" % (path, error.strerror or error))


def write_failure(path, message):
    """A results file of score 0 whose output is message: for a check that could not run."""
    try:
        dump_results(path, {"score": 0, "output": message, "tests": []})
    except (OSError, CheckError):
        pass  # the error that brought us here is reported already


# ---- a class's table

def cell(value):
    """A value of the table, kept from being read as a formula by a spreadsheet."""
    text = str(value)
    return "'" + text if text[:1] in ("=", "+", "-", "@", "\t", "\r") else text


def class_row(name, verdicts):
    """A hand-in's row of the class's table: the scenarios counted passed
    and run, the first that failed and its hint."""
    counted = [verdict for verdict in verdicts if verdict.counted]
    failed = failures(verdicts)
    return [name, len(counted) - len(failed), len(counted),
            failed[0].scenario.name if failed else "", (failed[0].hint or "") if failed else ""]
