#!/bin/sh
# Runs every fuzz target: run.sh BUILD-DIR SECONDS [WORK-DIR]
#   SECONDS        explores for that long per target, from a random seed;
#   --regression   runs a fixed number of inputs per target from a fixed seed
#                  (about 20 s each here), so that a run depends only on the
#                  code and the corpus: what make test and CI run.
# The committed seeds in corpus/<target>/ are only read; what the fuzzer finds
# new goes to WORK-DIR/<target>/ (a temporary folder unless given). A failing
# input is saved under BUILD-DIR/fuzz-findings/ and the run fails.
set -eu

build=$(cd "$1" && pwd)
budget=$2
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

# Inputs per target in a regression run: about 20 s each on a 2-core machine.
regression_runs() {
    case "$1" in
        fuzz_tsqladapter) echo 80000 ;;
        fuzz_sqlformat) echo 300000 ;;
        fuzz_currency) echo 80000 ;;
        fuzz_connectionstring) echo 300000 ;;
        fuzz_connectionfile) echo 200000 ;;
    esac
}

status=0
for target in fuzz_tsqladapter fuzz_sqlformat fuzz_currency fuzz_connectionstring fuzz_connectionfile; do
    mkdir -p "$work/$target"
    run=""
    if [ "$budget" = "--regression" ]; then
        limit="-runs=$(regression_runs "$target") -seed=1 -reload=0"
        # Addresses reach the fuzzer through compared pointers: without
        # address randomisation the same seed takes the same path.
        if setarch "$(uname -m)" -R true 2>/dev/null; then
            run="setarch $(uname -m) -R"
        fi
        echo "== $target, $(regression_runs "$target") inputs from seed 1"
    else
        limit="-max_total_time=$budget"
        echo "== $target, $budget s"
    fi
    # The working corpus first: libFuzzer writes new inputs into the first
    # folder. Qt's hash seed fixed, so that a seeded run repeats exactly.
    # shellcheck disable=SC2086
    if ! QT_HASH_SEED=0 UBSAN_OPTIONS=print_stacktrace=1 $run "$build/tests/fuzz/$target" $limit -max_len=4096 \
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
