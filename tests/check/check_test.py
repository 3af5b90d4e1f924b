#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of linprobe-check, run on the learner programs of this folder.

usage: check_test.py CHECKER LEARNERS SOURCE [TEST...]
  CHECKER   the checker in the build folder, beside linprobe
  LEARNERS  the folder of the built learner programs
  SOURCE    the project's source folder
"""
import concurrent.futures
import json
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import unittest.mock
import zipfile

CHECKER, LEARNERS, SOURCE = sys.argv[1:4]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from lib.program import still_running  # noqa: E402  (tests/lib, beside this folder)
from lib.scenarios import SCENARIO  # noqa: E402
PATIENCE = 300  # seconds after which a checker that has not ended is a failure


def learner(mistake=None):
    name = "learner" if mistake is None else "learner-" + mistake
    return os.path.join(LEARNERS, name + (".exe" if os.name == "nt" else ""))


def check(*words, env=None, cwd=None):
    """The checker's exit status, standard output and standard error; env
    adds to the checker's environment."""
    done = subprocess.run([sys.executable, CHECKER, *words], capture_output=True, cwd=cwd,
                          timeout=PATIENCE, text=True, encoding="utf-8", errors="replace",
                          env=dict(os.environ, **(env or {})))
    return done.returncode, done.stdout, done.stderr


def load_checker():
    """The checker's package, taken from inside the command built, with
    every one of its modules."""
    if CHECKER not in sys.path:
        sys.path.insert(0, CHECKER)
    import linprobe_check.command  # noqa: F401 (it imports every other module)
    return sys.modules["linprobe_check"]


def first_failure(output):
    """The report of the first failure, from its heading to the summary."""
    return output.partition("The first failure:\n")[2]


class Passing(unittest.TestCase):
    """Programs that follow the dialogue pass every scenario."""

    def passes(self, *program):
        status, output, errors = check(*program)
        self.assertEqual((status, errors), (0, ""), output)
        self.assertNotIn("FAIL", output)
        self.assertRegex(output, r"\n(\d+) of \1 scenarios passed\n$")
        return output

    def test_linprobe_itself(self):
        output = self.passes(os.path.join(os.path.dirname(CHECKER), "linprobe"))
        self.assertNotIn("note:", output)

    def test_a_program_that_inserts_its_last_word_once_more_at_the_end_of_input(self):
        self.assertNotIn("note:", self.passes(learner()))

    def test_a_program_that_inserts_its_last_word_again_until_the_abort(self):
        """The end of input as the dialogue's rules give it: in C++ a read that
        is not tested, in Python the last word kept.  The large table is
        checked up to the bound, then the program is stopped.  It is said
        once, as a note."""
        note = ("\nnote: once its input has ended, the program inserts its last word again, "
                "cycle after cycle, until the abort: that is the end of input as the "
                "dialogue's rules give it, and it passes; linprobe stops at the end of input "
                "instead (%d scenarios)\n")
        programs = [[learner("until-abort")],
                    [sys.executable, os.path.join(HERE, "learner.py"), "--at-end", "again"]]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(programs)) as pool:
            for program, output in zip(programs, pool.map(lambda p: self.passes(*p), programs)):
                with self.subTest(program=program[-1]):
                    self.assertEqual(output.count("note:"), 1, output)
                    count = int(re.search(r"\(([0-9]+) scenarios\)\n", output).group(1))
                    self.assertIn(note % count, output)
                    self.assertGreater(count, 10)

    def test_the_dialogue_as_its_rules_write_it(self):
        """Neither read tested: size 0 divides by zero, which refused-sizes,
        a scenario beyond the dialogue's rules, shows and does not count
        unless a teacher counts it."""
        output = self.passes(learner("as-written"))
        self.assertIn("\nopen  refused-sizes: beyond the dialogue's rules (a size below 1), not "
                      "counted: crashes on size 0 with signal SIGFPE (Floating point "
                      "exception)\n", output)
        self.assertIn("\n1 scenario beyond the dialogue's rules, run and not counted "
                      "(--count-beyond counts them)\n", output)
        status, output, _ = check("--count-beyond", "--only", SCENARIO["refused sizes"],
                                  learner("as-written"))
        self.assertEqual(status, 1, output)
        self.assertIn("FAIL  refused-sizes: line 2 differs; crashed with signal SIGFPE", output)
        self.assertIn("to run it alone: linprobe-check --only refused-sizes --count-beyond ",
                      output)

    def test_a_program_with_arguments(self):
        self.passes(sys.executable, os.path.join(HERE, "learner.py"),
                    "--step", str(load_checker().rules.PROBE_STEP))


def hinted_mistakes():
    """(name, program, scenario or None, words of the hint) for every "hint"
    line of the learners' sources, where each mistake says what its hint is."""
    found = []
    pattern = r"^(?://\s*)?hint (MISTAKE_)?([\w-]+)(?: in ([\w.-]+))?: (.*)$"
    for source in ("learner.cpp", "learner.py"):
        with open(os.path.join(HERE, source), encoding="utf-8") as file:
            for match in re.finditer(pattern, file.read(), re.MULTILINE):
                cpp, name, scenario, words = match.groups()
                if cpp:
                    name = name.lower().replace("_", "-")
                    program = [learner(name)]
                else:
                    program = [sys.executable, os.path.join(HERE, source), "--mistake", name]
                found.append((name, program, scenario, words))
    return found


class Mistakes(unittest.TestCase):
    """Each mistake is caught, and its first failure carries its hint."""

    def assert_caught(self, result, hint):
        status, output, _ = result
        self.assertEqual(status, 1, output)
        report = first_failure(output)
        self.assertRegex(report, r"\n  line \d+:\n    expected: \".*\"\n    got:      ")
        self.assertRegex(report, r"\n  hint: .*" + re.escape(hint))

    def test_each_mistake(self):
        cases = hinted_mistakes()
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            runs = [pool.submit(check, *(["--only", scenario] if scenario else []), *program)
                    for _, program, scenario, _ in cases]
            for (name, _, scenario, hint), run in zip(cases, runs):
                with self.subTest(mistake=name, scenario=scenario):
                    self.assert_caught(run.result(), hint)

    def test_no_hint_names_another_mistake(self):
        """Where another mistake prints the same line, the hint is left out
        rather than naming the wrong one."""
        python = [sys.executable, os.path.join(HERE, "learner.py"), "--mistake"]
        # (program, scenario, words that its own hint would hold)
        cases = [
            (python + ["load-str"], SCENARIO["M = 1"], "Python's str()"),  # 1.0, as %.1f writes it
            (python + ["load-str"], SCENARIO["fill-up"], "Python's str()"),  # 0.25 and 0.5
        ]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
            runs = [pool.submit(check, "--only", scenario, *program)
                    for program, scenario, _ in cases]
            for (program, scenario, own), run in zip(cases, runs):
                with self.subTest(program=program[-1], scenario=scenario):
                    status, output, _ = run.result()
                    self.assertEqual(status, 1, output)
                    hints = re.findall(r"\n  hint: (.*)", output)
                    self.assertTrue(all(own in found for found in hints), output)

    def test_a_step_given_as_the_programs_argument(self):
        wrong = 3 if load_checker().rules.PROBE_STEP != 3 else 4
        self.assert_caught(check(sys.executable, os.path.join(HERE, "learner.py"),
                                 "--step", str(wrong)),
                           "Your candidates step by %d;" % wrong)

    def test_the_first_difference_is_shown_with_its_invisible_bytes(self):
        status, output, _ = check("--only", SCENARIO["clustering"], learner("listing-end"))
        self.assertEqual(status, 1, output)
        report = first_failure(output)
        # a = 97 lands in slot 97 mod 13 = 6 of 13; the got line lacks the 13th ", "
        self.assertIn('expected: ", , , , , , a, , , , , , , \\n"', report)
        self.assertIn('got:      ", , , , , , a, , , , , , \\n"', report)
        self.assertIn("    1  13\n", report)
        self.assertIn("    2  a n f { t D\n", report)
        status, output, _ = check("--only", SCENARIO["clustering"], learner("step-1"))
        self.assertIn('\n    (the word being stored: "n")\n', first_failure(output))
        self.assertIn("to run it alone: linprobe-check --only %s " % SCENARIO["clustering"], report)


def left_running(pids_file):
    """The processes named in pids_file, and those of them that still run."""
    with open(pids_file) as file:
        pids = file.read().split()
    return pids, still_running(pids)


class Faults(unittest.TestCase):
    """A program that crashes, hangs, prints without end or never flushes is
    reported as such, the checker still ends, and nothing that the program
    started runs on."""

    def test_faults(self):
        cases = [
            ("crash", [], "crashed with signal SIGSEGV (Segmentation fault)"),
            ("hang", ["--timeout", "1"], "did not end within 1 s"),
            ("endless", [], "output without end"),
            ("no-flush", [], "waits for input with its prompt unwritten"),
        ]
        for mistake, options, problem in cases:
            with self.subTest(mistake=mistake):
                status, output, _ = check("--only", SCENARIO["example"], "--only",
                                          SCENARIO["abort"], *options, learner(mistake))
                self.assertEqual(status, 1, output)
                self.assertIn("FAIL  %s: " % SCENARIO["example"], output)
                self.assertIn(problem, output.split("\n")[0])
                self.assertIn("0 of 2 scenarios passed", output)

    def test_what_a_program_does_once_its_input_has_ended(self):
        """It must end by itself, not by a signal, with no more than one
        more store, or insert its last word again exactly as linprobe would
        until the abort and its status 1; full-table aborts within its
        input, so it passes where the program's abort ends with status 1.
        An empty word inserted in place of the last one is shown against the
        last word's own re-insertion."""
        python = [sys.executable, os.path.join(HERE, "learner.py")]
        passed = "ok    full-table"
        cases = [
            ([learner("crash-at-end")], "crashed with signal SIGSEGV (Segmentation fault) "
                                        "after its input ended", None, passed),
            ([learner("loop-at-end")], "goes on after its input ended",
             "Your program goes on once its input has ended: test the read itself", passed),
            (python + ["--at-end", "empty"], "goes on after its input ended",
             "Your program goes on once its input has ended: test the read itself", passed),
            ([learner("abort-status-0")], "exit status 0 after the abort, expected 1", None,
             "FAIL  full-table: exit status 0, expected 1"),
            (python + ["--mistake", "eof-error"],
             "ended with status 1 and an error after its input ended",
             "Your program stops with an error once its input has ended: test the read itself",
             passed),
        ]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
            runs = [pool.submit(check, "--only", SCENARIO["example"], "--only",
                                SCENARIO["full table"],
                                *case[0]) for case in cases]
            for (program, problem, hint, full_table), run in zip(cases, runs):
                with self.subTest(program=program[-1]):
                    status, output, _ = run.result()
                    self.assertEqual(status, 1, output)
                    self.assertIn("FAIL  %s: %s\n%s\n" % (SCENARIO["example"], problem, full_table),
                                  output)
                    if hint:
                        self.assertIn("hint: " + hint, output)
                    else:
                        self.assertNotIn("hint:", output)
        _, output, _ = runs[2].result()
        self.assertIn('\n  where the dialogue\'s rules insert the last word "a" again until the '
                      'abort, line 26 differs:\n'
                      '    expected: "Enter a key word to insert: Your key word hashed to 9\\n"\n'
                      '    got:      "Enter a key word to insert: Your key word hashed to 0\\n"\n',
                      output)

    def test_a_slow_program_gets_its_time_limit(self):
        """Asleep or at work for longer than --grace, a correct program
        passes; so does one that writes its megabytes of listings a few bytes
        a write, which the checker has to read as fast."""
        cases = {"slow": SCENARIO["M = 1"], "busy": SCENARIO["M = 1"],
                 "unbuffered": SCENARIO["large table"]}
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
            runs = {kind: pool.submit(check, "--grace", "0.2", "--only", scenario,
                                      learner(kind)) for kind, scenario in cases.items()}
            for kind, run in runs.items():
                with self.subTest(kind=kind):
                    status, output, _ = run.result()
                    self.assertEqual(status, 0, output)

    def test_a_program_that_reads_ahead_of_its_prompts(self):
        status, output, _ = check("--only", SCENARIO["example"], learner("read-ahead"))
        self.assertEqual(status, 1, output)
        self.assertIn("FAIL  %s: reads ahead of its prompts" % SCENARIO["example"], output)
        self.assertIn("hint: Your program showed its prompt and was sent its line, then waited "
                      "for more input", output)

    def test_reading_ahead_is_never_told_to_flush_alone(self):
        """A program that peeks past the size's line end, and one that reads
        all its input first and flushes, are not told that they do not
        flush; where the program's end leaves the cause open (fill-up aborts
        once it has its second line; the other one writes nothing before it
        has all its input), the hint names both causes."""
        both = ("hint: Your program waits for input before its prompt is on screen: flush "
                "standard output before every read; if it does, it reads ahead (all its input "
                "first, or past the end of a line): read one word, answer it, then prompt for "
                "the next.")
        ahead = "hint: Your program showed its prompt and was sent its line, then waited"
        python = [sys.executable, os.path.join(HERE, "learner.py"), "--mistake", "read-all"]
        # (program, scenario, the hints it may get).  On fill-up the peeking
        # program may be seen asleep in its read once its prompt is out, or
        # before: which of the two a busy machine shows is a matter of when
        # the checker looks, and either hint names reading ahead.
        cases = [([learner("peek")], SCENARIO["wrap"], [ahead]),
                 ([learner("peek")], SCENARIO["random"], [ahead]),
                 ([learner("peek")], SCENARIO["fill-up"], [both, ahead]),
                 (python, SCENARIO["wrap"], [both])]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
            runs = [pool.submit(check, "--only", scenario, *program)
                    for program, scenario, _ in cases]
            for (program, scenario, hints), run in zip(cases, runs):
                with self.subTest(program=program[-1], scenario=scenario):
                    status, output, _ = run.result()
                    self.assertEqual(status, 1, output)
                    self.assertTrue(any("\n  " + hint in output for hint in hints), output)

    def test_a_program_that_never_flushes_fails_where_python_is_told_not_to_buffer(self):
        status, output, _ = check("--only", SCENARIO["M = 1"], sys.executable,
                                  os.path.join(HERE, "learner.py"), "--mistake", "no-flush",
                                  env={"PYTHONUNBUFFERED": "1"})
        self.assertEqual(status, 1, output)
        self.assertIn("hint: Your program waits for input before its prompt is on screen", output)

    def test_the_program_runs_without_what_changes_its_streams(self):
        """PYTHONUTF8=1 makes Python read bytes that are no UTF-8 where it
        would otherwise stop at them; the stdbuf(1) variables and Java's
        options change buffering and encoding too."""
        checker = load_checker()
        changing = {"PYTHONUNBUFFERED": "1", "PYTHONIOENCODING": "latin-1", "PYTHONUTF8": "1",
                    "_STDBUF_O": "0", "JAVA_TOOL_OPTIONS": "-Dfile.encoding=UTF-8",
                    "LD_PRELOAD": "/usr/lib/coreutils/libstdbuf.so"}
        with unittest.mock.patch.dict(os.environ, dict(changing, LINPROBE_KEPT="yes")):
            env = checker.system.program_environment()
        self.assertEqual([name for name in changing if name in env], [])
        self.assertEqual(env["LINPROBE_KEPT"], "yes")

    def test_after_three_timeouts_in_a_row_the_rest_is_not_run(self):
        chosen = [SCENARIO[what] for what in ("M = 1", "wrap", "long word", "abort", "high bytes")]
        status, output, _ = check("--timeout", "0.3", *[word for name in chosen
                                                        for word in ("--only", name)],
                                  learner("hang"))
        self.assertEqual(status, 1, output)
        lines = output.split("\n")
        self.assertEqual([line.split()[0] for line in lines[:5]], ["FAIL"] * 3 + ["skip"] * 2)
        self.assertIn("not run, after 3 scenarios in a row that did not end in time", lines[3])
        self.assertIn("0 of 5 scenarios passed", output)


    @unittest.skipUnless(os.path.isdir("/proc/self"), "reads /proc")
    def test_nothing_is_left_running(self):
        with tempfile.TemporaryDirectory() as folder:
            wrapper = os.path.join(folder, "wrapper")
            with open(wrapper, "w") as file:
                file.write("#!/bin/sh\n%s\n" % learner("hang"))
            os.chmod(wrapper, 0o755)
            # (program, options, what the checker says)
            cases = [
                (learner("grandchild"), [], "2 of 2 scenarios passed"),
                (learner("new-session"), [], "2 of 2 scenarios passed"),
                (wrapper, ["--timeout", "0.5"], "did not end within 0.5 s"),
            ]
            for program, options, said in cases:
                with self.subTest(program=program):
                    pids_file = os.path.join(folder, "pids")
                    open(pids_file, "w").close()
                    status, output, _ = check("--only", SCENARIO["example"], "--only",
                                              SCENARIO["abort"], *options, program,
                                              env={"LEARNER_PIDS": pids_file})
                    self.assertIn(said, output)
                    pids, running = left_running(pids_file)
                    self.assertTrue(pids)
                    self.assertEqual(running, [])

    @unittest.skipUnless(os.path.isdir("/proc/self"), "reads /proc")
    def test_an_interrupted_check_ends_what_runs(self):
        with tempfile.TemporaryDirectory() as folder:
            for number, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
                with self.subTest(signal=number):
                    pids_file = os.path.join(folder, "pids")
                    open(pids_file, "w").close()
                    checker = subprocess.Popen(
                        [sys.executable, CHECKER, learner("hang")], stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, env=dict(os.environ, LEARNER_PIDS=pids_file))
                    while not os.path.getsize(pids_file):
                        time.sleep(0.05)
                    checker.send_signal(number)
                    _, errors = checker.communicate(timeout=PATIENCE)
                    self.assertEqual((checker.returncode, errors),
                                     (status, b"linprobe-check: interrupted\n"))
                    self.assertEqual(left_running(pids_file)[1], [])

    def test_no_flush_is_named_in_the_hint(self):
        _, output, _ = check("--only", SCENARIO["M = 1"], learner("no-flush"))
        self.assertIn("hint: Your program waits for input before its prompt is on screen: "
                      "flush standard output", output)

    def test_a_crash_on_a_common_word_gets_no_hint(self):
        _, output, _ = check("--only", SCENARIO["example"], learner("crash"))
        self.assertIn("the program crashed with signal SIGSEGV", first_failure(output))
        self.assertNotIn("hint:", output)

    def test_colour_only_at_a_terminal(self):
        options = ["--only", SCENARIO["wrap"], learner("load-int")]
        self.assertNotIn("\033[", check(*options)[1])
        leader, follower = pty.openpty()
        done = subprocess.run([sys.executable, CHECKER, *options], stdout=follower,
                              stderr=subprocess.DEVNULL, timeout=PATIENCE)
        os.close(follower)
        seen = os.read(leader, 1 << 16)
        os.close(leader)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"\033[31mFAIL\033[0m", seen)


class Usage(unittest.TestCase):
    """Usage errors and programs that cannot run: one clear line, status 2."""

    def test_errors(self):
        with tempfile.TemporaryDirectory() as folder:
            plain, text = os.path.join(folder, "mine"), os.path.join(folder, "text")
            source = os.path.join(folder, "mine.cpp")
            for name in (plain, text, source):
                with open(name, "w") as file:
                    file.write("not a program\n")
            os.chmod(text, 0o755)
            # (words, message, whether the message is one line alone)
            cases = [
                ([], "PROGRAM is missing", False),
                (["--only", "no-such-scenario", learner()], "no scenario named no-such-scenario",
                 False),
                (["--timeout", "0", learner()], "must be a number of seconds above 0", False),
                ([os.path.join(folder, "missing")], "no such program: ", True),
                ([plain], "is not executable", True),
                ([source], "%s is a source file, not a program: --build %s builds it and "
                           "checks the program built" % (source, source), True),
                ([folder], "is a folder, not a program", True),
                ([text], "cannot run %s: Exec format error" % text, True),
                (["--reference", os.path.join(folder, "missing"), learner()],
                 "no such reference program", True),
            ]
            cases.append(([os.path.basename(learner())],
                          "is not on PATH; a program in the current folder is named ."
                          + os.sep + os.path.basename(learner()), True))
            for words, message, alone in cases:
                with self.subTest(words=words):
                    status, output, errors = check(*words, cwd=LEARNERS)
                    self.assertEqual(status, 2, output + errors)
                    self.assertIn(message, errors)
                    self.assertNotIn("Traceback", errors)
                    if alone:
                        self.assertEqual(len(errors.strip().split("\n")), 1, errors)

    def test_help_tells_the_report_and_the_exit_statuses(self):
        status, output, _ = check("--help")
        self.assertEqual(status, 0)
        for words in ("\n  ok    SCENARIO ", "\n  FAIL  SCENARIO: WHAT ", "\n  open  SCENARIO: ",
                      "\n  skip  SCENARIO: ", "\nexit status:\n  0 ", "\n  1 ", "\n  2 ",
                      "\n  130 143 "):
            self.assertIn(words, output)

    def test_list(self):
        status, output, _ = check("--list")
        names = [line.split()[0] for line in output.strip().split("\n")]
        self.assertEqual(status, 0)
        built_in = load_checker().scenarios.all_scenarios(1)
        self.assertEqual(names, [scenario.name for scenario in built_in])
        for name in SCENARIO.values():
            self.assertIn(name, names)

    def test_the_command_is_one_runnable_file(self):
        """The checker built is its package packed after a #! line: it runs as
        python3 FILE, as FILE, and under the name that the Windows zip gives it."""
        with open(CHECKER, "rb") as file:
            self.assertEqual(file.readline(), b"#!/usr/bin/env python3\n")
        package = os.path.join(SOURCE, "check", "linprobe_check")
        with zipfile.ZipFile(CHECKER) as packed:
            self.assertEqual(sorted(packed.namelist()), sorted(
                ["__main__.py"] + ["linprobe_check/" + name for name in os.listdir(package)
                                   if name.endswith(".py")]))
        listing = check("--list")
        self.assertEqual(listing[0], 0)
        with tempfile.TemporaryDirectory() as folder:
            renamed = os.path.join(folder, "linprobe-check.py")
            shutil.copy(CHECKER, renamed)
            commands = [[sys.executable, renamed, "--list"]]
            if os.name != "nt":
                commands.append([CHECKER, "--list"])
            for command in commands:
                with self.subTest(command=command):
                    done = subprocess.run(command, capture_output=True, text=True,
                                          timeout=PATIENCE)
                    self.assertEqual((done.returncode, done.stdout, done.stderr), listing)

    def test_the_rules_are_imported_alone(self):
        """Tests, the benchmark and learners take the step and the limit from
        the rules, which load no other part of the checker, from the command
        built as from the sources."""
        script = ("import sys; sys.path.insert(0, sys.argv[1]); import linprobe_check.rules; "
                  "print(sorted(name for name in sys.modules if 'linprobe_check' in name))")
        for where in (CHECKER, os.path.join(SOURCE, "check")):
            with self.subTest(where=where):
                done = subprocess.run([sys.executable, "-B", "-c", script, where],
                                      capture_output=True, text=True, timeout=PATIENCE)
                self.assertEqual((done.stdout, done.stderr),
                                 ("['linprobe_check', 'linprobe_check.rules']\n", ""))

    def test_a_program_after_two_dashes(self):
        status, output, _ = check("--only", SCENARIO["wrap"], "--", learner())
        self.assertEqual(status, 0, output)

    def test_the_line_to_run_it_alone_keeps_the_options(self):
        reference = os.path.join(os.path.dirname(CHECKER), "linprobe")
        _, output, _ = check("--timeout", "5", "--grace", "2", "--reference", reference,
                             "--only", SCENARIO["clustering"], learner("listing-end"))
        self.assertIn("to run it alone: linprobe-check --only %s --timeout 5 --grace 2 "
                      "--reference %s %s\n"
                      % (SCENARIO["clustering"], reference, learner("listing-end")), output)

    def test_examples_are_those_of_the_examples_folder(self):
        checker = load_checker()
        folder = os.path.join(SOURCE, "examples")
        on_disk = {}
        for name in sorted(os.listdir(folder)):
            if name.endswith(".in"):
                with open(os.path.join(folder, name), "rb") as file:
                    on_disk[name[:-3]] = file.read()
        self.assertEqual({name: data for name, _, data in checker.scenarios.EXAMPLES}, on_disk)

    def test_seed_changes_the_random_dialogues_only(self):
        checker = load_checker()
        runs = [{scenario.name: scenario.data for scenario in checker.scenarios.all_scenarios(seed)}
                for seed in (1, 1, 2)]
        self.assertEqual(runs[0], runs[1])
        self.assertEqual(runs[0].keys(), runs[2].keys())
        changed = {name for name in runs[0] if runs[0][name] != runs[2][name]}
        self.assertEqual(changed, {name for name in runs[0] if name.startswith("random-")})
        self.assertIn("(seed 2)", check("--list", "--seed", "2")[1])
        # each random dialogue says what it holds
        listed = check("--list")[1]
        abouts = re.findall(r"^random-\d +a random dialogue \(seed 1\): (M = \d+, \d+ words?)$",
                            listed, re.MULTILINE)
        self.assertEqual(len(abouts), 3, listed)
        self.assertEqual(len(set(abouts)), 3, abouts)


class Report(unittest.TestCase):
    """How a difference is shown, and the results file for autograders."""

    def test_invisible_differences_are_named(self):
        checker = load_checker()
        cases = [
            (b".... start probing \n", b".... start probing\n",
             "expected ends in 1 space(s), got 0"),
            (b"storing a at location 2\n", b"storing a at location 2\r\n",
             "got ends in a carriage return (\\r) before its line end: write \\n alone, "
             "on Windows with standard output in binary mode"),
            (b"Table load factor = 0.1\n", b"Table load factor = 0.1",
             "expected a line end here; got none"),
            (b"Enter a key word to insert: Your key word hashed to 7\n",
             b"Enter a key word to insert: \n", "got ends its line here, where expected goes on"),
        ]
        for expected, got, note in cases:
            with self.subTest(got=got):
                self.assertEqual(checker.judging.notes(expected, got), [note])
        # A long line and a short one beside it are shown from the same byte.
        self.assertEqual(checker.lines.excerpt(b"x" * 250, 100, 300)[0], b"x" * 150)
        self.assertEqual(checker.lines.excerpt(b"y" * 300, 100, 300)[0], b"y" * 200)
        # Float.toString's own results, as Java prints them
        for stores, size, java in [(1, 7, "0.14285715"), (2, 3, "0.6666667"), (1, 10, "0.1"),
                                   (1, 1, "1.0"), (1, 20000, "5.0E-5")]:
            with self.subTest(java=java):
                single = checker.lines.single
                value = single(single(stores) / single(size))
                self.assertEqual(checker.hints.java_float_string(value), java)
        self.assertEqual(checker.lines.visible(b"caf\xc3\xa9 \xff\t\"x\"\r\n"),
                         '"caf\u00e9 \\xff\\t\\"x\\"\\r\\n"')

    def test_the_last_word_inserted_again(self):
        """What a program that keeps its last word at the end of input writes:
        to the abort and its status 1 in a small table; in the large one, to
        the prompt after as many re-insertions as fit the bound; nothing
        where linprobe aborts within the input."""
        checker = load_checker()
        reference = checker.expectations.Reference(
            [os.path.join(os.path.dirname(CHECKER), "linprobe")])
        scenarios = {scenario.name: scenario for scenario in checker.scenarios.all_scenarios(1)}
        for name, status in ((SCENARIO["example"], 1), (SCENARIO["M = 1"], 1),
                             (SCENARIO["large table"], None)):
            with self.subTest(scenario=name):
                expectation = checker.expectations.Expectation(reference, scenarios[name])
                again = expectation.again
                self.assertEqual(expectation.again_status, status)
                self.assertTrue(again.startswith(expectation.graded))
                beyond = len(again) - len(expectation.graded)
                self.assertGreater(beyond, 0)
                if status is None:  # one re-insertion of the large table is past the bound
                    self.assertEqual(reference.run(scenarios[name].data + b"words\n")[0]
                                     [:len(again)], again)
        for name in (SCENARIO["abort"], SCENARIO["full table"]):
            with self.subTest(scenario=name):
                expectation = checker.expectations.Expectation(reference, scenarios[name])
                self.assertEqual((expectation.again, expectation.again_status), (None, None))

    def test_the_word_being_stored_as_each_stores_it(self):
        """The program's own word where it differs from linprobe's; a long
        word cut, with its length."""
        runs = {"whole-line": check("--only", SCENARIO["one line"], learner("whole-line")),
                "from-1": check("--only", SCENARIO["long word"], learner("from-1"))}
        self.assertIn('\n    (the word being stored: "abc"; the program stores "abc cat dog '
                      'bird")\n', runs["whole-line"][1])
        checker = load_checker()
        cut = checker.scenarios.LONG_WORD[:checker.lines.EXCERPT].decode()
        self.assertIn('\n    (the word being stored: "%s" (3000 bytes, shown from byte 1))\n'
                      % cut, runs["from-1"][1])

    def test_a_timeout_names_the_lines_from_where_the_output_stops(self):
        _, output, _ = check("--timeout", "0.5", "--only", SCENARIO["clustering"], learner("hang"))
        report = first_failure(output)
        self.assertIn("\n  line 4:\n", report)
        # example.clustering's graded output runs to line 49, its last prompt
        self.assertIn("\n  lines 4 to 49 were due and had not come: ", report)

    def test_load_factor_hints_on_the_lines_that_programs_print(self):
        """Float.toString's 0.07692308 is no %.2f or setprecision(6) fixed; a
        1.0 is both %.1f and str(), so it gets no hint.  A 0 at the first store
        is an integer division or a count that has not grown yet: the next
        load factor tells them apart, and without it there is no hint."""
        checker = load_checker()
        reference = checker.expectations.Reference(
            [os.path.join(os.path.dirname(CHECKER), "linprobe")])
        scenarios = {scenario.name: scenario for scenario in checker.scenarios.all_scenarios(1)}
        # (scenario, linprobe's line, the program's line, words of the hint or
        # None, the program's later lines)
        cases = [
            (SCENARIO["clustering"], b"Table load factor = 0.0769231\n",
             b"Table load factor = 0.07692308\n", "Java's Float.toString"),
            (SCENARIO["clustering"], b"Table load factor = 0.0769231\n",
             b"Table load factor = 0.08\n", "fixed notation"),
            (SCENARIO["clustering"], b"Table load factor = 0.0769231\n",
             b"Table load factor = 0.076923\n", "fixed notation"),
            (SCENARIO["M = 1"], b"Table load factor = 1\n", b"Table load factor = 1.0\n", None),
            (SCENARIO["clustering"], b"Table load factor = 0.0769231\n",
             b"Table load factor = 0\n", "integer division", [b"Table load factor = 0\n"]),
            (SCENARIO["clustering"], b"Table load factor = 0.0769231\n",
             b"Table load factor = 0\n", "before the count grows",
             [b"Table load factor = 0.0769231\n"]),
            (SCENARIO["clustering"], b"Table load factor = 0.0769231\n",
             b"Table load factor = 0\n", None, []),
            (SCENARIO["clustering"], b"Table load factor = 0.0769231\n",
             b"Table load factor = 7.692308e-02\n", "exponent notation"),
            (SCENARIO["clustering"], b"Table load factor = 0.0769231\n",
             b"Table load factor = 7.6923E-2\n", None),
        ]
        for name, line, got, words, *after in cases:
            with self.subTest(scenario=name, got=got, after=after):
                expectation = checker.expectations.Expectation(reference, scenarios[name])
                index = checker.lines.split_lines(expectation.graded).index(line)
                found = checker.hints.hint(expectation, index, got, *after)
                if words is None:
                    self.assertIsNone(found)
                else:
                    self.assertIn(words, found or "")

    def test_json(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "results.json")
            status, _, _ = check("--json", path, learner("load-int"))
            with open(path, encoding="utf-8") as file:
                results = json.load(file)
        self.assertEqual(status, 1)
        tests = results["tests"]
        self.assertEqual(len(tests), len(check("--list")[1].strip().split("\n")))
        self.assertEqual(results["score"], sum(test["score"] for test in tests))
        # refused-sizes, beyond the dialogue's rules, is run, shown and worth nothing
        aside = [test for test in tests if test["max_score"] == 0]
        self.assertEqual([(test["name"], test["score"], test.get("status"), test["extra_data"])
                          for test in aside],
                         [(SCENARIO["refused sizes"], 0, None,
                           {"beyond_the_rules": "a size below 1"})])
        self.assertIn("not counted: does otherwise than linprobe: line ", aside[0]["output"])
        self.assertIn("hint: Your load factor comes from an integer division", aside[0]["output"])
        self.assertIn("\n%d of %d scenarios passed" % (results["score"], len(tests) - 1),
                      results["output"])
        tests.remove(aside[0])
        for test in tests:
            self.assertEqual(test["max_score"], 1)
            self.assertIn(test["score"], (0, 1))
            self.assertEqual(test["status"], "passed" if test["score"] else "failed")
        failed = [test for test in tests if not test["score"]]
        self.assertTrue(failed)
        # five-abort aborts at its second word: its one load factor, 0, is also
        # that of a count that has not grown yet, so it gets no hint.
        self.assertEqual([test["name"] for test in failed if "\nhint: " not in test["output"]],
                         [SCENARIO["abort"]])
        for test in failed:
            if test["name"] != SCENARIO["abort"]:
                self.assertIn("integer division", test["output"])
            self.assertNotIn("\033[", test["output"])

    def test_the_report_and_the_results_file_tell_a_failure_alike(self):
        """The report's first failure and its test in the results file are
        two renderings of one verdict: the same lines, without colour."""
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "results.json")
            status, output, _ = check("--json", path, learner("signed-remainder"))
            with open(path, encoding="utf-8") as file:
                results = json.load(file)
        self.assertEqual(status, 1)
        shown = []
        for line in first_failure(output).split("\n"):
            if not line.startswith("  "):
                break
            shown.append(line[2:])
        self.assertIn("hint: ", "\n".join(shown))
        tests = {test["name"]: test for test in results["tests"]}
        self.assertEqual(tests[shown[0].split(":")[0]]["output"], "\n".join(shown))

    def test_json_of_a_passing_program(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "results.json")
            status, _, _ = check("--json", path, "--only", SCENARIO["wrap"], learner())
            with open(path, encoding="utf-8") as file:
                results = json.load(file)
        self.assertEqual(status, 0)
        self.assertEqual(results["score"], 1)
        self.assertEqual([test["name"] for test in results["tests"]], [SCENARIO["wrap"]])

    def test_json_that_cannot_be_written(self):
        status, _, errors = check("--json", os.path.join(SOURCE, "no-such-folder", "r.json"),
                                  "--only", SCENARIO["wrap"], learner())
        self.assertEqual(status, 2)
        self.assertIn("cannot write", errors)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
