# SPDX-License-Identifier: MIT
"""Grading: teachers' scenarios and their points, the results file of a
hand-in built and checked, and a class's table."""
import argparse
import contextlib
import csv
import io
import os
import re
import sys

from . import CheckError, FAILED, PASSED, report
from .building import BuildFailure, build, build_folder, build_report
from .checking import check
from .report import Painter, cell, failures, results_of, write_failure, write_results
from .rules import LARGEST_SIZE, SPACE, size_read
from .scenarios import Scenario, all_scenarios


SCENARIO_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]*")
SCENARIO_LIMIT = 1 << 20  # bytes of a teacher's scenario
WEIGHTS = "weights.txt"
VISIBILITIES = ("visible", "hidden", "after_due_date", "after_published")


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


def build_and_check(args, scenarios, paint):
    """Builds the hand-in where --build names one, checks the program and,
    with --json, writes the results file with the teacher's points; the
    verdicts."""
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
            verdicts = check(args, scenarios, paint)
    else:
        verdicts = check(args, scenarios, paint)
    if args.json:
        results = results_of(verdicts)
        weigh(results, grading)
        if built:
            results["output"] = built + "\n\n" + results["output"]
        write_results(args.json, results)
    return verdicts


def graded_check(args, scenarios, paint):
    """build_and_check, with a results file of score 0 for a hand-in that
    does not build; the exit status."""
    try:
        return FAILED if failures(build_and_check(args, scenarios, paint)) else PASSED
    except BuildFailure as failure:
        print(failure.report(), flush=True)
        if args.json:
            write_failure(args.json, failure.report())
        return FAILED


def class_row(args, scenarios, name):
    """One hand-in of a class, built and checked: its row of the table."""
    one = argparse.Namespace(**vars(args))
    one.build, one.build_dir, one.json = os.path.join(args.class_folder, name), None, None
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            verdicts = build_and_check(one, scenarios, Painter(False))
    except BuildFailure as failure:
        return [name, 0, 0, "(build)", failure.summary()]
    except CheckError as error:
        return [name, 0, 0, "", "linprobe-check: %s" % error]
    return report.class_row(name, verdicts)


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
