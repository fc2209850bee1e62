#!/usr/bin/env bash
# Installs what is missing, builds the program and its tools, and runs what stands today.
set -euo pipefail
cd "$(dirname "$0")"
. tools/install-deps.sh
install_deps run

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

# The loopback quote server serves the demo tree in the background while this script runs.
demo="${TELVARO_DEMO_DIR:-build/demo}"
quote_port="${TELVARO_QUOTE_PORT:-13152}"
if [ -x build/tools/quoteserver/quoteserver ] && [ -f "$demo/cfg/mkinfo.cfg" ]; then
    build/tools/quoteserver/quoteserver --data "$demo" --port "$quote_port" > build/quoteserver.log 2>&1 &
    quote_pid=$!
    trap 'kill "$quote_pid" 2>/dev/null; wait "$quote_pid" 2>/dev/null' EXIT
    echo "Loopback quote server on 127.0.0.1:$quote_port serving $demo (log: build/quoteserver.log)."
fi

echo
echo "Built. The terminal's window does not exist yet: this build holds the base library,"
echo "the platform layer, their tests (build/tests) and benchmarks (build/bench)."
if [ "${1:-}" = "--bench" ]; then
    for b in build/bench/bench_*; do
        [ -x "$b" ] && "$b"
    done
fi
