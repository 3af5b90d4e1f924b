# SPDX-License-Identifier: MIT
"""The scenarios run one after the other: linprobe found, the program
found, each scenario followed and judged, the report written."""
import os
import shlex
import shutil
import subprocess

from . import CheckError
from .building import LANGUAGES
from .expectations import Expectation, Reference, SavedReference
from .judging import Verdict, judge
from .report import ending, scenario_line
from .running import follow


TIMEOUTS_IN_A_ROW = 3  # after these, the remaining scenarios are not run


def find_reference(given):
    if given:
        found = given if os.path.isfile(given) else shutil.which(given)
        if not found:
            raise CheckError("no such reference program: %s" % given)
        return [os.path.abspath(found)]
    # The command is the file, or folder, that holds this package: the
    # runnable archive that the build makes, or the source folder.
    command = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    here = os.path.dirname(command)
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


def run_scenario(reference, command, scenario, args):
    expectation = Expectation(reference, scenario)
    limit = max(args.timeout, scenario.timeout or 0)
    try:
        outcome = follow(command, expectation, limit, args.grace)
    except OSError as error:
        raise CheckError("cannot run %s: %s" % (args.command[0], error.strerror or error))
    return judge(expectation, outcome, limit, args.grace)


def check(args, scenarios, paint):
    """Runs the program on the scenarios, each line of the report written as
    its scenario is judged; the verdicts."""
    if args.expectations:
        reference = SavedReference(args.expectations)
    else:
        reference = Reference(find_reference(args.reference))
    command = find_program(args.command)
    verdicts = []
    timeouts = 0  # in a row
    for scenario in scenarios:
        if timeouts >= TIMEOUTS_IN_A_ROW:
            verdict = Verdict(scenario)
            verdict.skipped = True
            verdict.problems.append("not run, after %d scenarios in a row that did not end in "
                                    "time" % timeouts)
        else:
            verdict = run_scenario(reference, command, scenario, args)
            timeouts = timeouts + 1 if verdict.timed_out else 0
        verdict.counted = args.count_beyond or scenario.open is None
        verdict.rerun = rerun_command(args, scenario)
        verdicts.append(verdict)
        print(scenario_line(verdict, paint), flush=True)
    for line in ending(verdicts, paint):
        print(line)
    return verdicts
