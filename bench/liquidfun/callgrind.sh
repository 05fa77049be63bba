#!/bin/sh
# Instructions per frame of the three-faucet scene, counted by callgrind after an
# uninstrumented warm-up: ./bench/liquidfun/callgrind.sh [BUILD_DIR] [FRAMES]
set -eu
build="${1:-build/release}"
frames="${2:-60}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for which in steady limit; do
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/$which.out" \
        "$build/bench/bench_liquid" --callgrind "$which" "$frames" 2>/dev/null
    total="$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out/$which.out")"
    echo "$which: $((total / frames)) instructions per frame"
done
