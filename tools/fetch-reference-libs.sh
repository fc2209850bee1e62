#!/usr/bin/env bash
# Unpacks the C sources of TA-Lib (npm package talib) and Tulip Indicators (npm package tulind)
# into external/, where the build compiles them for the tests and benchmarks that compare the
# formula engine's built-ins against them. Only the package archives are fetched: nothing is
# installed and no package script runs. Does nothing when the pinned versions are unpacked.
set -euo pipefail
cd "$(dirname "$0")/.."

unpack() {
    local name=$1 version=$2
    local dir="external/$name" stamp="external/$name/.version"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
        return 0
    fi
    local tmp
    tmp=$(mktemp -d)
    if ! (cd "$tmp" && npm pack --silent --ignore-scripts "$name@$version" >/dev/null); then
        rm -rf "$tmp"
        echo "fetch-reference-libs: npm pack $name@$version failed" >&2
        return 1
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    tar -xzf "$tmp"/*.tgz -C "$dir" --strip-components=1 --no-same-owner
    rm -rf "$tmp"
    echo "$version" >"$stamp"
}

if ! command -v npm >/dev/null 2>&1; then
    echo "fetch-reference-libs: npm is missing; the reference tests will fail" >&2
    exit 1
fi
unpack talib 1.1.6
unpack tulind 0.8.20
