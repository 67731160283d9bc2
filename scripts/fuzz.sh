#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan, in build-fuzz/) and runs all four at
# once, each for FUZZ_SECONDS (60) or FUZZ_RUNS (10 million) inputs, whichever comes first. Each
# starts from a copy of its seed corpus (fuzz/corpus/<target>/, left as it is) and the inputs
# that once crashed it; a new crash is saved in fuzz/crashes/<target>/, to be committed so that
# CTest replays it from then on. Exits non-zero if any target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
runs=${FUZZ_RUNS:-10000000}
targets=(numbers balance keydecoder handlog)
# Balance files are fuzzed well past the 4096-byte block the loader reads in, so that long
# lines and thousands of marker lines cross blocks; hand logs past the 4096-byte bound of a line,
# so that lines too long come among good ones.
declare -A max_len=([numbers]=4096 [balance]=131072 [keydecoder]=4096 [handlog]=16384)

flags=(-DDEALERDUEL_FUZZ=ON -DDEALERDUEL_SANITIZE=ON -DDEALERDUEL_TESTS=ON -DDEALERDUEL_BENCH=OFF)
[ "${CI:-}" = true ] && flags+=(-DDEALERDUEL_WERROR=ON)
started=$(date +%s)
CC=clang CXX=clang++ cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# In memory where there is /dev/shm: the copies of the corpora, which the fuzzers grow, and the
# logs. It is the targets' TMPDIR too, so that what a crashed one leaves goes with the rest.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=$(mktemp -d "$shm/dealerduel-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

touch "$work/started"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t" "fuzz/crashes/$t"
  cp -R "fuzz/corpus/$t" "$work/$t/corpus"
  (
    start=$(date +%s%N)
    status=0
    "$build/fuzz/fuzz_$t" "$work/$t/corpus" "fuzz/crashes/$t" \
      -runs="$runs" -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=10 \
      -artifact_prefix="$root/fuzz/crashes/$t/" -print_final_stats=1 \
      >"$work/$t/log" 2>&1 || status=$?
    echo "$status $((($(date +%s%N) - start) / 1000000))" >"$work/$t/result"
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

stat() { sed -n "s/^stat::$1: *//p" "$2" | tail -n 1; }
failed=0
printf '%-11s %12s %9s %8s %17s  %s\n' target executions exec/s seconds 'slowest (ms CPU)' result
for t in "${targets[@]}"; do
  read -r status ms <"$work/$t/result"
  log=$work/$t/log
  result=ok
  if [ "$status" -ne 0 ]; then
    result="CRASHED (exit $status)"
    failed=1
  fi
  slowest=$(sed -n 's/^slowest input: \([0-9.]*\) ms.*/\1/p' "$log" | tail -n 1)
  printf '%-11s %12s %9s %4d.%03d %17s  %s\n' "$t" "$(stat number_of_executed_units "$log")" \
    "$(stat average_exec_per_sec "$log")" $((ms / 1000)) $((ms % 1000)) "${slowest:--}" "$result"
done
for t in "${targets[@]}"; do
  read -r status _ <"$work/$t/result"
  if [ "$status" -ne 0 ]; then
    echo
    echo "=== fuzz_$t crashed; the input is in fuzz/crashes/$t/ (commit it). Its log ends:"
    tail -n 60 "$work/$t/log"
    # A CI run's work tree goes away: the input in base64 brings it back from the log.
    find "fuzz/crashes/$t" -type f -newer "$work/started" -size -65k | while read -r f; do
      echo "--- $f (base64):"
      base64 -w 0 "$f"
      echo
    done
  fi
done
echo "fuzzing took $(($(date +%s) - started)) s, the build included"
exit "$failed"
