#!/bin/sh
# Runs every benchmark program of a Release build, one after another. As root they run inside
# tests/support/zv-sandbox, so that the benchmarks of whole jobs find the driver at its installed
# paths (the sandbox changes nothing outside itself).
set -eu
build=${1:-build-bench}
top=$(cd "$(dirname "$0")/.." && pwd)
found=0
for prog in "$build"/bin/bench_*; do
    [ -x "$prog" ] || continue
    found=1
    echo "== $(basename "$prog")"
    if [ "$(id -u)" -eq 0 ]; then
        "$top/tests/support/zv-sandbox" "$build/stage" -- "$prog" --benchmark_counters_tabular=true
    else
        "$prog" --benchmark_counters_tabular=true
    fi
done
[ "$found" = 1 ] || echo "no benchmark programs built yet"
