# SPDX-License-Identifier: MIT
# What the shell checks share, sourced by them (the shell has no test runner
# of its own; this is its one): one way to run a case and compare its bytes,
# and one way to count and report checks.  Used by tests/run-case, the
# runner of one case of the case table, and by packaging/check and fuzz/run.
# The Python tests share lib/dialogue.py and lib/program.py, under unittest.

# Scratch files go in $harness_dir, removed at the end.  The functions keep
# their own variables under names that begin with an underscore.
passed=0 failed=0
harness_dir=$(mktemp -d)
trap 'rm -rf "$harness_dir"' EXIT

# check NAME COMMAND...: runs COMMAND, reports ok or FAIL with its output.
check() {
    _name=$1
    shift
    if "$@" > "$harness_dir/log" 2>&1; then
        echo "ok   $_name"
        passed=$((passed + 1))
    else
        echo "FAIL $_name"
        sed 's/^/     /' "$harness_dir/log" | head -n 40
        failed=$((failed + 1))
    fi
}

# skip NAME WHY: reports what was not checked; under CI (CI=true) that fails.
skip() {
    if [ "${CI:-}" = true ]; then
        echo "FAIL $1: $2"
        failed=$((failed + 1))
    else
        echo "skip $1: $2"
    fi
}

# have TOOL WHAT: true when TOOL is installed, else WHAT is skipped.
have() {
    command -v "$1" > /dev/null && return 0
    skip "$2" "$1 is not installed"
    return 1
}

# finish: the summary line; the status says whether everything passed.
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# transcript_matches INPUT EXPECTED STATUS [KIB] -- PROGRAM...: PROGRAM fed
# the bytes of INPUT writes EXPECTED byte for byte, nothing to standard
# error, and exits with STATUS.  With KIB, it runs with its address space
# limited to KIB kibibytes.
transcript_matches() {
    _input=$1 _expected=$2 _status=$3 _limit=
    shift 3
    if [ "$1" != -- ]; then _limit=$1; shift; fi
    shift
    [ -f "$_input" ] || { echo "no such input: $_input"; return 1; }
    _out=$harness_dir/out _err=$harness_dir/err _tries=0
    # Under Wine a program now and then fails to start at all (status 1,
    # not a byte written; about one run in 5000 on a busy machine): such a
    # run is made again, twice at the most.  A program that writes nothing
    # fails every time.
    while
        ( if [ -n "$_limit" ]; then ulimit -v "$_limit"; fi; exec "$@" ) \
            < "$_input" > "$_out" 2> "$_err"
        _got=$? _tries=$((_tries + 1))
        [ -n "${LINPROBE_UNDER_WINE:-}" ] && [ "$_got" -eq 1 ] && [ "$_tries" -lt 3 ] &&
            [ ! -s "$_out" ] && [ ! -s "$_err" ]
    do :; done
    _differs=0
    if ! cmp -s "$_out" "$_expected"; then
        echo "standard output differs from $_expected:"
        diff "$_expected" "$_out" | cat -A | cut -c 1-300 | head -n 40
        _differs=1
    fi
    if [ "$_got" -ne "$_status" ]; then
        echo "exit status $_got, expected $_status"
        _differs=1
    fi
    if [ -s "$_err" ]; then
        echo "unexpected standard error:"
        head -c 2000 "$_err"
        _differs=1
    fi
    return $_differs
}
