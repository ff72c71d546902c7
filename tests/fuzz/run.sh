#!/bin/sh
# Runs every fuzz target for SECONDS each: run.sh BUILD-DIR SECONDS [WORK-DIR]
# The committed seeds in corpus/<target>/ are only read; what the fuzzer finds
# new goes to WORK-DIR/<target>/ (a temporary folder unless given). A failing
# input is saved under BUILD-DIR/fuzz-findings/ and the run fails.
set -eu

build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
log=$(mktemp -d)
if [ $# -ge 3 ]; then
    work=$3
else
    work=$log/corpus
fi
trap 'rm -rf "$log"' EXIT
findings=$build/fuzz-findings
mkdir -p "$findings"

status=0
for target in fuzz_tsqladapter fuzz_sqlformat fuzz_currency fuzz_connectionstring; do
    mkdir -p "$work/$target"
    echo "== $target, $seconds s"
    # The working corpus first: libFuzzer writes new inputs into the first folder.
    if ! UBSAN_OPTIONS=print_stacktrace=1 "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
        -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
        "$work/$target" "$here/corpus/$target" >"$log/$target.log" 2>&1; then
        cat "$log/$target.log" >&2
        echo "FAIL: $target; the input is in $findings/" >&2
        status=1
        continue
    fi
    grep -E "^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units" "$log/$target.log" || true
done
exit $status
