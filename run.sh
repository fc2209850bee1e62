#!/usr/bin/env bash
# Installs what is missing, builds the program and its tools, and runs what stands today.
set -euo pipefail
cd "$(dirname "$0")"
. tools/install-deps.sh
install_deps run

# TA-Lib and Tulip sources for the reference tests and benchmarks; without them those tests fail.
tools/fetch-reference-libs.sh || echo "Reference libraries not fetched." >&2

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

# The demo installation tree (market configuration and cache), generated once.
if [ ! -d demo/data ]; then
    echo "Generating the demo market data into demo/ ..."
    build/tools/demogen/telvaro-demogen --seed 1 demo
fi

# The loopback quote server serves the demo tree in the background while this script runs.
quote_port="${TELVARO_QUOTE_PORT:-13152}"
build/tools/quoteserver/quoteserver --data demo --port "$quote_port" > build/quoteserver.log 2>&1 &
quote_pid=$!
trap 'kill "$quote_pid" 2>/dev/null; wait "$quote_pid" 2>/dev/null' EXIT
echo "Loopback quote server on 127.0.0.1:$quote_port serving demo/ (log: build/quoteserver.log)."

# Live prices in text form: a client logs in, subscribes a few instruments of every market and
# prints the simulated session's changes (TELVARO_LIVE_SECONDS, 20 by default; 0 skips it).
live_seconds="${TELVARO_LIVE_SECONDS:-20}"
if [ "$live_seconds" -gt 0 ]; then
    sleep 1
    build/tools/livequotes/telvaro-livequotes --port "$quote_port" --seconds "$live_seconds" \
        || echo "The live quotes could not be shown." >&2
fi

# The control library drawn in all its looks, as a picture (no display needed).
QT_QPA_PLATFORM=offscreen build/tools/gallery/telvaro-gallery build/gallery.png \
    && echo "The controls, drawn in every look: build/gallery.png" \
    || echo "The gallery could not be drawn." >&2

echo
echo "Built. The terminal's main window does not exist yet: this build holds the libraries"
echo "(platform, base, market store and request client, data agents, formula engine,"
echo "controls), their tests (build/tests) and benchmarks (build/bench), the demo market data"
echo "in demo/ (cfg and data beside demo/bin) and the picture of the controls."
if [ "${1:-}" = "--bench" ]; then
    # Each program runs its cases against their references alternately (see README).
    for b in build/bench/bench_*; do
        if [ -f "$b" ] && [ -x "$b" ]; then
            echo
            "$b" || echo "$b failed." >&2
        fi
    done
fi
