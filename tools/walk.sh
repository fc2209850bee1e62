#!/usr/bin/env bash
# Long random walks through the terminal: walks of TELVARO_WALK_STEPS steps (400) on seeds from
# TELVARO_WALK_FIRST_SEED (1000) on, TELVARO_JOBS (2) at a time, until MINUTES have passed. A
# walk that finds something (an invariant, a sanitizer report, a hang) is run again on its seed;
# it counts when the replay finds it too. Logs go to walk-logs/ in the build folder.
# Usage: tools/walk.sh BUILD_DIR MINUTES
set -uo pipefail
build="$1"
minutes="$2"
steps="${TELVARO_WALK_STEPS:-400}"
seed="${TELVARO_WALK_FIRST_SEED:-1000}"
jobs="${TELVARO_JOBS:-2}"
logs="$build/walk-logs"
mkdir -p "$logs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Rows of the conditional-order form's waiting list deleted too (left out of the fixed seeds).
export TELVARO_WALK_DEALS="${TELVARO_WALK_DEALS:-1}"
end=$(( $(date +%s) + minutes * 60 ))

# One walk: its log, and a line "seed result steps seconds".
walk_one() {
    local s="$1" log="$2"
    local rt
    rt=$(mktemp -d)
    XDG_RUNTIME_DIR="$rt" TELVARO_WALK_SEED="$s" TELVARO_WALK_STEPS="$steps" timeout 900 \
        "$build/tests/test_walk" --gtest_also_run_disabled_tests --gtest_filter=WalkTest.DISABLED_Long >"$log" 2>&1
    local rc=$?
    rm -rf "$rt"
    return $rc
}

finding_of() {
    grep -m1 -E "WALK FINDING|WALK HANG|ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|Assertion failed:" "$1" || true
}

run_seed() {
    local s="$1"
    local log="$logs/seed-$s.log"
    walk_one "$s" "$log"
    local rc=$?
    local found
    found=$(finding_of "$log")
    if [ $rc -ne 0 ] && [ -z "$found" ]; then
        found="exit status $rc"
    fi
    local rate
    rate=$(grep -m1 -o "steps=[0-9]* seconds=[0-9.]* steps/s=[0-9.]*.*" "$log" || echo "steps=? seconds=? steps/s=?")
    if [ -n "$found" ]; then
        walk_one "$s" "$logs/seed-$s.replay.log"
        local again
        again=$(finding_of "$logs/seed-$s.replay.log")
        if [ -n "$again" ]; then
            echo "seed $s FINDING (replayed) $rate: $found"
        else
            echo "seed $s finding not replayed $rate: $found"
        fi
    else
        echo "seed $s ok $rate"
    fi
}

running=0
while [ "$(date +%s)" -lt "$end" ]; do
    run_seed "$seed" &
    seed=$((seed + 1))
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait
