#!/bin/sh
# Runs a CTest preset, running each failed test once more, and notes every test that passed only
# on its rerun: such a test is flaky and must be mended, not left to the rerun.
#
#   tools/ctest-with-rerun.sh PRESET FLAKY_LIST [more ctest arguments]
#
# Appends "name (PRESET)" to the file FLAKY_LIST for each test that failed and then passed, and
# exits with CTest's status: non-zero when a test failed both times.
set -eu

preset=$1
flaky_list=$2
shift 2

log=$(mktemp)
trap 'rm -f "$log"' EXIT

status=0
ctest --preset "$preset" --repeat until-pass:2 --output-log "$log" "$@" || status=$?

# CTest writes "Start N: name" before each run of test N, and one result line per run:
# "i/n Test #N: name ....   Passed  0.01 sec" for the first, the same without "i/n" for the
# rerun, with "***Failed", "***Timeout", "***Exception: ..." (or "***Skipped", "***Not Run")
# where it did not pass.
awk -v preset="$preset" '
    /^ *Start +[0-9]+: / {
        line = $0
        sub(/^ *Start +/, "", line)
        number = line
        sub(/:.*$/, "", number)
        name[number] = substr(line, length(number) + 3)
        # A parameterised GoogleTest case carries its parameter after the name.
        sub(/  # GetParam\(\) = .*$/, "", name[number])
        next
    }
    /^ *([0-9]+\/[0-9]+ +)?Test +#[0-9]+: / {
        number = $0
        sub(/^ *([0-9]+\/[0-9]+ +)?Test +#/, "", number)
        sub(/:.*$/, "", number)
        if ($0 ~ / Passed +[0-9.]+ sec$/) {
            if ((number in failed) && !(number in flaky)) {
                flaky[number] = 1
                order[++count] = number
            }
        } else if ($0 ~ /\*\*\*/ && $0 !~ /\*\*\*(Skipped|Not Run)/) {
            failed[number] = 1
        }
    }
    END {
        for (i = 1; i <= count; ++i) {
            print name[order[i]] " (" preset ")"
        }
    }
' "$log" >>"$flaky_list"

exit "$status"
