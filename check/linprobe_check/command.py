# SPDX-License-Identifier: MIT
"""The command line."""
import argparse
import os
import signal
import sys

from . import CheckError, FAILED, PASSED, USAGE
from .checking import find_reference
from .expectations import Reference, save_expectations
from .grading import WEIGHTS, check_class, graded_check, grading_usage, read_weights, with_teachers
from .report import Painter, wants_colour, write_failure
from .scenarios import all_scenarios
from .system import CONFINED, Confinement, adopt_orphans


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
