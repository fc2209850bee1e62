#!/usr/bin/env bash
# Installs what is missing, builds the program and its tools, and runs what stands today.
set -euo pipefail
cd "$(dirname "$0")"
. tools/install-deps.sh
install_deps run

bench=0
[ "${1:-}" = "--bench" ] && bench=1
# TA-Lib and Tulip sources: the benchmarks compare the formula engine against them.
if [ "$bench" = 1 ]; then
    tools/fetch-reference-libs.sh || echo "Reference libraries not fetched." >&2
fi

# Only the programs this script runs (the tests are built by ./test.sh); the benchmarks with
# --bench. TELVARO_JOBS caps the build's jobs.
targets="telvaro telvaro-screenshots telvaro-demogen quoteserver mkindexfile telvaro-mkpage telvaro-demotrader demotrader_tradeif"
[ "$bench" = 1 ] && targets="$targets benchmarks"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# shellcheck disable=SC2086
cmake --build build -j "${TELVARO_JOBS:-$(nproc)}" --target $targets

# The market's clock. By default the market trades whenever this script runs: while the stock
# markets trade by the computer's clock it is that clock; at any other hour (the evening, the
# night, the lunch break, Saturdays and Sundays) the demo plays the session of the trading day
# the terminal takes for today (or the one before it) from 13:30 on, at the computer's pace, and
# the market's clock differs from the computer's. TELVARO_DEMO_START=HH:MM starts it at another
# minute of a session; TELVARO_DEMO_CLOCK=calendar keeps the real calendar, where the market is
# still outside its hours and on Saturdays and Sundays.
demogen=build/tools/demogen/telvaro-demogen
market_clock=calendar
if [ "${TELVARO_DEMO_CLOCK:-live}" != calendar ]; then
    market_clock=$("$demogen" --market-clock ${TELVARO_DEMO_START:+--start "$TELVARO_DEMO_START"})
fi
now_args=()
feed_args=()
if [ "$market_clock" != calendar ]; then
    read -r clock_now feed_start feed_day <<< "$market_clock"
    now_args=(--now "$clock_now")
    feed_args=(--feed-start "$feed_start" --feed-day "$feed_day")
    echo "The demo market trades on its own clock: ${clock_now/T/ } in the markets (Beijing time) and on" \
        "from there, whatever the computer's clock says (TELVARO_DEMO_CLOCK=calendar: the real calendar)."
    # The day is played again from that minute: the terminal's cache of it, of a later hour
    # perhaps, goes.
    rm -rf build/terminal/data
else
    echo "The demo market follows the real calendar and the computer's clock."
fi

# The demo installation tree (market configuration and cache), generated once and again when
# its history stops before the last trading day (or its day's files are of an older session,
# or run past the market's clock).
if ! "$demogen" --check "${now_args[@]}" demo; then
    echo "Generating the demo market data into demo/ ..."
    rm -rf demo
    "$demogen" --seed 1 "${now_args[@]}" demo
    # The terminal's market-data cache and its copies of the market configuration and time
    # zones came from the tree before: they come again from the server. Its settings, pages
    # and user folder stay.
    rm -rf build/terminal/data build/terminal/cfg/mkinfo.cfg build/terminal/cfg/systime.dat
fi

# The loopback quote server serves the demo tree in the background while this script runs.
quote_port="${TELVARO_QUOTE_PORT:-13152}"
build/tools/quoteserver/quoteserver --data demo --port "$quote_port" "${feed_args[@]}" > build/quoteserver.log 2>&1 &
quote_pid=$!
trap 'kill "$quote_pid" 2>/dev/null; wait "$quote_pid" 2>/dev/null' EXIT
# A port another server holds would hand the terminal to that one: stop instead.
for _ in $(seq 100); do
    grep -q '^listening on' build/quoteserver.log 2>/dev/null && break
    kill -0 "$quote_pid" 2>/dev/null || break
    sleep 0.1
done
if ! grep -q '^listening on' build/quoteserver.log 2>/dev/null; then
    cat build/quoteserver.log >&2
    echo "The quote server did not start; another may hold port $quote_port (TELVARO_QUOTE_PORT=N ./run.sh picks another)." >&2
    exit 1
fi
echo "Loopback quote server on 127.0.0.1:$quote_port serving demo/ (log: build/quoteserver.log)."

# The terminal's own installation tree: the program in bin/, the market configuration and
# cache in cfg/ and data/ (filled from the server at the first login), the user folder inside.
term=build/terminal
mkdir -p "$term/bin" "$term/cfg" "$term/data" "$term/user"
cp build/client/shell/telvaro build/tools/screenshots/telvaro-screenshots "$term/bin/"
[ -f "$term/bin/SERVER.INI" ] || cat > "$term/bin/SERVER.INI" <<INI
[Server]
NOJH=0
Address=127.0.0.1
Port=$quote_port
Port1=$quote_port
Port2=$quote_port
Network=1
[RIGHT]
lastindex=0
company0=Loopback
svraddr0=127.0.0.1
svrport0=$quote_port
Network0=1
INI
[ -f "$term/user/SERVER.INI" ] || printf '[Server]\nVersion=1\nUserName=demo\nPassword=demo\nSavePass=1\n' > "$term/user/SERVER.INI"
[ -f "$term/cfg/setting.ini" ] || printf '[AppTitle]\nTitle=Telvaro\nTitle1=TELVA\n' > "$term/cfg/setting.ini"
# The views' colour schemes (显示风格 steps through them), in GBK: the demo's two replace the
# schemes of a settings file that has fewer. The user's copy is made from cfg/ at the first
# start; one made before gets them too.
demo_colors() {
    [ -f "$1" ] || return 0
    LC_ALL=C awk '{ line = tolower($0); sub(/\r$/, "", line) } line ~ /^\[/ { in1 = (line == "[color1]") }
        in1 && line ~ /^name=./ { found = 1 } END { exit !found }' "$1" && return 0
    LC_ALL=C awk '{ line = $0; sub(/\r$/, "", line) }
        line ~ /^\[/ { skip = (tolower(line) ~ /^\[color[0-9]+\]$/) } !skip' "$1" > "$1.tmp"
    if grep -v '^;' tools/demo-colors.ini | iconv -f UTF-8 -t GBK >> "$1.tmp"; then
        mv "$1.tmp" "$1"
    else
        rm -f "$1.tmp"
        echo "The demo's colour schemes could not be written into $1." >&2
    fi
}
demo_colors "$term/cfg/setting.ini"
demo_colors "$term/user/SETTING.INI"
# The demo's web links (the 网站 menu), the pinyin of its rarer name characters and the stock
# boards' columns (an index's volume is ten digits wide).
for section in WEB PYLEVEL2 TableDef2 TableDef7; do
    grep -qi "^\[$section\]" "$term/cfg/setting.ini" ||
        awk -v want="[$section]" '{ line = $0; sub(/\r$/, "", line) }
            line ~ /^\[/ { keep = (toupper(line) == toupper(want)) } keep { print line }' \
            demo/cfg/SETTING.INI >> "$term/cfg/setting.ini"
done
printf '[Path]\nUserPath=..\\user\n' > "$term/cfg/UserPath.INI"
# The demo trading program (tools/demotrader) installs itself as slot 0 of the trading
# settings (cfg/TRADING.INI [CONSIGN]: Exe0, Name0, Company): the orders of the
# conditional-order form and of 闪电手 go to it, into $term/trader/demotrader.log and its window,
# which they bring up. A slot 0 that names another program is left as it is.
build/tools/demotrader/telvaro-demotrader --install "$term"
# The skin of the caption and menu bar.
mkdir -p "$term/bin/skin/default"
cp tools/skin/default/* "$term/bin/skin/default/"
[ -f "$term/bin/alarm.wav" ] || python3 tools/alarm-wav.py "$term/bin/alarm.wav"
# The system indicators the terminal loads at start.
build/tools/indicators/mkindexfile tools/indicators/MqIndexS.txt "$term" > /dev/null
# The default page: a quote board beside a K-line chart, written by the page writer.
[ -f "$term/cfg/Default.ppg" ] || (cd "$term/bin" && ../../tools/mkpage/telvaro-mkpage ../cfg/Default.ppg)
sleep 1

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Starting Telvaro (build/terminal/bin/telvaro); the login dialog is filled in: press 联机."
    "$term/bin/telvaro" || echo "Telvaro ended with an error." >&2
else
    echo "No display: Telvaro runs under xvfb-run and is pictured."
    rm -f build/telvaro-login.png build/telvaro*.png
    xvfb-run -a -s "-screen 0 1280x800x24" "$term/bin/telvaro-screenshots" \
        "$PWD/build/telvaro-login.png" "$PWD/build/telvaro.png" 90 \
        && echo "The login dialog: build/telvaro-login.png; the main window with live quotes: build/telvaro.png; the intraday trend and ticks, F10, news, notes and ranking views: build/telvaro-{trend,tick,f10,news,notes,ranking,futures}.png" \
        || echo "Telvaro could not be pictured." >&2
fi

if [ "$bench" = 1 ]; then
    # Each program runs its cases against their references alternately (see README).
    for b in build/bench/bench_*; do
        if [ -f "$b" ] && [ -x "$b" ]; then
            echo
            "$b" || echo "$b failed." >&2
        fi
    done
fi
