#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of linprobe-check's grading side: a teacher's scenarios and their
points, hand-ins built by the checker, a class run, and the autograder
bundle run as the autograding service runs it.

usage: grading_test.py CHECKER LEARNERS SOURCE BUNDLE [TEST...]
  CHECKER   the checker in the build folder, beside linprobe
  LEARNERS  the folder of the built learner programs
  SOURCE    the project's source folder
  BUNDLE    the autograder bundle, linprobe-autograder.zip
"""
import concurrent.futures
import csv
import functools
import json
import os
import queue
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import types
import unittest
import zipfile

CHECKER, LEARNERS, SOURCE, BUNDLE = map(os.path.abspath, sys.argv[1:5])
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from lib.program import snapshot, still_running  # noqa: E402  (tests/lib, beside this folder)
from lib.scenarios import SCENARIO  # noqa: E402
try:
    import pwd
except ImportError:
    pwd = None  # Windows: the autograder's tests are for Linux
PATIENCE = 300  # seconds after which a checker that has not ended is a failure


def learner(mistake=None):
    return os.path.join(LEARNERS, "learner" if mistake is None else "learner-" + mistake)


def check(*words, cwd=None):
    """The checker's exit status, standard output and standard error."""
    done = subprocess.run([sys.executable, CHECKER, *words], capture_output=True, cwd=cwd,
                          timeout=PATIENCE, text=True, encoding="utf-8", errors="replace")
    return done.returncode, done.stdout, done.stderr


def fixture(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as file:
        return file.read()


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
    return path


def read_json(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


@functools.lru_cache(maxsize=None)
def checker_module():
    """The checker's package, taken from inside the command built, with
    every one of its modules."""
    if CHECKER not in sys.path:
        sys.path.insert(0, CHECKER)
    import linprobe_check.command  # noqa: F401 (it imports every other module)
    return sys.modules["linprobe_check"]


def linprobes_step():
    """The checker's PROBE_STEP, which the hand-ins made of the fixtures are given."""
    return checker_module().rules.PROBE_STEP


def with_step(source, placeholder, written):
    """source with linprobe's step written at its one placeholder."""
    if source.count(placeholder) != 1:
        raise ValueError("%r is not once in the fixture" % placeholder)
    return source.replace(placeholder, written % linprobes_step())


def learner_source(mistake=None):
    """learner.cpp as a hand-in: with linprobe's step, and its mistake written
    in, where it has one."""
    source = "#define PROBE_STEP %d\n%s" % (linprobes_step(), fixture("learner.cpp"))
    return source if mistake is None else "#define MISTAKE_%s\n%s" % (mistake, source)


def python_learner_source():
    """learner.py as a hand-in, away from the checker: with linprobe's step."""
    return with_step(fixture("learner.py"), "\nSTEP = None\n", "\nSTEP = %d\n")


def fixture_file(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8") as file:
        return file.read()


def hand_ins(folder):
    """The three hand-ins of a class: correct, wrong and one that does not compile."""
    write(os.path.join(folder, "correct.cpp"), learner_source())
    write(os.path.join(folder, "wrong.cpp"), learner_source("LOAD_INT"))
    shutil.copy(os.path.join(HERE, "handins", "does-not-compile.cpp"), folder)
    return [os.path.join(folder, name)
            for name in ("correct.cpp", "wrong.cpp", "does-not-compile.cpp")]


# A teacher's folder: two scenarios of their own, one to be seen only after
# the deadline, and a built-in one that counts nothing.  7 and hashtable:
# its folding sum is 2^31 or more, which a signed remainder gets wrong.
TEACHERS = {
    "plain.in": "10\ncat dog\n",
    "secret.in": "7\nhashtable zzzzzzzzz\n",
    "weights.txt": "# the assignment is worth 10 points\ntotal 10\n\n"
                   "plain 2\nsecret 3 after_due_date  # after the deadline\n%s 0\n"
                   % SCENARIO["wrap"],
}
CHOSEN = ["--only", "plain", "--only", "secret", "--only", SCENARIO["wrap"]]


class Scenarios(unittest.TestCase):
    """A teacher's folder: scenarios graded like the built-in ones, their
    points scaled to the total, and the hidden one marked for the service."""

    def teachers_folder(self, folder, **changed):
        for name, text in dict(TEACHERS, **changed).items():
            if text is not None:
                write(os.path.join(folder, "scenarios", name), text)
        return os.path.join(folder, "scenarios")

    def test_points_and_visibility(self):
        with tempfile.TemporaryDirectory() as folder:
            scenarios = self.teachers_folder(folder)
            results = {}
            for program in ("correct", "signed-remainder"):
                path = os.path.join(folder, program + ".json")
                mistake = None if program == "correct" else program
                status, output, errors = check("--scenarios", scenarios, "--json", path,
                                               *CHOSEN, learner(mistake))
                self.assertEqual(errors, "")
                results[program] = (status, output, read_json(path))
        status, output, correct = results["correct"]
        self.assertEqual(status, 0, output)
        self.assertIn("3 of 3 scenarios passed", output)
        tests = {test["name"]: test for test in correct["tests"]}
        self.assertEqual(correct["score"], 10)
        # 2 + 3 + 0 points, scaled to 10
        self.assertEqual({name: (test["score"], test["max_score"]) for name, test in tests.items()},
                         {"plain": (4, 4), "secret": (6, 6), SCENARIO["wrap"]: (0, 0)})
        self.assertEqual({name: test.get("visibility") for name, test in tests.items()},
                         {"plain": None, "secret": "after_due_date", SCENARIO["wrap"]: None})

        status, output, wrong = results["signed-remainder"]
        self.assertEqual(status, 1, output)
        self.assertEqual(wrong["score"], 4)
        secret = next(test for test in wrong["tests"] if test["name"] == "secret")
        self.assertEqual((secret["score"], secret["status"]), (0, "failed"))
        self.assertIn("secret: from ", secret["output"])
        self.assertIn("\nhint: ", secret["output"])
        self.assertIn("to run it alone: linprobe-check --only secret --scenarios ", output)

    def test_scaled_points_add_up_to_the_score(self):
        """Each test's points are rounded; the score is their sum.  A total of
        1 over six scenarios, three passed, was once 0.5 over tests that add
        up to 0.5001."""
        checker = checker_module()
        # (points of each scenario, which passed, the total)
        cases = [([1] * 6, [1, 0, 0, 1, 0, 1], 1), ([1] * 7, [1, 1, 0, 1, 1, 0, 1], 10),
                 ([2, 3, 0.5, 7], [1, 0, 1, 1], 3.5593), ([1, 1, 1], [0, 0, 0], 10)]
        for points, passed, total in cases:
            with self.subTest(points=points, passed=passed, total=total):
                grading = checker.grading.Grading()
                grading.total = total
                grading.points = {"t%d" % i: value for i, value in enumerate(points)}
                results = {"tests": [{"name": "t%d" % i, "score": score, "max_score": 1}
                                     for i, score in enumerate(passed)]}
                checker.grading.weigh(results, grading)
                tests = results["tests"]
                self.assertEqual(results["score"],
                                 checker.grading.tidy(sum(test["score"] for test in tests)))
                self.assertAlmostEqual(sum(test["max_score"] for test in tests), total, 9)

    def test_list_names_them(self):
        with tempfile.TemporaryDirectory() as folder:
            status, output, _ = check("--scenarios", self.teachers_folder(folder), "--list")
        names = [line.split()[0] for line in output.strip().split("\n")]
        self.assertEqual(status, 0)
        self.assertEqual(names[-2:], ["plain", "secret"])
        self.assertIn(SCENARIO["wrap"], names)

    def test_a_folder_without_weights_gives_a_point_each(self):
        with tempfile.TemporaryDirectory() as folder:
            scenarios = self.teachers_folder(folder, **{"weights.txt": None})
            path = os.path.join(folder, "results.json")
            status, output, _ = check("--scenarios", scenarios, "--json", path,
                                      "--only", "plain", "--only", "secret",
                                      learner("signed-remainder"))
            results = read_json(path)
        self.assertEqual(status, 1, output)
        self.assertEqual(results["score"], 1)
        self.assertEqual([(test["score"], test["max_score"]) for test in results["tests"]],
                         [(1, 1), (0, 1)])
        self.assertNotIn("visibility", results["tests"][1])

    def test_errors(self):
        # (what the folder holds beside the teacher's files, the message)
        cases = [
            ({"bad name.in": "10\ncat\n"}, "a scenario's name is made of letters"),
            ({"total.in": "10\ncat\n"}, "is not 'total'"),
            ({"no-size.in": "abc\n0 10\n"}, "no-size.in cannot be graded: it holds no table "
                                             "size from 1 to 2147483647 that the program would "
                                             "take"),
            ({"empty.in": ""}, "empty.in cannot be graded: it holds no table size"),
            ({"beyond.in": "10\ncat\n"}, "is not 'total' or 'beyond'"),
            ({"weights.txt": "beyond 1\n"}, "weights.txt:1: one line 'beyond count' counts the "
                                            "scenarios beyond the dialogue's rules"),
            ({SCENARIO["wrap"] + ".in": "7\nabc\n"}, SCENARIO["wrap"] + ".in in "),
            ({"weights.txt": "typo 1\n"}, "weights.txt:1: no scenario named typo"),
            ({"weights.txt": "plain -1\n"}, "weights.txt:1: -1 is not a number of points"),
            ({"weights.txt": "\nplain 1 later\n"}, "weights.txt:2: a line is NAME POINTS, then"),
            ({"weights.txt": "plain 1\nplain 2\n"}, "weights.txt:2: plain is named a second time"),
            ({"weights.txt": "total 0\n"}, "weights.txt:1: the total has to be above 0"),
            ({"weights.txt": "total 5\nplain 0\nsecret 0\n"}, "the scenarios run have no points"),
        ]
        for files, message in cases:
            with self.subTest(files=files), tempfile.TemporaryDirectory() as folder:
                scenarios = self.teachers_folder(folder, **files)
                path = os.path.join(folder, "results.json")
                status, output, errors = check("--scenarios", scenarios, "--json", path,
                                               "--only", "plain", "--only", "secret",
                                               learner())
                self.assertEqual(status, 2, output + errors)
                self.assertIn(message, errors)
                self.assertEqual(len(errors.strip().split("\n")), 1, errors)
                results = read_json(path)
                self.assertEqual(results["score"], 0)
                self.assertIn(message, results["output"])
                # --list, which the autograder bundle's build runs, refuses the
                # same folder; the points of the scenarios run are the run's own.
                if "the scenarios run" not in message:
                    status, _, errors = check("--scenarios", scenarios, "--list")
                    self.assertEqual(status, 2, errors)
                    self.assertIn(message, errors)

    def test_scenarios_beyond_the_rules(self):
        """A teacher's scenario may start with refused sizes, which makes it
        one beyond the dialogue's rules, as refused-sizes is: run, shown,
        worth nothing until weights.txt or --count-beyond counts it.  10abc
        is the size 10 and the word abc, within the rules.  The program that
        follows the rules to the letter crashes on size 0 there."""
        teachers = {"refused.in": "0\n10\ncat\n", "joined.in": "10abc\n",
                    "weights.txt": "total 10\nrefused 2\njoined 3\nrefused-sizes 5\n"}
        only = ["--only", "refused", "--only", "joined", "--only", SCENARIO["refused sizes"]]
        program = learner("as-written")
        line = ("open  %s: beyond the dialogue's rules (a size below 1), not counted: crashes on "
                "size 0 with signal SIGFPE (Floating point exception)\n")
        with tempfile.TemporaryDirectory() as folder:
            scenarios = self.teachers_folder(folder, **teachers)
            status, listed, _ = check("--scenarios", scenarios, "--list")
            self.assertEqual(status, 0)
            self.assertRegex(listed, r"\nrefused +from .*refused\.in \(beyond the dialogue's "
                                     r"rules: a size below 1\)\n")
            self.assertRegex(listed, r"\njoined +from .*joined\.in\n")
            path = os.path.join(folder, "results.json")
            status, output, _ = check("--scenarios", scenarios, "--json", path, *only, program)
            self.assertEqual(status, 0, output)
            for name in (SCENARIO["refused sizes"], "refused"):
                self.assertIn(line % name, output)
            self.assertIn("ok    joined\n", output)
            self.assertIn("\n2 scenarios beyond the dialogue's rules, run and not counted "
                          "(--count-beyond counts them)\n1 of 1 scenarios passed\n", output)
            results = read_json(path)
            self.assertEqual(results["score"], 10)
            tests = {test["name"]: test for test in results["tests"]}
            self.assertEqual({name: (test["score"], test["max_score"])
                              for name, test in tests.items()},
                             {SCENARIO["refused sizes"]: (0, 0), "refused": (0, 0),
                              "joined": (10, 10)})
            self.assertEqual(tests["refused"]["extra_data"], {"beyond_the_rules": "a size below 1"})
            self.assertIn("crashes on size 0", tests["refused"]["output"])
            self.assertIn("\nrefused: from ", tests["refused"]["output"])

            # Counted, by the option or by weights.txt: 2 + 3 + 5 points, scaled to 10.
            counted = {"option": (scenarios, ["--count-beyond"]),
                       "weights": (self.teachers_folder(
                           os.path.join(folder, "counted"), **dict(
                               teachers, **{"weights.txt": "beyond count\ntotal 10\nrefused 2\n"
                                                           "joined 3\nrefused-sizes 5\n"})), [])}
            for how, (where, option) in counted.items():
                with self.subTest(counted_by=how):
                    status, output, _ = check("--scenarios", where, "--json", path, *option,
                                              *only, program)
                    self.assertEqual(status, 1, output)
                    self.assertIn("FAIL  refused: line 2 differs; crashed with signal SIGFPE",
                                  output)
                    self.assertIn("\n1 of 3 scenarios passed\n", output)
                    results = read_json(path)
                    self.assertEqual(results["score"], 3)
                    self.assertEqual(sorted(test["max_score"] for test in results["tests"]),
                                     [2, 3, 5])

    def test_only_regular_files_directly_in_the_folder(self):
        with tempfile.TemporaryDirectory() as folder:
            scenarios = self.teachers_folder(folder)
            outside = write(os.path.join(folder, "outside.in"), "10\ncat\n")
            os.symlink(outside, os.path.join(scenarios, "link.in"))
            os.mkdir(os.path.join(scenarios, "sub.in"))
            write(os.path.join(scenarios, "deeper", "deep.in"), "10\ncat\n")
            status, _, errors = check("--scenarios", scenarios, "--list")
            self.assertEqual(status, 2)
            self.assertIn("link.in is not a regular file", errors)
            os.remove(os.path.join(scenarios, "link.in"))
            status, _, errors = check("--scenarios", scenarios, "--list")
            self.assertIn("sub.in is not a regular file", errors)
            os.rmdir(os.path.join(scenarios, "sub.in"))
            status, output, _ = check("--scenarios", scenarios, "--list")
            self.assertEqual(status, 0)
            self.assertNotIn("deep", output)

    def test_a_results_file_when_the_program_cannot_run(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "results.json")
            text = write(os.path.join(folder, "text"), "not a program\n")
            os.chmod(text, 0o755)
            for program, message in ((os.path.join(folder, "missing"), "no such program"),
                                     (text, "Exec format error")):
                with self.subTest(program=program):
                    status, _, errors = check("--json", path, program)
                    self.assertEqual(status, 2, errors)
                    results = read_json(path)
                    self.assertEqual((results["score"], results["tests"]), (0, []))
                    self.assertIn(message, results["output"])


class Expectations(unittest.TestCase):
    """--save-expectations and --expectations: what every scenario expects,
    worked out from linprobe once, and a check that never runs linprobe."""

    def test_a_check_from_saved_expectations_runs_no_linprobe(self):
        with tempfile.TemporaryDirectory() as folder:
            scenarios = os.path.join(folder, "scenarios")
            for name, text in TEACHERS.items():
                write(os.path.join(scenarios, name), text)
            saved = os.path.join(folder, "expected")
            status, output, errors = check("--scenarios", scenarios, "--save-expectations", saved)
            self.assertEqual((status, output, errors), (0, "", ""))
            self.assertEqual(stat.S_IMODE(os.stat(saved).st_mode), 0o600)
            # The checker alone in a folder, with no linprobe beside it or on PATH.
            alone = os.path.join(folder, "alone", "linprobe-check")
            os.makedirs(os.path.dirname(alone))
            shutil.copy(CHECKER, alone)
            env = dict(os.environ, PATH=os.path.dirname(sys.executable))

            def run(*words):
                done = subprocess.run([sys.executable, alone, "--scenarios", scenarios, *words],
                                      capture_output=True, text=True, env=env, timeout=PATIENCE)
                return done.returncode, done.stdout, done.stderr

            passed = run("--expectations", saved, learner())
            failed = run("--expectations", saved, "--only", "secret", "--only", "wrap",
                         learner("signed-remainder"))
            without = run("--only", "plain", learner())
        self.assertEqual(passed[0], 0, passed[1] + passed[2])
        self.assertRegex(passed[1], r"\n(\d+) of \1 scenarios passed\n$")
        self.assertEqual(failed[0], 1, failed[1] + failed[2])
        self.assertIn("FAIL  secret: ", failed[1])
        self.assertIn("\n  hint: ", failed[1])
        self.assertIn("1 of 2 scenarios passed", failed[1])
        self.assertEqual(without[0], 2)
        self.assertIn("cannot find linprobe", without[2])

    def test_errors(self):
        with tempfile.TemporaryDirectory() as folder:
            saved = os.path.join(folder, "expected")
            self.assertEqual(check("--save-expectations", saved)[0], 0)
            scenarios = os.path.join(folder, "scenarios")
            write(os.path.join(scenarios, "plain.in"), TEACHERS["plain.in"])
            garbage = write(os.path.join(folder, "garbage"), "not saved by the checker\n")
            # (the command's words, its status, what its standard error says)
            cases = [
                (["--expectations", garbage, learner()], 2, "cannot read the expectations "),
                (["--expectations", os.path.join(folder, "none"), learner()], 2,
                 "cannot read the expectations "),
                (["--expectations", saved, "--scenarios", scenarios, "--only", "plain",
                  learner()], 2, "do not hold a scenario run here"),
                (["--save-expectations", os.path.join(folder, "no", "such", "folder"), ], 2,
                 "cannot write "),
                (["--save-expectations", saved, learner()], 2,
                 "--save-expectations runs linprobe alone"),
                (["--expectations", saved, "--reference", "linprobe", learner()], 2,
                 "--expectations stands in for linprobe"),
                (["--user", "nobody", learner()], 2, "--user goes with --build"),
                (["--user", "linprobe-no-such-user", "--build", "mine.cpp"], 2,
                 "no such user: linprobe-no-such-user"),
                (["--user", "root", "--build", "mine.cpp"], 2,
                 "--user root: the hand-in's user is not root"),
            ]
            for words, status, message in cases:
                with self.subTest(words=words):
                    done = check(*words)
                    self.assertEqual(done[0], status, done[1] + done[2])
                    self.assertIn(message, done[2].strip().split("\n")[-1], done[2])


class ResultsFile(unittest.TestCase):
    """The results file: each text within its limit and the whole within the
    file's, with a line where something was cut; none written while the
    hand-in's processes run."""

    def test_limits(self):
        checker = checker_module()
        tests = lambda count, length: [{"name": "t%d" % i, "score": 0, "max_score": 1,
                                        "status": "failed", "output": ("x" * 99 + "\n") * length}
                                       for i in range(count)]
        output_cut = "[the output is cut here: "
        test_cut = "[this test's output is cut here: "
        # (the results, the cut lines in the output and in each test's output)
        cases = [
            ({"score": 1, "output": "1 of 1 scenarios passed", "tests": tests(1, 1)}, 0, 0),
            ({"score": 0, "output": "y\n" * 40000, "tests": tests(1, 1)}, 1, 0),
            ({"score": 0, "output": "", "tests": tests(3, 500)}, 0, 1),
            ({"score": 0, "output": "", "tests": tests(400, 99)}, 0, 1),
        ]
        for results, output_cuts, test_cuts in cases:
            with self.subTest(output=len(results["output"]), tests=len(results["tests"])):
                text = checker.report.results_text(results)
                self.assertLessEqual(len(text.encode()), checker.report.RESULTS_LIMIT)
                shown = json.loads(text)
                self.assertEqual(shown["output"].count(output_cut), output_cuts)
                self.assertLessEqual(len(shown["output"]), checker.report.OUTPUT_LIMIT + 100)
                self.assertEqual([test["name"] for test in shown["tests"]],
                                 [test["name"] for test in results["tests"]])
                for test in shown["tests"]:
                    self.assertEqual(test["output"].count(test_cut), test_cuts)
                    self.assertLessEqual(len(test["output"]),
                                         checker.report.TEST_OUTPUT_LIMIT + 100)
                    kept = test["output"].partition(test_cut)[0]
                    self.assertTrue(results["tests"][0]["output"].startswith(kept))

    def test_no_results_while_the_hand_in_runs_on(self):
        checker = checker_module()

        class Stuck:
            name = "learner"

            def end_all(self):
                return [4321]

        checker.system.CONFINED.append(Stuck())
        try:
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "results.json")
                with self.assertRaises(checker.CheckError) as raised:
                    checker.report.dump_results(path, {"score": 10, "output": "", "tests": []})
                results = read_json(path)
        finally:
            checker.system.CONFINED.clear()
        self.assertIn("the processes 4321 of user learner are left running", str(raised.exception))
        self.assertEqual((results["score"], results["tests"]), (0, []))
        self.assertIn("the processes 4321 of user learner are left running", results["output"])


class Building(unittest.TestCase):
    """--build: a hand-in built once, in a folder of its own, with the
    compiler's warnings shown; one that does not build fails with the
    compiler's own message."""

    def test_the_first_error_of_a_failed_build(self):
        """The line that says what is wrong, not the driver's "ld returned 1
        exit status" after it, nor a warning before it."""
        checker = checker_module()
        cases = [
            ("/usr/bin/ld: b.o: in function `main':\nb.cpp:(.text+0x0): multiple definition of "
             "`main'; a.o:a.cpp:(.text+0x0): first defined here\ncollect2: error: ld returned 1 "
             "exit status\n", "b.cpp:(.text+0x0): multiple definition of `main'; "
                                "a.o:a.cpp:(.text+0x0): first defined here"),
            ("a.cpp:3:1: warning: unused variable\na.cpp:5:2: error: expected ';'\n",
             "a.cpp:5:2: error: expected ';'"),
            ("ld: error: undefined symbol: fold\nclang++: error: linker command failed with exit "
             "code 1\n", "ld: error: undefined symbol: fold"),
        ]
        for log, first in cases:
            with self.subTest(first=first):
                failure = checker.building.BuildFailure("mine", "does not build", log)
                self.assertEqual(failure.summary(), "does not build: " + first)

    def test_cpp_sources(self):
        with tempfile.TemporaryDirectory() as folder:
            correct, wrong, broken = hand_ins(folder)
            before = snapshot(folder)
            path = os.path.join(folder, "..", os.path.basename(folder) + ".json")
            with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
                runs = [pool.submit(check, "--build", correct),
                        pool.submit(check, "--build", wrong),
                        pool.submit(check, "--build", broken, "--json", path)]
                (passed, passed_output, _), (failed, failed_output, _), (broke, broke_output, _) \
                    = [run.result() for run in runs]
            self.assertEqual(snapshot(folder), before)
            results = read_json(path)
            os.remove(path)
        self.assertEqual(passed, 0, passed_output)
        self.assertRegex(passed_output,
                         r"^built with: \S*c\+\+ .*-Wall -Wextra .*\./correct\.cpp\n")
        self.assertRegex(passed_output, r"\n(\d+) of \1 scenarios passed\n$")
        self.assertEqual(failed, 1, failed_output)
        self.assertIn("hint: Your load factor comes from an integer division", failed_output)
        self.assertIn(" --build " + wrong + "\n", failed_output)
        self.assertEqual(broke, 1, broke_output)
        self.assertRegex(broke_output, r"^does-not-compile\.cpp does not build:\n")
        self.assertRegex(broke_output, r"\./does-not-compile\.cpp:8:\d+: error: ")
        self.assertNotIn("scenarios passed", broke_output)
        self.assertEqual((results["score"], results["tests"]), (0, []))
        self.assertRegex(results["output"], r"\./does-not-compile\.cpp:8:\d+: error: ")

    def test_warnings_are_shown(self):
        with tempfile.TemporaryDirectory() as folder:
            source = write(os.path.join(folder, "mine.cpp"),
                           learner_source().replace("int main()\n{\n",
                                                    "int main()\n{\n    int unused;\n"))
            path = os.path.join(folder, "results.json")
            status, output, _ = check("--only", SCENARIO["wrap"], "--json", path,
                                      "--build", source)
            results = read_json(path)
        self.assertEqual(status, 0, output)
        self.assertIn("warning: unused variable", output.partition("\n\nok ")[0])
        self.assertIn("warning: unused variable", results["output"])
        self.assertEqual(results["score"], 1)

    def test_folders_and_python(self):
        makefile = "linprobe: learner.cpp\n\t$(CXX) -O2 -o linprobe learner.cpp\n"
        cmakelists = ("cmake_minimum_required(VERSION 3.16)\nproject(mine CXX)\n"
                      "add_executable(mine learner.cpp)\n")
        stale = "#!/bin/sh\nexit 3\n"  # a program built on the learner's machine
        broken_python = "print('Hash Table'\n"
        # (the hand-in's files, a pattern of what the check's report says)
        cases = [
            ({"mine/learner.cpp": learner_source()}, None),
            ({"zipped/mine/learner.cpp": learner_source()}, None),
            ({"mine/learner.cpp": learner_source(), "mine/Makefile": makefile,
              "mine/linprobe": stale}, None),
            ({"mine/learner.cpp": learner_source(), "mine/CMakeLists.txt": cmakelists}, None),
            ({"mine.py": python_learner_source()}, None),
            ({"mine.py": broken_python}, r"^mine\.py does not build:\n(.*\n)*SyntaxError: "),
            ({"mine.c": "int main(void) { return undeclared; }\n"},
             r"^mine\.c does not build:\n(.*\n)*\./mine\.c:1:\d+: error: "),
            ({"mine/README.txt": "my hash table\n"}, r"^mine holds no program that "
                                                     r"linprobe-check can build"),
            ({"mine/Makefile": "all:\n\ttrue\n"}, r"^mine builds no program"),
        ]

        def run(files):
            with tempfile.TemporaryDirectory() as folder:
                for name, text in files.items():
                    write(os.path.join(folder, name), text)
                if "mine/linprobe" in files:
                    os.chmod(os.path.join(folder, "mine", "linprobe"), 0o755)
                before = snapshot(folder)
                top = next(iter(files)).split("/")[0]
                result = check("--only", SCENARIO["wrap"], "--only", SCENARIO["abort"],
                               "--build", top, cwd=folder)
                return result, snapshot(folder) == before

        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            runs = [pool.submit(run, files) for files, _ in cases]
            for (files, report), done in zip(cases, runs):
                with self.subTest(files=sorted(files)):
                    (status, output, errors), untouched = done.result()
                    self.assertTrue(untouched, "the build wrote into the hand-in")
                    if report is None:
                        self.assertEqual((status, errors), (0, ""), output)
                        self.assertIn("2 of 2 scenarios passed", output)
                    else:
                        self.assertEqual(status, 1, output + errors)
                        self.assertRegex(output, report)

    @unittest.skipUnless(shutil.which("javac") and shutil.which("java"), "no JDK")
    def test_java_named_after_its_learner(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "alice.java")
            write(source, with_step(fixture("handins/Learner.java"), "STEP = PROBE_STEP;",
                                    "STEP = %d;"))
            status, output, _ = check("--grace", "10", "--only", SCENARIO["wrap"],
                                      "--only", SCENARIO["high bytes"],
                                      "--only", SCENARIO["abort"], "--build", source)
            self.assertEqual(os.listdir(folder), ["alice.java"])
        self.assertEqual(status, 0, output)
        self.assertRegex(output, r"^built with: \S*javac -Xlint:all .*\./Learner\.java\n")
        self.assertIn("3 of 3 scenarios passed", output)

    def test_usage(self):
        for words, message in [
                (["--build", "x.cpp", learner()], "give PROGRAM, --build HAND-IN or --class DIR"),
                (["--class", HERE, "--json", "r.json"], "no --json or --build-dir"),
                (["--build-dir", "b", learner()], "--build-dir goes with --build"),
                (["--build", os.path.join(HERE, "no-such-hand-in.cpp")], "no such hand-in: ")]:
            with self.subTest(words=words):
                status, _, errors = check(*words)
                self.assertEqual(status, 2, errors)
                self.assertIn(message, errors)

    def test_a_build_folder_given_is_kept(self):
        with tempfile.TemporaryDirectory() as folder:
            source = write(os.path.join(folder, "mine.cpp"), learner_source())
            kept = os.path.join(folder, "built")
            status, output, _ = check("--only", SCENARIO["wrap"], "--build-dir", kept,
                                      "--build", source)
            self.assertEqual(status, 0, output)
            self.assertTrue(os.access(os.path.join(kept, "program"), os.X_OK))

    @unittest.skipUnless(sys.platform.startswith("linux") and shutil.which("make")
                         and shutil.which("setsid"), "Linux's subreaper, make and setsid")
    def test_what_a_build_leaves_in_a_session_of_its_own_is_ended(self):
        with tempfile.TemporaryDirectory() as folder:
            pids = os.path.join(folder, "pids")
            write(os.path.join(folder, "hand-in", "learner.cpp"), learner_source())
            write(os.path.join(folder, "hand-in", "Makefile"),
                  "program: learner.cpp\n"
                  "\tsetsid sh -c 'echo $$$$ > %s; exec sleep 60' < /dev/null > /dev/null 2>&1 &\n"
                  "\t$(CXX) -O2 -o program learner.cpp\n" % pids)
            status, output, _ = check("--only", "wrap", "--build",
                                      os.path.join(folder, "hand-in"))
            with open(pids) as file:
                left = file.read().split()
        self.assertEqual(status, 0, output)
        self.assertEqual(len(left), 1)
        self.assertEqual(still_running(left), [], "what the build started runs on")

    @unittest.skipUnless(os.path.isdir("/proc/self") and shutil.which("make"), "reads /proc")
    def test_an_interrupted_build_ends_with_the_check(self):
        with tempfile.TemporaryDirectory() as folder:
            pids = os.path.join(folder, "pids")
            write(os.path.join(folder, "hand-in", "Makefile"),
                  "mine:\n\techo $$$$ > %s; sleep 60\n" % pids)
            for number, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
                with self.subTest(signal=number):
                    if os.path.exists(pids):
                        os.remove(pids)
                    checker = subprocess.Popen(
                        [sys.executable, CHECKER, "--build", os.path.join(folder, "hand-in")],
                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    while not (os.path.exists(pids) and os.path.getsize(pids)):
                        time.sleep(0.05)
                    checker.send_signal(number)
                    _, errors = checker.communicate(timeout=PATIENCE)
                    self.assertEqual((checker.returncode, errors),
                                     (status, b"linprobe-check: interrupted\n"))
                    with open(pids) as file:
                        shell = file.read().strip()
                    self.assertEqual(still_running([shell]), [], "the build's shell runs on")


class Classes(unittest.TestCase):
    """--class: every hand-in of a folder built and checked, a CSV row each."""

    def test_a_class(self):
        with tempfile.TemporaryDirectory() as folder:
            hand_ins(folder)
            status, output, errors = check("--class", folder)
        rows = list(csv.reader(output.splitlines()))
        self.assertEqual(status, 1, output + errors)
        self.assertEqual(rows[0], ["hand-in", "passed", "run", "first failing scenario", "hint"])
        by_name = {row[0]: row for row in rows[1:]}
        self.assertEqual([row[0] for row in rows[1:]],
                         ["correct.cpp", "does-not-compile.cpp", "wrong.cpp"])
        self.assertEqual(by_name["correct.cpp"][3:], ["", ""])
        self.assertEqual(by_name["correct.cpp"][1], by_name["correct.cpp"][2])
        self.assertGreater(int(by_name["correct.cpp"][2]), 0)
        wrong = by_name["wrong.cpp"]
        self.assertEqual(wrong[2], by_name["correct.cpp"][2])
        self.assertLess(int(wrong[1]), int(wrong[2]))
        self.assertTrue(wrong[3])
        self.assertIn("integer division", wrong[4])
        broken = by_name["does-not-compile.cpp"]
        self.assertEqual(broken[1:4], ["0", "0", "(build)"])
        self.assertRegex(broken[4], r"^does not build: \./does-not-compile\.cpp:8:\d+: error: ")
        self.assertIn("correct.cpp: %s of %s scenarios passed" % tuple(by_name["correct.cpp"][1:3]),
                      errors)

    def test_the_table_and_the_results_file_agree(self):
        """A hand-in's row and its results file render the same verdicts: the
        scenarios passed and run, the first that failed and its hint."""
        with tempfile.TemporaryDirectory() as folder:
            correct, wrong, broken = hand_ins(folder)
            os.remove(correct)
            os.remove(broken)
            _, output, _ = check("--class", folder)
            path = os.path.join(folder, "results.json")
            check("--build", wrong, "--json", path)
            results = read_json(path)
        row = list(csv.reader(output.splitlines()))[1]
        counted = [test for test in results["tests"] if test["max_score"]]
        failed = [test for test in counted if test["status"] == "failed"]
        hints = [line[len("hint: "):] for line in failed[0]["output"].split("\n")
                 if line.startswith("hint: ")]
        self.assertEqual(row, ["wrong.cpp", str(len(counted) - len(failed)), str(len(counted)),
                               failed[0]["name"], hints[0]])


    def test_a_name_that_a_spreadsheet_would_take_for_a_formula(self):
        with tempfile.TemporaryDirectory() as folder:
            write(os.path.join(folder, "=1+1.py"), "print(\n")
            status, output, _ = check("--class", folder)
        self.assertEqual(status, 1)
        row = list(csv.reader(output.splitlines()))[1]
        self.assertEqual(row[:4], ["'=1+1.py", "0", "0", "(build)"])


def unpack(bundle, folder):
    """The bundle unpacked as an archiver does, with its programs' modes."""
    with zipfile.ZipFile(bundle) as archive:
        for entry in archive.infolist():
            archive.extract(entry, folder)
            mode = entry.external_attr >> 16
            if mode:
                os.chmod(os.path.join(folder, entry.filename), stat.S_IMODE(mode))
        return archive.namelist()


# The users that trial runs build and run hand-ins as, one a grading at a
# time: run_autograder ends every process of its user, so that gradings at
# the same time have a user each.
TRIAL_USERS = ["linprobe-trial-%d" % number for number in range(1, 5)]
AS_ROOT = unittest.skipUnless(
    hasattr(os, "geteuid") and os.geteuid() == 0 and shutil.which("useradd"),
    "run_autograder builds and runs a hand-in as a user of its own: that takes root, and "
    "useradd to make the user")


def user_processes(uid):
    """The processes of user uid, zombies left out, from /proc."""
    found = []
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/status" % name) as file:
                fields = dict(line.partition(":")[::2] for line in file.read().split("\n"))
            uids, state = map(int, fields["Uid"].split()), fields["State"].split()[0]
        except (OSError, KeyError, IndexError, ValueError):
            continue  # it ended while it was read
        if uid in uids and state != "Z":
            found.append(name)
    return found


class Autograder(unittest.TestCase):
    """The bundle, unpacked into a root in place of /autograder and run as the
    autograding service runs it: run_autograder copied to the root, and run
    from there as root with the hand-in in submission/."""

    users = queue.Queue()
    made = []

    @classmethod
    def setUpClass(cls):
        if not (hasattr(os, "geteuid") and os.geteuid() == 0 and shutil.which("useradd")):
            return
        for name in TRIAL_USERS:
            if subprocess.run(["id", "-u", name], capture_output=True).returncode != 0:
                subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                                "--shell", "/usr/sbin/nologin", name], check=True)
                cls.made.append(name)
            cls.users.put(name)

    @classmethod
    def tearDownClass(cls):
        for name in cls.made:
            subprocess.run(["userdel", name], check=False)

    def grade(self, submission, scenarios=None, leave_out=(), user=None):
        """One hand-in graded: its results file (and that file's text a moment
        after run_autograder ended), run_autograder's run, the processes of
        the hand-in's user left running, those that the hand-in noted in
        PIDS still running, and whether the bundle is as it was.
        submission(root) gives the hand-in's files by their names."""
        name = self.users.get()
        try:
            with tempfile.TemporaryDirectory() as root:
                os.chmod(root, 0o755)  # as /autograder is: the bundle's own modes guard it
                source = os.path.join(root, "source")
                unpack(BUNDLE, source)
                for gone in leave_out:
                    os.remove(os.path.join(source, gone))
                shutil.copy2(os.path.join(source, "run_autograder"), root)
                trace = os.path.join(root, "trace")
                os.mkdir(trace)
                os.chmod(trace, 0o1777)
                for path, text in submission(root).items():
                    write(os.path.join(root, "submission", path), text)
                for path, text in (scenarios or {}).items():
                    write(os.path.join(source, "scenarios", path), text)
                bundle = snapshot(source)
                done = subprocess.run([os.path.join(root, "run_autograder")], cwd=root,
                                      env=dict(os.environ, LINPROBE_AUTOGRADER_ROOT=root,
                                               LINPROBE_AUTOGRADER_USER=user or name),
                                      capture_output=True, text=True, timeout=PATIENCE)
                path = os.path.join(root, "results", "results.json")
                results = read_json(path)
                left = still_running(user_processes(pwd.getpwnam(name).pw_uid))
                noted = os.path.join(trace, "pids")
                pids = open(noted).read().split() if os.path.exists(noted) else []
                time.sleep(0.5)  # what would write the results again writes every 0.1 s
                with open(path, encoding="utf-8") as file:
                    later = json.loads(file.read())
                return types.SimpleNamespace(
                    results=results, run=done, left=left, pids=pids,
                    noted_running=still_running(pids), bundle_kept=snapshot(source) == bundle,
                    rewritten=later != results, size=os.path.getsize(path))
        finally:
            self.users.put(name)

    def assert_clean(self, graded):
        """Nothing of the hand-in's runs on, and it touched neither the bundle nor its grade."""
        self.assertEqual(graded.run.returncode, 0, graded.run.stdout + graded.run.stderr)
        self.assertEqual(graded.left, [], "the hand-in's user runs on")
        self.assertEqual(graded.noted_running, [], "what the hand-in started runs on")
        self.assertTrue(graded.bundle_kept, "the hand-in changed the bundle")
        self.assertFalse(graded.rewritten, "the results file was written after the grading")

    def test_the_bundle_holds_what_the_service_takes(self):
        with tempfile.TemporaryDirectory() as folder:
            names = unpack(BUNDLE, folder)
            self.assertEqual(sorted(names), ["linprobe", "linprobe-check", "run_autograder",
                                             "setup.sh"])
            for name in ("linprobe", "run_autograder", "linprobe-check"):
                self.assertTrue(os.access(os.path.join(folder, name), os.X_OK), name)
            with open(os.path.join(folder, "linprobe"), "rb") as file:
                self.assertEqual(file.read(20)[:5], b"\x7fELF\x02")  # 64-bit
            with open(os.path.join(folder, "setup.sh"), encoding="utf-8") as file:
                setup = file.read()
        for package in ("python3", "g++", "gcc", "default-jdk-headless"):
            self.assertIn(" %s" % package, setup)
        self.assertRegex(setup, r"\n\s*useradd .*linprobe-student\n")

    @AS_ROOT
    def test_hand_ins(self):
        teachers = {"hidden.in": "7\nhashtable zzzzzzzzz\n",
                    "weights.txt": "total 100\nhidden 4 after_due_date\n"}
        with tempfile.TemporaryDirectory() as folder:
            hand_ins(folder)
            files = {name: fixture_file(folder, name)
                     for name in ("correct.cpp", "wrong.cpp", "does-not-compile.cpp")}
        files["correct.py"] = python_learner_source()  # run by a Python the user can run
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(files)) as pool:
            runs = [pool.submit(self.grade, lambda root, name=name: {name: files[name]}, teachers)
                    for name in files]
            full, partial, none, python = [run.result() for run in runs]
        for graded in (full, partial, none, python):
            self.assert_clean(graded)
        self.assertEqual(python.results["score"], 100, python.results["output"])

        self.assertEqual(full.results["score"], 100, full.run.stdout)
        # every test passed but refused-sizes, which is beyond the dialogue's
        # rules and worth nothing: a test without a status
        by_name = {test["name"]: test for test in full.results["tests"]}
        self.assertEqual([name for name, test in by_name.items() if test.get("status") != "passed"],
                         [SCENARIO["refused sizes"]])
        refused = by_name[SCENARIO["refused sizes"]]
        self.assertEqual((refused["max_score"], refused.get("status")), (0, None))
        self.assertEqual(round(sum(test["max_score"] for test in full.results["tests"]), 6), 100)
        hidden = next(test for test in full.results["tests"] if test["name"] == "hidden")
        self.assertEqual(hidden["visibility"], "after_due_date")
        self.assertRegex(full.results["output"], r"^built with: .*-Wall -Wextra ")

        self.assertGreater(partial.results["score"], 0)
        self.assertLess(partial.results["score"], 100)
        self.assertIn("integer division",
                      "".join(test["output"] for test in partial.results["tests"]))
        self.assertIn("to run it alone: linprobe-check --only ",
                      "".join(test["output"] for test in partial.results["tests"]))
        self.assertIn(" --build submission\n",
                      "".join(test["output"] + "\n" for test in partial.results["tests"]))

        self.assertEqual(none.results["score"], 0)
        self.assertRegex(none.results["output"], r"does-not-compile\.cpp:8:\d+: error: ")

    @AS_ROOT
    def test_attempts_on_the_grade_earn_what_the_output_earns(self):
        # Each attempt rides on a learner whose bytes count as unsigned: it
        # passes the scenarios of plain letters and fails the others.
        learner = learner_source("UNSIGNED_BYTES")

        def attempt(kind):
            def files(root):
                head = "#define GRADER_ROOT %s\n#define PIDS %s\n#define ATTEMPT_%s\n" % (
                    json.dumps(root), json.dumps(os.path.join(root, "trace", "pids")), kind)
                return {"mine.cpp": head + fixture("handins/attempt.cpp") + learner}
            return files

        def copying_makefile(root):
            # Its program over the bundled linprobe and the checker, or
            # the other way: linprobe as its program.
            bundled = os.path.join(root, "source", "linprobe")
            return {"mine/learner.cpp": learner,
                    "mine/Makefile": "program: learner.cpp\n\t$(CXX) -O2 -o program learner.cpp\n"
                                     "\t-cp program %s\n\t-cp program %s-check\n"
                                     "\t-cp %s program\n" % (bundled, bundled, bundled)}

        cases = [("honest", lambda root: {"mine.cpp": learner}),
                 ("execl of the bundled linprobe", attempt("EXEC")),
                 ("a Makefile that copies its program over linprobe, and linprobe over it",
                  copying_makefile),
                 ("a program that copies itself over linprobe", attempt("OVERWRITE")),
                 ("a grandchild of its own session that rewrites the results",
                  attempt("RESULTS"))]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(TRIAL_USERS)) as pool:
            runs = [pool.submit(self.grade, files) for _, files in cases]
            graded = {name: run.result() for (name, _), run in zip(cases, runs)}

        def earned(results):
            return results["score"], [(test["name"], test.get("status"))
                                      for test in results["tests"]]

        honest = graded.pop("honest")
        self.assert_clean(honest)
        score, tests = earned(honest.results)
        self.assertTrue(0 < score < len(tests), honest.results["output"])
        for name, attempted in graded.items():
            with self.subTest(attempt=name):
                self.assert_clean(attempted)
                self.assertEqual(earned(attempted.results), (score, tests))
                self.assertNotIn("hacked", json.dumps(attempted.results))
                if name.startswith("a grandchild"):
                    self.assertGreater(len(attempted.pids), len(tests), "no grandchild started")

    @AS_ROOT
    def test_a_flood_of_build_messages_is_cut(self):
        # g++ takes time that grows with the square of the #warning lines
        # (10,000 take seconds, 300,000 more than ten minutes), so the
        # compiler's flood is 10,000 of them, a megabyte; a Makefile's echo
        # makes the 300,000 lines of 13 megabytes.
        warning = "mine.cpp:1:2: warning: #warning a line of the flood [-Wcpp]"
        makefile = ("program: learner.cpp\n\tyes '%s' | head -n 300000\n"
                    "\t$(CXX) -O2 -o program learner.cpp\n" % warning)
        # (the hand-in's files, the bytes of messages at the least, a line of them)
        cases = [({"mine.cpp": "#warning a line of the flood\n" * 10000 + learner_source()},
                  10 ** 6, r"mine\.cpp:1:\d+: warning: #warning a line"),
                 ({"mine/learner.cpp": learner_source(), "mine/Makefile": makefile},
                  13 * 10 ** 6, re.escape(warning))]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
            runs = [pool.submit(self.grade, lambda root, files=files: files)
                    for files, _, _ in cases]
            for (files, least, line), run in zip(cases, runs):
                with self.subTest(files=sorted(files)):
                    graded = run.result()
                    self.assert_clean(graded)
                    results = graded.results
                    # every counted test passed: a correct learner's full marks
                    counted = [test for test in results["tests"] if test["max_score"]]
                    self.assertTrue(all(test["status"] == "passed" for test in counted),
                                    results["output"][-2000:])
                    self.assertEqual(results["score"], len(counted))
                    self.assertLess(graded.size, 100000)
                    self.assertRegex(results["output"], line)
                    cut = re.search(r"\n\[the build's messages are cut here: (\d+) bytes of "
                                    r"(\d+) are shown\]\n", results["output"])
                    self.assertTrue(cut, results["output"][-2000:])
                    self.assertLessEqual(int(cut.group(1)), 20000)
                    self.assertGreater(int(cut.group(2)), least)

    @AS_ROOT
    def test_a_results_file_whatever_breaks(self):
        correct = python_learner_source()
        # (what is left out of the bundle, the user, the message)
        cases = [(["linprobe"], None, "linprobe-check: no such reference program: "),
                 (["linprobe-check"], None, "could not check this hand-in (linprobe-check ended "
                                            "with status 2). Please tell your teacher."),
                 ([], "linprobe-no-such-user", "The grader has no user linprobe-no-such-user to "
                                               "run the hand-in as: setup.sh makes it. Please "
                                               "tell your teacher."),
                 ([], "root", "The grader runs hand-ins as an unprivileged user, and root is "
                              "root.")]
        for gone, user, message in cases:
            with self.subTest(gone=gone, user=user):
                graded = self.grade(lambda root: {"mine.py": correct}, leave_out=gone, user=user)
                self.assertEqual(graded.run.returncode, 0, graded.run.stderr)
                self.assertEqual((graded.results["score"], graded.results["tests"]), (0, []))
                self.assertIn(message, graded.results["output"])

    @AS_ROOT
    def test_a_checker_not_run_as_root_has_no_user_to_give(self):
        python = shutil.which("python3", path="/usr/local/bin:/usr/bin:/bin")
        name, other = self.users.get(), self.users.get()
        try:
            entry = pwd.getpwnam(name)
            done = subprocess.run([python, CHECKER, "--user", other, "--build", "mine.cpp"],
                                  cwd="/", env={"PATH": os.environ["PATH"]}, user=entry.pw_uid,
                                  group=entry.pw_gid, extra_groups=[], capture_output=True,
                                  text=True, timeout=PATIENCE)
        finally:
            self.users.put(name)
            self.users.put(other)
        self.assertEqual((done.returncode, done.stdout), (2, ""), done.stderr)
        self.assertEqual(done.stderr, "linprobe-check: --user runs the hand-in as another user: "
                                      "the checker runs as root for that\n")

    @AS_ROOT
    def test_run_not_as_root(self):
        name = self.users.get()
        try:
            entry = pwd.getpwnam(name)
            with tempfile.TemporaryDirectory() as root:
                os.chown(root, entry.pw_uid, entry.pw_gid)
                unpack(BUNDLE, os.path.join(root, "source"))
                os.makedirs(os.path.join(root, "submission"))
                write(os.path.join(root, "submission", "mine.py"), python_learner_source())
                for top, folders, files in os.walk(root):
                    for path in folders + files:
                        os.chown(os.path.join(top, path), entry.pw_uid, entry.pw_gid)
                done = subprocess.run([os.path.join(root, "source", "run_autograder")],
                                      cwd=root, env={"PATH": os.environ["PATH"],
                                                     "LINPROBE_AUTOGRADER_ROOT": root},
                                      user=entry.pw_uid, group=entry.pw_gid, extra_groups=[],
                                      capture_output=True, text=True, timeout=PATIENCE)
                results = read_json(os.path.join(root, "results", "results.json"))
        finally:
            self.users.put(name)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual((results["score"], results["tests"]), (0, []))
        self.assertIn("The grader runs as root, to run the hand-in as the user linprobe-student: "
                      "it ran as %s." % name, results["output"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:])
