#!/usr/bin/env python3
"""Shortens a random walk's finding: the steps of the walk up to the finding, with steps taken
out while the walk still ends in the same finding (the same text up to the first digit).
Usage: tools/walk-shorten.py BUILD_DIR SEED STEP [MINUTES [STEPS_KEPT_SO_FAR]]"""
import os
import re
import subprocess
import sys
import tempfile
import time

build, seed, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
budget = time.time() + 60 * float(sys.argv[4] if len(sys.argv) > 4 else 20)


def run(keep):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0",
               UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1", XDG_RUNTIME_DIR=tempfile.mkdtemp(),
               TELVARO_WALK_SEED=str(seed), TELVARO_WALK_STEPS=str(last),
               TELVARO_WALK_KEEP=",".join(map(str, keep)), TELVARO_WALK_PRINT_LOG="1")
    try:
        out = subprocess.run([build + "/tests/test_walk", "--gtest_also_run_disabled_tests",
                              "--gtest_filter=WalkTest.DISABLED_Long"], env=env, capture_output=True,
                             text=True, errors="replace", timeout=900)
        text = out.stdout + out.stderr
    except subprocess.TimeoutExpired:
        return "timeout", ""
    m = re.search(r"WALK FINDING seed=\d+ step=\d+: (.*)|WALK HANG|ERROR: AddressSanitizer: [\w-]+|runtime error: .*|Assertion failed: .*", text)
    return (m.group(0) if m else None), text


def key(s):
    if not s:
        return None
    s = re.sub(r"seed=\d+ step=\d+", "", s)
    return re.split(r"\d", s, 1)[0][:80]


keep = list(map(int, sys.argv[5].split(","))) if len(sys.argv) > 5 else list(range(1, last + 1))
want, text = run(keep)
if not want:
    sys.exit("the walk did not find anything")
want = key(want)
print("finding:", want, flush=True)
chunk = max(1, len(keep) // 2)
while chunk >= 1 and time.time() < budget:
    i = 0
    removed = False
    while i < len(keep) and time.time() < budget:
        trial = keep[:i] + keep[i + chunk:]
        if trial and key(run(trial)[0]) == want:
            keep = trial
            removed = True
            print("kept %d steps" % len(keep), flush=True)
        else:
            i += chunk
    if not removed:
        chunk //= 2
found, text = run(keep)
print("TELVARO_WALK_SEED=%d TELVARO_WALK_STEPS=%d TELVARO_WALK_KEEP=%s" % (seed, last, ",".join(map(str, keep))))
for line in text.splitlines():
    if line.startswith("  #") or "WALK FINDING" in line:
        print(line)
