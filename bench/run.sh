#!/usr/bin/env bash
# Runs every benchmark against one build and prints the figures side by side with their naive
# counterparts and targets. Usage: bench/run.sh BUILD_DIR (as `make bench` does).
# Takes about five minutes, nearly all of it real waiting: the intro and the pauses before each
# wager prompt, 10 s idle, the 2-second pauses measured.
set -u

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
BUILD=$(realpath "$1")
GAME=$BUILD/dealerduel
BENCH=$BUILD/bench
for exe in "$GAME" "$BENCH/bench_engine" "$BENCH/bench_terminal" "$BENCH/bench_spawn" \
  "$BENCH/bench_audio" \
  "$BENCH/bench_busywait" "$BENCH/bench_coach" "$BENCH/bench_split" "$BENCH/bench_play" "$BENCH/bench_ledger"; do
  [ -x "$exe" ] || { echo "missing $exe (build with -DDEALERDUEL_BENCH=ON)" >&2; exit 2; }
done
for tool in tmux strace; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/setup.sh)" >&2; exit 2; }
done

export LC_ALL=C.UTF-8
unset TMUX
WORK=$(mktemp -d "${TMPDIR:-/tmp}/dealerduel-bench.XXXXXX")
RESULTS=$WORK/results
LOG=$WORK/log
SOCKET="dealerduel-bench-$$"
: >"$RESULTS"
tm() { tmux -L "$SOCKET" -f "$WORK/tmux.conf" "$@"; }
cleanup() {
  tm kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

broken=()
step() { printf '%-60s' "$1..." >&2; }
done_step() { echo " done" >&2; }
failed_step() {
  echo " FAILED" >&2
  broken+=("$1")
  sed 's/^/    /' "$LOG" >&2
}
run() {  # run NAME COMMAND...: results to $RESULTS, anything else to $LOG
  local name=$1
  shift
  if "$@" >>"$RESULTS" 2>"$LOG"; then done_step; else failed_step "$name"; fi
}

# ---- 5b. The sync calls of one save: strace on one ESC exit. Its timing does not matter, so it
# runs meanwhile, beside the idle measurement (which only reads another process's CPU).
syncs() {
  local trace=$WORK/strace.out
  "$BENCH/bench_spawn" 1 strace -f -o "$trace" \
    -e trace=fsync,fdatasync,sync,syncfs,sync_file_range,msync "$GAME" >/dev/null || return 1
  awk '/ fsync\(/ {f++} / (fdatasync|sync|syncfs|sync_file_range|msync)\(/ {o++}
       END {printf "syncs.fsync %d\nsyncs.other %d\n", f, o}' "$trace"
}
syncs >"$WORK/syncs.results" 2>"$WORK/syncs.log" &
SYNCS=$!

# ---- 1. CPU while the game waits at its wager prompt, in tmux, against a busy-polling wait ---
# utime + stime from /proc/PID/stat (clock ticks), and the scheduler's run time of every thread
# (nanoseconds, /proc/PID/task/*/schedstat) over the same window. The game runs twice at once:
# as it is in 80 x 25, and with --coach in 110 x 25, where the pane shows beside the table. The
# window opens once the pane's figures are done ("working..." gone): the worker's first figure
# takes a few hundred milliseconds.
IDLE_SECONDS=10
PROMPT_TEXT='WAGER £'  # the pane says "IN % OF THE WAGER" from the start
ticks_of() { sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
runtime_of() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'; }
others_runtime_of() {  # every thread but the first: the coach's worker
  local t
  for t in /proc/"$1"/task/*; do [ "${t##*/}" = "$1" ] || cat "$t/schedstat"; done 2>/dev/null |
    awk '{s += $1} END {printf "%.0f\n", s}'
}
idle_start() {  # idle_start SESSION COLUMNS [ARG...]: the game in a tmux window of its own
  local name=$1 cols=$2 dir=$WORK/$1
  shift 2
  mkdir -p "$dir"
  printf '%s\n' "echo \$\$ >game.pid" "exec '$GAME' $*" >"$dir/pane.sh"
  tm new-session -d -s "$name" -x "$cols" -y 25 -c "$dir" "sh $dir/pane.sh"
}
idle_ready() {  # the wager prompt on screen, and no figure still being worked out
  local screen
  screen=$(tm capture-pane -p -t "$1" 2>/dev/null) || return 1
  grep -qF "$PROMPT_TEXT" <<<"$screen" && ! grep -qF 'working...' <<<"$screen"
}
idle() {
  cat >"$WORK/tmux.conf" <<'EOF'
set -g default-terminal tmux-256color
set -g status off
EOF
  idle_start idle 80 || return 1
  idle_start coach 110 --coach || return 1
  local tries=300  # the intro and two pauses come first
  until idle_ready idle && idle_ready coach; do
    ((tries-- > 0)) || { echo "the wager prompt never showed, or its figures never came"; return 1; }
    sleep 0.1
  done
  sleep 0.5  # past the prompt's key flush: from here on it only waits for a key
  tm capture-pane -p -t coach | grep -qF COACH || { echo "no pane beside the table"; return 1; }
  local game coach busy hz
  game=$(cat "$WORK/idle/game.pid") coach=$(cat "$WORK/coach/game.pid")
  hz=$(getconf CLK_TCK)
  "$BENCH/bench_busywait" $((IDLE_SECONDS + 1)) >/dev/null &
  busy=$!
  sleep 0.05
  local g0 c0 b0 gr0 cr0 br0 t0 g1 c1 b1 gr1 cr1 br1 t1 threads worker
  worker=$(others_runtime_of "$coach")
  g0=$(ticks_of "$game") c0=$(ticks_of "$coach") b0=$(ticks_of "$busy")
  gr0=$(runtime_of "$game") cr0=$(runtime_of "$coach") br0=$(runtime_of "$busy")
  t0=$(date +%s.%N)
  sleep "$IDLE_SECONDS"
  g1=$(ticks_of "$game") c1=$(ticks_of "$coach") b1=$(ticks_of "$busy")
  gr1=$(runtime_of "$game") cr1=$(runtime_of "$coach") br1=$(runtime_of "$busy")
  t1=$(date +%s.%N)
  threads=$(ls "/proc/$coach/task" | wc -l)
  wait "$busy"
  tm send-keys -t idle Escape
  tm send-keys -t coach Escape
  sleep 0.3
  tm kill-server 2>/dev/null
  awk -v hz="$hz" -v g0="$g0" -v g1="$g1" -v b0="$b0" -v b1="$b1" -v gr0="$gr0" -v gr1="$gr1" \
    -v br0="$br0" -v br1="$br1" -v c0="$c0" -v c1="$c1" -v cr0="$cr0" -v cr1="$cr1" \
    -v t0="$t0" -v t1="$t1" -v threads="$threads" -v worker="$worker" 'BEGIN {
      printf "idle.window_s %.3f\n", t1 - t0
      printf "idle.game_cpu_s %.3f\nidle.game_runtime_s %.6f\n", (g1 - g0) / hz, (gr1 - gr0) / 1e9
      printf "idle.coach_cpu_s %.3f\nidle.coach_runtime_s %.6f\n", (c1 - c0) / hz, (cr1 - cr0) / 1e9
      printf "idle.coach_worker_before_s %.3f\nidle.coach_threads %d\n", worker / 1e9, threads
      printf "idle.busy_cpu_s %.3f\nidle.busy_runtime_s %.6f\n", (b1 - b0) / hz, (br1 - br0) / 1e9
    }'
}
step "1. idle CPU at the wager prompt (${IDLE_SECONDS} s in tmux, and --coach)"
run idle idle

# ---- 2-4. The real CursesTerminal on a pty of our own -------------------------------------
step "2. Pause and Tick lateness through Keyboard::WaitUntil"
run waits "$BENCH/bench_terminal" waits
step "3. bytes written to xterm-256color"
run bytes "$BENCH/bench_terminal" bytes
step "4. F10 (and F1) during a pause"
run hotkeys "$BENCH/bench_terminal" hotkeys

# ---- 5. The real binary from outside: start-up, ESC to exit, and the save's syncs ---------
SPAWN_RUNS=5
step "5. start-up and ESC exit of the binary (${SPAWN_RUNS} runs)"
run spawn "$BENCH/bench_spawn" "$SPAWN_RUNS" "$GAME"
step "5. sync calls of one save (strace, one ESC exit)"
if wait "$SYNCS"; then
  cat "$WORK/syncs.results" >>"$RESULTS"
  done_step
else
  cp "$WORK/syncs.log" "$LOG"
  failed_step syncs
fi
# ---- 6. Rounds per second of the step loop on the fakes -----------------------------------
engine() {
  "$BENCH/bench_engine" --benchmark_out="$WORK/engine.csv" --benchmark_out_format=csv \
    >"$WORK/engine.txt" || return 1
  # Columns by their header names; the first run is 100,000 rounds, the second the next 900,000.
  awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i }; next }
    /^"rounds_first/ { p = "engine.first" } /^"rounds_to/ { p = "engine.to_1m" }
    p != "" {
      printf "%s.rounds_per_s %s\n", p, $col["items_per_second"]
      printf "%s.heap_kB %s\n%s.peak_rss_kB %s\n", p, $col["heap_in_use_kB"], p, $col["peak_rss_kB"]
      p = ""
    }' <(sed -n '/^name,/,$p' "$WORK/engine.csv")
}
step "6. rounds per second on the fakes (1,000,000 rounds)"
run engine engine

# ---- 7. One tone call under ALSA configurations of its own, and with the sound off ---------
step "7. Tone calls: off, no device, capture, hung (100 each)"
run tones "$BENCH/bench_audio" tones
# ---- 8. The intro on the real terminal, tones off and on -----------------------------------
step "8. length of the intro on a pty (3 runs, tones off and on)"
run intro "$BENCH/bench_audio" intro

# ---- 9. The coach's exact odds: prompts, the next round, the tables -------------------------
step "9. the coach: 210 prompts, the next round on 4 + 100 decks"
run coach "$BENCH/bench_coach"

step "9. the exact split of those pairs on 1, 2, 4 and 8 threads"
run split "$BENCH/bench_split"

# ---- 10. The binary played on a pty, without and with --coach ------------------------------
PLAY_RUNS=3
step "10. intro and keys, without and with --coach, and --plain (${PLAY_RUNS} runs each)"
run play "$BENCH/bench_play" "$PLAY_RUNS" "$GAME"

# ---- 11. The ledger on a million-line log, streaming and naive ------------------------------
step "11. --stats' reader on 1,000,000 log lines, and a naive one"
run ledger "$BENCH/bench_ledger" 1000000

# ---- The table --------------------------------------------------------------------------
get() { awk -v k="$1" '$1 == k {print $2; found = 1} END {if (!found) print "nan"}' "$RESULTS"; }
num() { awk -v v="$1" -v f="$2" 'BEGIN { if (v == "nan") print "n/a"; else printf f, v }'; }
# verdict EXPRESSION NAME=VALUE...: "yes" when the awk expression holds for those values.
verdict() {
  local expr=$1 args=() a
  shift
  for a in "$@"; do args+=(-v "$a"); done
  awk "${args[@]}" "BEGIN { print (($expr) ? \"yes\" : \"NO\") }"
}
spread() { echo "$(num "$(get "$1.min")" "$2") / $(num "$(get "$1.median")" "$2") / $(num "$(get "$1.max")" "$2")"; }

row() { printf '%-37s | %-26s | %-32s | %-21s | %s\n' "$@"; }
rule() { printf '%.37s-+-%.26s-+-%.32s-+-%.21s-+-%s\n' "$DASHES" "$DASHES" "$DASHES" "$DASHES" ---; }
DASHES=$(printf '%040d' 0 | tr 0 -)

echo
echo "dealerduel benchmarks: $BUILD ($(nproc) CPUs, $(uname -r))"
echo
row "figure" "dealerduel" "naive variant, or the floor" "target" "met"
rule

gc=$(get idle.game_cpu_s) gr=$(get idle.game_runtime_s)
row "1 CPU, ${IDLE_SECONDS} s at the wager prompt" \
  "$(num "$gc" '%.2f s') (ran $(num "$gr" '%.6f s'))" \
  "busy poll: $(num "$(get idle.busy_cpu_s)" '%.2f s')" "<= 0.01 s" \
  "$(verdict 'gc != "nan" && gc <= 0.01' gc="$gc")"
cc=$(get idle.coach_cpu_s) cr=$(get idle.coach_runtime_s)
row "  --coach, 110 x 25, figures done" "$(num "$cc" '%.2f s') (ran $(num "$cr" '%.6f s'))" \
  "worker before: $(num "$(get idle.coach_worker_before_s)" '%.2f s')" "<= 0.01 s, as without" \
  "$(verdict 'cc != "nan" && cc <= 0.01' cc="$cc")"
row "  (--coach: $(num "$(get idle.coach_threads)" '%d') threads, all counted)" "" "" "" ""
rule

pm=$(get waits.pause_late_ms.min) pmed=$(get waits.pause_late_ms.median)
row "2 Pause 2.000 s, late ms" "$(spread waits.pause_late_ms '%.3f')" \
  "2-stage poll $(spread waits.two_stage_pause_late_ms '%.2f')" "never early, med <= 1" \
  "$(verdict 'pm != "nan" && pm >= 0 && pmed <= 1' pm="$pm" pmed="$pmed")"
tmin=$(get waits.tick_late_ms.min) tmed=$(get waits.tick_late_ms.median)
row "  Tick 0.100 s, late ms" "$(spread waits.tick_late_ms '%.3f')" "" "never early, med <= 1" \
  "$(verdict 'tm != "nan" && tm >= 0 && tmed <= 1' tm="$tmin" tmed="$tmed")"
row "  (min/med/max; $(num "$(get waits.pauses)" '%d') pauses, $(num "$(get waits.ticks)" '%d') ticks)" "" "" "" ""
rule

bf=$(get bytes.first_frame) bo=$(get bytes.one_cell) bu=$(get bytes.unchanged)
row "3 bytes: first full frame" "$(num "$bf" '%d')" "$(num "$(get naive.first_frame)" '%d')" \
  "<= 4096" "$(verdict 'bf != "nan" && bf <= 4096' bf="$bf")"
row "  bytes: one changed cell" "$(num "$bo" '%d')" "$(num "$(get naive.one_cell)" '%d')" \
  "<= 50" "$(verdict 'bo != "nan" && bo <= 50' bo="$bo")"
row "  bytes: unchanged present" "$(num "$bu" '%d')" "$(num "$(get naive.unchanged)" '%d')" \
  "0" "$(verdict 'bu != "nan" && bu == 0' bu="$bu")"
row "  bytes: one round ($(num "$(get bytes.round_presents)" '%d') presents)" "$(num "$(get bytes.round)" '%d')" \
  "$(num "$(get naive.round)" '%d')" "(for information)" ""
rule

fmed=$(get hotkeys.f10_ms.median) fmax=$(get hotkeys.f10_ms.max) f1=$(get hotkeys.f1_ms)
row "4 F10 in a Pause, ms (min/med/max)" "$(spread hotkeys.f10_ms '%.2f')" \
  "bare ppoll $(spread hotkeys.bare_poll_ms '%.2f')" "<= 5" \
  "$(verdict 'fmax != "nan" && fmax <= 5' fmax="$fmax")"
row "  ($(num "$(get hotkeys.presses)" '%d') presses); F1 once, ms" "$(num "$f1" '%.2f')" "" "<= 5" \
  "$(verdict 'f1 != "nan" && f1 <= 5' f1="$f1")"
rule

smax=$(get spawn.startup_ms.max) emax=$(get spawn.exit_ms.max)
row "5 start-up to first frame, ms" "$(spread spawn.startup_ms '%.1f')" "" "<= 50" \
  "$(verdict 'smax != "nan" && smax <= 50' smax="$smax")"
row "  ESC at the prompt to exit, ms" "$(spread spawn.exit_ms '%.1f')" "" "<= 50" \
  "$(verdict 'emax != "nan" && emax <= 50' emax="$emax")"
row "  (min/med/max of $(num "$(get spawn.runs)" '%d') runs)" "" "" "" ""
sf=$(get syncs.fsync) so=$(get syncs.other)
row "  syncs of one save" "$(num "$sf" '%d') fsync, $(num "$so" '%d') other" "" "2 fsync, nothing more" \
  "$(verdict 'sf == 2 && so == 0' sf="$sf" so="$so")"
rule

r1=$(get engine.first.rounds_per_s) r2=$(get engine.to_1m.rounds_per_s)
h1=$(get engine.first.heap_kB) h2=$(get engine.to_1m.heap_kB)
p1=$(get engine.first.peak_rss_kB) p2=$(get engine.to_1m.peak_rss_kB)
row "6 rounds/s, fakes, one thread" "$(num "$r1" '%.0f') / $(num "$r2" '%.0f')" "" ">= 100000" \
  "$(verdict 'r1 != "nan" && r1 >= 100000 && r2 >= 100000' r1="$r1" r2="$r2")"
row "  (first 100,000 / next 900,000)" "" "" "" ""
# A leak of a single byte a round would add 900 kB over the second run.
row "  heap in use, 100k -> 1M rounds" "$(num "$h1" '%.1f') -> $(num "$h2" '%.1f') kB" "" \
  "flat (< +64 kB)" "$(verdict 'h1 != "nan" && h2 - h1 < 64' h1="$h1" h2="$h2")"
row "  peak RSS, 100k -> 1M rounds" "$(num "$p1" '%.0f') -> $(num "$p2" '%.0f') kB" "" \
  "flat (< +256 kB)" "$(verdict 'p1 != "nan" && p2 - p1 < 256' p1="$p1" p2="$p2")"
rule

# A tone takes its note and at most the settle cap more: 18.75 ms + 3 ms.
cap=$(get tones.cap_ms)
tone_row() {  # tone_row LABEL KEY FLOOR
  local lo hi
  lo=$(get "tones.$2_ms.min") hi=$(get "tones.$2_ms.max")
  row "$1" "$(spread "tones.$2_ms" '%.3f')" "$3" "18.75 <= t <= $(num "$cap" '%.2f')" \
    "$(verdict 'lo != "nan" && lo >= 18.75 && hi <= cap' lo="$lo" hi="$hi" cap="$cap")"
}
sleep_floor="sleep $(spread tones.sleep_ms '%.3f')"
settle_floor="+3 ms wait $(spread tones.sleep_settle_ms '%.2f')"
row "7 Tone call, ms (min/med/max of $(num "$(get tones.calls)" '%d'))" "" "" "" ""
tone_row "  DEALERDUEL_SOUND=off" off "$sleep_floor"
tone_row "  ALSA, no device" none "sleep (as above)"
opened=$(num "$(get tones.capture.opened)" '%d')
# 48 kHz, 16-bit mono: 44 bytes of WAV header and 1800 for each whole note.
tone_row "  ALSA, capture device (opened: $opened)" capture \
  "sleep (as above); $(num "$(get tones.capture.wav_bytes)" '%d') B WAV"
tone_row "  ALSA, hung on open" hung_open "$settle_floor"
tone_row "  ALSA, hung while playing" hung_play "+3 ms wait (as above)"
o1=$(get tones.off.over_cap) o2=$(get tones.none.over_cap) o3=$(get tones.capture.over_cap)
o4=$(get tones.hung_open.over_cap) o5=$(get tones.hung_play.over_cap)
row "  calls over $(num "$cap" '%.2f') ms (same order)" \
  "$(num "$o1" '%d') / $(num "$o2" '%d') / $(num "$o3" '%d') / $(num "$o4" '%d') / $(num "$o5" '%d')" \
  "sleep $(num "$(get tones.sleep.over_cap)" '%d'), +3 ms wait $(num "$(get tones.sleep_settle.over_cap)" '%d')" \
  "none" "$(verdict 'o1 == 0 && o2 == 0 && o3 == 0 && o4 == 0 && o5 == 0' \
    o1="$o1" o2="$o2" o3="$o3" o4="$o4" o5="$o5")"
rule

# The issue's 5.6 s is the ticks and the pause; with the tones on, each step adds its note.
eoff=$(get intro.expected_off_s) eon=$(get intro.expected_on_s) nt=$(get intro.tones)
ioffmin=$(get intro.off_s.min) ioffmax=$(get intro.off_s.max)
ionmin=$(get intro.on_s.min) ionmax=$(get intro.on_s.max)
row "8 intro, s (min/med/max of $(num "$(get intro.runs)" '%d'))" "" "" "" ""
row "  tones off (F10)" "$(spread intro.off_s '%.3f')" \
  "36 x 0.1 + 2.0 = $(num "$eoff" '%.3f') s" "+0 to +50 ms" \
  "$(verdict 'lo != "nan" && lo >= e && hi <= e + 0.05' lo="$ioffmin" hi="$ioffmax" e="$eoff")"
row "  tones on, ALSA with no device" "$(spread intro.on_s '%.3f')" \
  "+ $(num "$nt" '%d') x 18.75 ms = $(num "$eon" '%.3f') s" "+0 to +50 ms" \
  "$(verdict 'lo != "nan" && nt == 36 && lo >= e && hi <= e + 0.05' lo="$ionmin" hi="$ionmax" \
    e="$eon" nt="$nt")"

cmed=$(get coach.prompt_first_ms.median) cmax=$(get coach.prompt_first_ms.max)
row "9 coach: every choice at a prompt, ms" "$(spread coach.prompt_first_ms '%.2f')" \
  "no tables $(spread coach.naive_prompt_ms '%.2f')" "med <= 5, max <= 50" \
  "$(verdict 'cmed != "nan" && cmed <= 5 && cmax <= 50' cmed="$cmed" cmax="$cmax")"
row "  (min/med/max of $(num "$(get coach.prompts)" '%d'); at a pair all but the split)" \
  "same $(num "$(get coach.naive_prompts)" '%d'): $(spread coach.same_prompt_ms '%.2f')" "" "" ""
pmax=$(get coach.prompt_pair_ms.max)
row "  the exact split, $(num "$(get coach.pairs)" '%d') pairs, ms" "$(spread coach.prompt_pair_ms '%.0f')" \
  "hand by hand $(spread coach.pair_hand_by_hand_ms '%.1f')" "max <= 50" \
  "$(verdict 'p != "nan" && p <= 50' p="$pmax")"
smax=$(get coach.split_main_ms.max)
row "  main hand after a split ($(num "$(get coach.split_main_prompts)" '%d')), ms" \
  "$(spread coach.split_main_ms '%.0f')" "" "max <= 50" "$(verdict 's != "nan" && s <= 50' s="$smax")"
row "  the exact split on T threads, ms" "" "speed-up on one (total)" "" ""
for t in 1 2 4 8; do
  su=$(get "split.threads${t}_speedup")
  if [ "$t" = 8 ]; then
    target="slowest <= 500 ms"
    ok=$(verdict 'm != "nan" && m <= 500' m="$(get split.threads8_ms.max)")
  elif [ "$t" = 1 ]; then
    target="" ok=""
  else
    target=">= $(awk -v t="$t" 'BEGIN { printf "%.1f", 0.6 * t }') x"
    ok=$(verdict 's != "nan" && s >= 0.6 * t' s="$su" t="$t")
  fi
  row "    $t thread(s), $(num "$(get split.pairs)" '%d') pairs" "$(spread "split.threads$t"_ms '%.0f')" \
    "$(num "$su" '%.2f') x; peak RSS $(num "$(get "split.threads${t}_peak_rss_MB")" '%.0f') MB" "$target" "$ok"
done
row "    the slowest query known, s" \
  "$(num "$(get split.slowest_threads1_s)" '%.2f') on 1, $(num "$(get split.slowest_threads8_s)" '%.2f') on 8" \
  "values off by $(num "$(get split.gap)" '%.0e') / $(num "$(get split.slowest_gap)" '%.0e')" "equal to 1e-12" \
  "$(verdict 'g != "nan" && h != "nan" && g <= 1e-12 && h <= 1e-12' g="$(get split.gap)" h="$(get split.slowest_gap)")"
row "  split: exact less hand by hand" "$(num "$(get coach.split_gap)" '%.4f') (largest)" \
  "tables less none: $(num "$(get coach.naive_gap)" '%.1e')" "(for information)" ""
r52=$(get coach.round52_ms) r36=$(get coach.round36_ms) r20=$(get coach.round20_ms) r10=$(get coach.round10_ms)
row "  next round, fresh deck, ms" "$(num "$r52" '%.0f') (value $(num "$(get coach.round52_value)" '%+.5f'))" "" \
  "<= 200" "$(verdict 'r != "nan" && r <= 200' r="$r52")"
row "  next round, 36 / 20 / 10 left, ms" "$(num "$r36" '%.0f') / $(num "$r20" '%.0f') / $(num "$r10" '%.0f')" "" \
  "below the fresh deck" "$(verdict 'a != "nan" && a <= f && b <= f && c <= f' a="$r36" b="$r20" c="$r10" f="$r52")"
dmed=$(get coach.drawn_ms.median)
row "  next round, 30-12 left (x100), ms" "$(spread coach.drawn_ms '%.0f')" \
  "tables cold $(spread coach.drawn_cold_ms '%.0f')" "med below the fresh deck" \
  "$(verdict 'm != "nan" && m <= f' m="$dmed" f="$r52")"
row "  (medians, 30/25/20/15/12 left)" \
  "$(num "$(get coach.left30_ms.median)" '%.0f') / $(num "$(get coach.left25_ms.median)" '%.0f') / $(num "$(get coach.left20_ms.median)" '%.0f') / $(num "$(get coach.left15_ms.median)" '%.0f') / $(num "$(get coach.left12_ms.median)" '%.0f')" \
  "cold $(num "$(get coach.left30_cold_ms.median)" '%.0f') / $(num "$(get coach.left25_cold_ms.median)" '%.0f') / $(num "$(get coach.left20_cold_ms.median)" '%.0f') / $(num "$(get coach.left15_cold_ms.median)" '%.0f') / $(num "$(get coach.left12_cold_ms.median)" '%.0f')" \
  "" ""
tb=$(get coach.table_MB)
row "  tables, largest query, MB" "$(num "$tb" '%.1f') (peak RSS $(num "$(get coach.peak_rss_MB)" '%.0f'))" "" \
  "<= 64" "$(verdict 't != "nan" && t <= 64' t="$tb")"
rule

# With --coach in the dealerduel column, without it beside: the same binary, 110 x 25.
pl=$(get play.coach.lost) pl0=$(get play.plain.lost)
row "10 on a pty, 110 x 25 (min/med/max)" "with --coach" "without" "" ""
cmed=$(get play.coach.intro_s.median) cmin=$(get play.coach.intro_s.min) cmax=$(get play.coach.intro_s.max)
pmed=$(get play.plain.intro_s.median) pmin=$(get play.plain.intro_s.min) pmax=$(get play.plain.intro_s.max)
row "  start to the wager prompt, s" "$(spread play.coach.intro_s '%.3f')" "$(spread play.plain.intro_s '%.3f')" \
  "as without, +-50 ms" \
  "$(verdict 'cmed != "nan" && pmed != "nan" && cmed - pmed <= 0.05 && pmed - cmed <= 0.05 &&
    cmin >= pmin - 0.05 && cmax <= pmax + 0.05' cmed="$cmed" pmed="$pmed" cmin="$cmin" \
    pmin="$pmin" cmax="$cmax" pmax="$pmax")"
wmax=$(get play.coach.wager_ms.max) emax=$(get play.coach.echo_ms.max)
row "  letter at the wager prompt, ms" "$(spread play.coach.wager_ms '%.2f')" "$(spread play.plain.wager_ms '%.2f')" \
  "<= 5" "$(verdict 'm != "nan" && m <= 5 && l == 0' m="$wmax" l="$pl")"
row "  (answered by its bell)" "" "" "" ""
row "  zero at the wager prompt, ms" "$(spread play.coach.echo_ms '%.2f')" "$(spread play.plain.echo_ms '%.2f')" \
  "<= 5" "$(verdict 'm != "nan" && m <= 5 && l == 0' m="$emax" l="$pl")"
row "  (answered by its echo)" "" "" "" ""
kn=$(get play.coach.working_presses)
row "  either, before the round's figure" "$(spread play.coach.working_ms '%.2f')" "" \
  "(for information)" ""
row "  ($(num "$kn" '%d') presses before it came)" "" "" "" ""
amax=$(get play.coach.action_ms.max)
row "  letter at an action prompt, ms" "$(spread play.coach.action_ms '%.2f')" "$(spread play.plain.action_ms '%.2f')" \
  "<= 5" "$(verdict 'm != "nan" && m <= 5 && l == 0' m="$amax" l="$pl")"
row "  (past the prompt's 0.1 s flush)" "" "" "" ""
# The worker's longest stretch: a pair's split worked out while the other choices show. A game
# thread made to wait for the worker in the coach's model (tried once, then taken out) answered
# these letters in 61 / 165 / 222 ms; the round's figure at the wager prompt now comes too soon
# for a press to be sure to go before it, so the presses before it are counted for information.
smax=$(get play.coach.split_ms.max) sn=$(get play.coach.split_presses)
sg=$(get play.coach.split_games) ss=$(get play.coach.split_shown)
row "  letter while \"SPLIT working...\", ms" "$(spread play.coach.split_ms '%.2f')" "" \
  "<= 5, >= 30 presses" \
  "$(verdict 'm != "nan" && m <= 5 && n >= 30 && s == g' m="$smax" n="$sn" s="$ss" g="$sg")"
row "  (a pair: to all its figures, s)" "$(spread play.coach.split_s '%.2f')" "" "" ""
row "  (runs; keys: letter/zero/action/split)" \
  "$(num "$(get play.coach.runs)" '%d')+$(num "$sg" '%d'); $(num "$(get play.coach.wager_presses)" '%d') / $(num "$(get play.coach.echo_presses)" '%d') / $(num "$(get play.coach.action_presses)" '%d') / $(num "$sn" '%d')" \
  "$(num "$(get play.plain.runs)" '%d'); $(num "$(get play.plain.wager_presses)" '%d') / $(num "$(get play.plain.echo_presses)" '%d') / $(num "$(get play.plain.action_presses)" '%d') / -" \
  "none unanswered" "$(verdict 'a == 0 && b == 0' a="$pl" b="$pl0")"
# --plain: the same binary, each key answered by its line (or the bell), nothing redrawn; from
# the key's write to the newline that ends the line.
ll=$(get play.lines.lost)
lines_row() {  # lines_row LABEL KIND BESIDE
  local m
  m=$(get "play.lines.$2_ms.max")
  row "$1" "$(spread "play.lines.$2_ms" '%.2f')" "$3" "<= 5" \
    "$(verdict 'm != "nan" && m <= 5 && l == 0' m="$m" l="$ll")"
}
row "  key to its line, --plain, ms" "" "" "" ""
lines_row "    ? at the wager prompt" wager_situation "(to the situation's first line)"
lines_row "    ? at an action prompt" action_situation ""
lines_row "    F10: \"Sound off.\", \"Sound on.\"" sound ""
lines_row "    letter at an action prompt" action "table: $(spread play.plain.action_ms '%.2f')"
row "    (answered by its bell)" "" "" "" ""
lines_row "    H: \"You draw ...\"" hit ""
row "    (both past the 0.1 s flush)" "" "" "" ""
lines_row "    ? with --coach, either prompt" coach_situation ""
lines_row "    = with --coach, either prompt" figures \
  "\"still working\": $(num "$(get play.lines.figures_working)" '%d')"
row "  (games; keys ? ? F10 letter H, ? =)" \
  "$(num "$(get play.lines.games)" '%d')+$(num "$(get play.lines.coach_games)" '%d'); $(num "$(get play.lines.wager_situation_presses)" '%d') / $(num "$(get play.lines.action_situation_presses)" '%d') / $(num "$(get play.lines.sound_presses)" '%d') / $(num "$(get play.lines.action_presses)" '%d') / $(num "$(get play.lines.hit_presses)" '%d')" \
  "--coach: $(num "$(get play.lines.coach_situation_presses)" '%d') / $(num "$(get play.lines.figures_presses)" '%d')" \
  "none unanswered" "$(verdict 'l != "nan" && l == 0' l="$ll")"
rule

ls=$(get ledger.stream.seconds) lr=$(get ledger.stream.peak_rss_kB) lr0=$(get ledger.small.peak_rss_kB)
row "11 --stats, $(num "$(get ledger.lines)" '%d') lines ($(num "$(get ledger.file_MB)" '%.0f') MB), s" \
  "$(num "$ls" '%.2f')" "whole file, split: $(num "$(get ledger.naive.seconds)" '%.2f')" \
  "<= 2, one core" "$(verdict 's != "nan" && s <= 2' s="$ls")"
row "  peak RSS, kB" "$(num "$lr" '%.0f')" "$(num "$(get ledger.naive.peak_rss_kB)" '%.0f')" \
  "flat (< +1024 kB)" "$(verdict 'a != "nan" && b - a < 1024' a="$lr0" b="$lr")"
row "  (peak RSS of 100,000 lines)" "$(num "$lr0" '%.0f')" "" "" ""
lr1=$(get ledger.1000000.rounds) lrn=$(get ledger.naive.rounds)
row "  rounds read (same as naive)" "$(num "$lr1" '%d')" "$(num "$lrn" '%d')" "equal" \
  "$(verdict 'a != "nan" && a == b' a="$lr1" b="$lrn")"
echo

if ((${#broken[@]})); then
  echo "could not measure: ${broken[*]}" >&2
  exit 1
fi
exit 0
