# SPDX-License-Identifier: MIT
"""The verdicts rendered: a failure's account, the summary, and the
autograders' results file with what goes into it capped."""
import json
import os
import sys
from . import CheckError
from .building import BUILD_LOG_LIMIT
from .lines import body, excerpt, split_lines, visible
from .system import end_all_started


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


def cell(value):
    """A value of the table, kept from being read as a formula by a spreadsheet."""
    text = str(value)
    return "'" + text if text[:1] in ("=", "+", "-", "@", "\t", "\r") else text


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
