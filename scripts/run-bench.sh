#!/bin/sh
# Runs every benchmark program of a Release build, one after another.
set -eu
build=${1:-build-bench}
found=0
for prog in "$build"/bin/bench_*; do
    [ -x "$prog" ] || continue
    found=1
    echo "== $(basename "$prog")"
    "$prog" --benchmark_counters_tabular=true
done
[ "$found" = 1 ] || echo "no benchmark programs built yet"
