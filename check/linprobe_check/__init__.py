# SPDX-License-Identifier: MIT
"""linprobe-check: runs a learner's own version of linprobe on a set of
scenarios and compares its standard output and exit status byte for byte
with linprobe's on the same input.  For the first failure it shows the
input, the first differing line and, where the difference is a known
mistake, a hint that names it.

The package, a module a job, each importing only those above it:
  rules         the dialogue's rules: the probe step and limit, the hash,
                how the size and the words are read
  scenarios     the built-in scenarios
  expectations  linprobe's own runs, and what each scenario asks of a program
  system        the program's processes: process groups, job objects,
                the subreaper, the hand-in's user
  running       one run of the program checked, fed a line per prompt
  lines         reading linprobe's lines, and quoting them
  hints         the rules that name a mistake from the line it prints
  judging       an outcome compared with an expectation: a Verdict
  building      hand-ins built from their sources
  report        the verdicts rendered: the text report, the results file,
                a class's row
  checking      the scenarios run one after the other
  grading       teachers' scenarios, points, the results file, class runs
  command       the command line"""


PASSED, FAILED, USAGE = 0, 1, 2


class CheckError(Exception):
    """A problem of the check itself, not of the program checked: status 2."""
