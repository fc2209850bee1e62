#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan (clang, with the
# fuzz targets), and runs every test through ctest, the bounded fuzz runs included: 5 seconds
# per target, or TELVARO_FUZZ_SECONDS from the environment.
# `./test.sh --walk MINUTES` builds the random walker and runs it on seed after seed for that
# long instead (tools/walk.sh), printing each seed's steps per second and every finding.
# `./test.sh --gcc` builds the tests with gcc instead, as run.sh builds the program (no
# sanitizers, no fuzz targets), and runs the same suite.
set -euo pipefail
cd "$(dirname "$0")"
. tools/install-deps.sh
install_deps test

gcc=0
walk=0
if [ "${1:-}" = "--walk" ]; then
    walk="${2:?--walk takes the minutes to walk}"
    shift 2
fi
if [ "${1:-}" = "--gcc" ]; then
    gcc=1
    shift
fi

# TA-Lib and Tulip sources for the reference tests and benchmarks; without them those tests fail.
tools/fetch-reference-libs.sh || echo "Reference libraries not fetched." >&2

jobs="${TELVARO_JOBS:-$(nproc)}" # caps the build's and the tests' jobs
if [ "$gcc" = 1 ]; then
    build="${TELVARO_BUILD_DIR:-build-gcc}"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
else
    build="${TELVARO_BUILD_DIR:-build-asan}"
    cmake -S . -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTELVARO_SANITIZE=ON -DTELVARO_FUZZ=ON \
        -DTELVARO_FUZZ_SECONDS="${TELVARO_FUZZ_SECONDS:-5}"
fi
if [ "$walk" != 0 ]; then
    # Long random walks through the terminal on many seeds (tools/walk.sh).
    cmake --build "$build" -j "$jobs" --target test_walk
    exec tools/walk.sh "$build" "$walk"
fi
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
    export XDG_RUNTIME_DIR
fi
# clang 14's __tls_get_addr hook takes a malloc'd TLS block at offset 16 of a page for an old
# glibc header and crashes the leak checker's tracer at exit; glibc has no such header.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
