#!/usr/bin/env bash
# Rounds per second of `dealerduel --simulate` with the basic strategy: on one thread, on every
# core, and the scaling between the two; and on one thread writing the hand log (--log). The best of a few runs counts, so that a busy machine
# shows what the engine can do rather than what a neighbour left it.
# Usage: bench/simulate.sh [BUILD_DIR] (default: build; the binary is built there if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
ROUNDS=${ROUNDS:-3000000}  # per thread
RUNS=${RUNS:-3}
if [ ! -x "$BUILD/dealerduel" ]; then
  cmake -S . -B "$BUILD" >/dev/null
  cmake --build "$BUILD" -j "$(nproc)" --target dealerduel >/dev/null
fi
BIN=$BUILD/dealerduel
CORES=$(nproc)

LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT

# best THREADS [OPTION...]: the highest rounds per second of RUNS runs.
best() {
  local threads=$1 best=0 r i
  shift
  for ((i = 0; i < RUNS; i++)); do
    rm -f "$LOGS"/*
    r=$("$BIN" --simulate $((ROUNDS * threads)) --threads "$threads" --seed $((i + 1)) --json "$@" |
      python3 -c 'import json, sys; print(int(json.load(sys.stdin)["rounds_per_second"]))')
    ((r > best)) && best=$r
  done
  echo "$best"
}

one=$(best 1)
all=$(best "$CORES")
logged=$(best 1 --log "$LOGS/hands.log")
python3 - "$one" "$all" "$CORES" "$logged" <<'PY'
import sys
one, all_, cores, logged = (int(a) for a in sys.argv[1:])
print(f"simulate, basic strategy, 1 thread:    {one:>12,} rounds/s ({1e6 / one:.2f} us a round)")
print(f"simulate, basic strategy, {cores} threads: {all_:>12,} rounds/s ({all_ / cores:,.0f} per core)")
print(f"scaling from 1 to {cores} threads: {all_ / one:.2f}x ({100 * all_ / one / cores:.0f} % of linear)")
print(f"simulate with --log, 1 thread:         {logged:>12,} rounds/s ({1e6 / logged:.2f} us a round)")
PY
