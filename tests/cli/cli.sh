#!/usr/bin/env bash
# The command line of the real binary: each option, each mistake with its message and exit
# status, the simulator's report and JSON, and --seed with --log in a real terminal (tmux).
# Usage: cli.sh path/to/dealerduel
set -u
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/dealerduel" >&2
  exit 2
fi
BIN=$(realpath "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/dealerduel-cli.XXXXXX")
SOCKET="dealerduel-cli-$$"
export LC_ALL=C.UTF-8
unset TMUX
printf 'set -g default-terminal tmux-256color\nset -g status off\n' >"$WORK/tmux.conf"
tm() { tmux -L "$SOCKET" -f "$WORK/tmux.conf" "$@"; }
cleanup() {
  tm kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

source "$(dirname "$(realpath "$0")")/../support/tally.sh"

# run ARGS...: the binary with no terminal on any side; sets status, out and err.
run() {
  "$BIN" "$@" </dev/null >"$WORK/out" 2>"$WORK/err"
  status=$?
  out=$(cat "$WORK/out")
  err=$(cat "$WORK/err")
}

usage_first_line="usage: dealerduel [--seed N] [--log FILE] [--coach] [--balance FILE] [--plain] [--mono]"

# --- help and version: stdout, nothing on stderr, status 0
for opt in --help -h; do
  run $opt
  if [ $status -eq 0 ] && [ "$(head -1 "$WORK/out")" = "$usage_first_line" ] && [ -z "$err" ] &&
    grep -q -- '--simulate ROUNDS' "$WORK/out"; then
    pass "$opt prints the usage on stdout"
  else
    fail "$opt prints the usage on stdout" "status $status" "out: $(head -3 "$WORK/out")" "err: $err"
  fi
done
# --help tells what the game reads besides its options, and what its statuses say.
run --help
missing=
for section in "Keys at the table:" "Files:" "Environment:" "Exit status:"; do
  grep -qx -- "$section" "$WORK/out" || missing="$missing '$section'"
done
for word in Ctrl-C Ctrl-Z VELMOR.DAT DEALERDUEL_SOUND DEALERDUEL_BALANCE NO_COLOR TERM 130; do
  grep -qw -- "$word" "$WORK/out" || missing="$missing $word"
done
if [ -z "$missing" ]; then
  pass "--help lists the keys, the files, the environment and the exit statuses"
else
  fail "--help lists the keys, the files, the environment and the exit statuses" "missing:$missing"
fi
# --version in the GNU form: the name and version, the copyright, the licence.
run --version
if [ $status -eq 0 ] && [ "$(sed -n 1p "$WORK/out")" = "dealerduel 1.0.0" ] &&
  [ "$(sed -n 2p "$WORK/out")" = "$(grep -m1 '^Copyright ' "$(dirname "$(realpath "$0")")/../../LICENSE")" ] &&
  sed -n 3p "$WORK/out" | grep -q '^License MIT' && grep -q 'NO WARRANTY' "$WORK/out" && [ -z "$err" ]; then
  pass "--version"
else
  fail "--version" "status $status" "out: $out" "err: $err"
fi

# --- mistakes: one line naming it, then where the help is, on stderr; nothing on stdout;
# status 2. The whole usage used to follow, 40 lines that pushed the mistake off the screen.
expect_error() {
  local message=$1
  shift
  run "$@"
  local first second
  first=$(sed -n 1p "$WORK/err")
  second=$(sed -n 2p "$WORK/err")
  if [ $status -eq 2 ] && [ "$first" = "dealerduel: $message" ] &&
    [ "$second" = "Try 'dealerduel --help'." ] && [ "$(wc -l <"$WORK/err")" = 2 ] && [ -z "$out" ]; then
    pass "$* -> $message"
  else
    fail "$* -> $message" "status $status" "stderr: $first" "then: $second" "stdout: $out"
  fi
}
expect_error "unknown option '--bogus'" --bogus
expect_error "unexpected argument 'extra'" extra
expect_error "option '--seed' needs a value" --seed
expect_error "invalid value 'x' for --seed: a whole number from 0 to 18446744073709551615" --seed x
expect_error "invalid value '' for --log: the name of a file" --log ""
expect_error "option '--simulate' needs a value" --simulate
expect_error "invalid value '-5' for --simulate: a whole number of rounds from 1 to 1000000000000" \
  --simulate -5
expect_error "invalid value 'cheat' for --strategy: basic, stand, dealer or coach" --simulate 10 --strategy cheat
expect_error "invalid value '100001' for --wager: a whole number of pounds from 1 to 100000" \
  --simulate 10 --wager 100001
expect_error "invalid value '0' for --threads: a whole number from 1 to 1024" --simulate 10 --threads 0
expect_error "option '--json' takes no value" --simulate 10 --json=1
expect_error "--fresh-deck goes with --simulate" --fresh-deck
expect_error "invalid value '5-3' for --deck: '5-3': a range goes up, A to K" --odds --deck 5-3
expect_error "invalid value 'A,K' for --hand: no prompt for that hand: a natural, paid at once" \
  --odds --up 6 --hand A,K
expect_error "--up and --hand go together" --odds --up 6
expect_error "no prompt on that deck: with K up and only aces unseen, the hole card makes the dealer a natural and the round ends at the dealer's check" \
  --odds --deck A:4 --up K --hand K,K
expect_error "invalid value 'A,K,5' for --hand: no prompt for that hand: its first 2 cards were a natural, paid at once" \
  --odds --up 6 --hand A,K,5
expect_error "invalid value '2026-02-31' for --since: February 2026 has 28 days" \
  --stats "$WORK/none.log" --since 2026-02-31
expect_error "--deck goes with --odds" --deck A
expect_error "unexpected argument 'x.log'" --seed 1 -- x.log

# --- "--" ends the options: a log whose name starts with '-' is read by --stats
printf 'round=1 wager=10 main=TS,9H main-play=stand dealer=TC,7D main-result=win:+10 balance=1010\n' \
  >"$WORK/-dash.log"
(cd "$WORK" && "$BIN" --stats -- -dash.log </dev/null >"$WORK/out" 2>"$WORK/err")
status=$?
if [ $status -eq 0 ] && grep -q '^dealerduel ledger: 1 round$' "$WORK/out" && [ ! -s "$WORK/err" ]; then
  pass "-- ends the options: --stats -- -dash.log reads the file"
else
  fail "-- ends the options" "status $status" "stderr: $(cat "$WORK/err")" "$(head -2 "$WORK/out")"
fi

# --- a hand log that cannot be opened: said before any terminal is touched, status 2
run --log "$WORK/no-such-dir/hands.log"
if [ $status -eq 2 ] &&
  [ "$err" = "dealerduel: cannot open the hand log $WORK/no-such-dir/hands.log: No such file or directory" ] &&
  [ -z "$out" ]; then
  pass "--log to a file that cannot be opened"
else
  fail "--log to a file that cannot be opened" "status $status" "stderr: $err"
fi

# --- --simulate with --log: the game's lines, one file a game; a log that cannot be opened is
# status 2 before a round is played, one whose write fails status 1 after the report
run --simulate 500 --seed 3 --log "$WORK/sim.log"
lines=$(wc -l <"$WORK/sim.log" 2>/dev/null)
run --simulate 501 --seed 3 --threads 2 --log "$WORK/sims.log"
if [ "$lines" = 500 ] && [ $status -eq 0 ] && [ -z "$err" ] && [ ! -e "$WORK/sims.log" ] &&
  [ "$(cat "$WORK/sims.log.1" "$WORK/sims.log.2" | wc -l)" = 501 ] &&
  [ "$(grep -cE '^round=[0-9]+ wager=10 .* balance=-?[0-9.]+ time=[0-9T:-]+[-+][0-9]{2}:[0-9]{2}$' \
    "$WORK/sim.log")" = 500 ]; then
  pass "--simulate --log writes a line per round, one file a thread"
else
  fail "--simulate --log" "lines $lines" "status $status" "err: $err" "$(head -2 "$WORK/sim.log")"
fi
run --simulate 5 --log "$WORK/no-such-dir/sim.log"
if [ $status -eq 2 ] && [ -z "$out" ] &&
  [ "$err" = "dealerduel: cannot open the hand log $WORK/no-such-dir/sim.log: No such file or directory" ]; then
  pass "--simulate --log to a file that cannot be opened"
else
  fail "--simulate --log to a file that cannot be opened" "status $status" "stderr: $err"
fi
run --simulate 5 --log /dev/full
if [ $status -eq 1 ] && grep -q '^dealerduel simulation: 5 rounds' "$WORK/out" &&
  [ "$err" = "dealerduel: the hand log /dev/full stopped at round 1: No space left on device; that round and the ones after it are not logged" ]; then
  pass "--simulate --log whose write fails"
else
  fail "--simulate --log whose write fails" "status $status" "stderr: $err"
fi

# --- --odds at a prompt: a line per choice, the best marked once; and as JSON. A short deck keeps
# it quick.
run --odds --deck 2-9,T-K:2 --up 6 --hand 8,8
if [ $status -eq 0 ] && [ -z "$err" ] &&
  grep -q '^dealerduel odds: up 6, hand 8,8 (16), 16 cards unseen' "$WORK/out" &&
  [ "$(grep -cE '^(stand|hit|double|split) +[-+][0-9]+\.[0-9]{2} %' "$WORK/out")" = 4 ] &&
  [ "$(grep -c '  best$' "$WORK/out")" = 1 ]; then
  pass "--odds --up --hand prints every choice's value"
else
  fail "--odds --up --hand" "status $status" "stderr: $err" "$out"
fi
run --odds --deck 2-9,T-K:2 --up A --hand 8,8 --json
if [ $status -eq 0 ] && python3 -c '
import json, sys
r = json.load(sys.stdin)
c = r["choices"]
assert r["up"] == "A" and r["hand"] == ["8", "8"] and r["unseen"] == 16, r
assert all(isinstance(c[k], float) for k in ("stand", "hit", "double", "split")), c
assert r["best"] in c and c[r["best"]] == max(c.values()), r
assert set(r["insurance"]) == {"take", "decline"}, r
' <"$WORK/out" 2>"$WORK/py"; then
  pass "--odds --json at a prompt"
else
  fail "--odds --json at a prompt" "status $status" "$(cat "$WORK/py")" "$out"
fi

# --- --odds for the round to come: a row per up card, and the rows add up to the round
run --odds --deck 8-K:4 --json
if [ $status -eq 0 ] && python3 -c '
import json, sys
r = json.load(sys.stdin)
rows = r["up_cards"]
assert [u["up"] for u in rows] == ["A", "2", "3", "4", "5", "6", "7", "8", "9", "10"], rows
assert abs(sum(u["chance"] for u in rows) - 1) < 1e-8, rows
assert all(u["best"] is None for u in rows if u["chance"] == 0), rows
total = sum(u["chance"] * u["best"] for u in rows if u["chance"] > 0)
assert abs(total - r["best"]) < 1e-8, (total, r["best"])
assert r["basic"] <= r["best"], r
' <"$WORK/out" 2>"$WORK/py"; then
  pass "--odds --json for the round to come"
else
  fail "--odds --json for the round to come" "status $status" "$(cat "$WORK/py")" "$out"
fi
run --odds --deck 8-K:4
if [ $status -eq 0 ] && [ "$(grep -cE '^ +(A|[0-9]+) +[0-9.]+ %' "$WORK/out")" = 10 ] &&
  grep -qE '^round, best play +(≈)?[-+][0-9]+\.[0-9]{2} %' "$WORK/out" &&
  grep -qE '^round, basic strategy +[-+][0-9]+\.[0-9]{2} %$' "$WORK/out" &&
  [ "$(grep -cE '( |≈)[-+][0-9]+\.[0-9]{2} %$' "$WORK/out")" = 4 ]; then
  pass "--odds prints a row per up card and the round's values"
else
  fail "--odds table" "status $status" "$out"
fi

# --- the simulator's report
run --simulate 20000 --seed 5
if [ $status -eq 0 ] && [ -z "$err" ] && grep -q '^dealerduel simulation: 20,000 rounds, strategy basic, wager 10, seed 5, 1 thread' "$WORK/out" &&
  grep -q '95 % interval' "$WORK/out" && grep -q 'rounds per second' "$WORK/out"; then
  pass "--simulate prints its report on stdout, nothing on stderr off a terminal"
else
  fail "--simulate prints its report" "status $status" "stderr: $err" "$(head -2 "$WORK/out")"
fi
grep -v 'rounds per second' "$WORK/out" >"$WORK/first"
run --simulate 20000 --seed 5
grep -v 'rounds per second' "$WORK/out" >"$WORK/second"
if cmp -s "$WORK/first" "$WORK/second"; then
  pass "the same seed gives the same report"
else
  fail "the same seed gives the same report" "$(diff "$WORK/first" "$WORK/second" | head -5)"
fi

# The JSON: one object, and its counts add up, for each strategy on one and four threads.
json_check='
import json, sys
r = json.load(sys.stdin)
want = dict(a.split("=") for a in sys.argv[1:])
assert r["rounds"] == int(want["rounds"]), r["rounds"]
assert r["strategy"] == want["strategy"] and r["threads"] == int(want["threads"])
assert r["fresh_deck"] == (want["fresh"] == "1")
assert isinstance(r["seed"], str) and r["seed"].isdigit(), r["seed"]
assert r["partial"] is False and r["rounds_asked"] == r["rounds"]
assert r["wins"] + r["pushes"] + r["losses"] == r["hands"] == r["rounds"] + r["splits"]
assert sum(r["dealer_final"].values()) == r["dealer_played"]
p = r["result_per_round_percent"]
assert p["ci95_low"] < p["mean"] < p["ci95_high"]
assert 0.03 < r["naturals"] / r["rounds"] < 0.07
'
for strategy in basic stand dealer; do
  for threads in 1 4; do
    run --simulate 30000 --strategy $strategy --threads $threads --seed 9 --wager 5 --json
    if [ $status -eq 0 ] && [ -z "$err" ] &&
      python3 -c "$json_check" rounds=30000 strategy=$strategy threads=$threads fresh=0 <"$WORK/out" 2>"$WORK/py"; then
      pass "--json with --strategy $strategy --threads $threads"
    else
      fail "--json with --strategy $strategy --threads $threads" "status $status" "$(cat "$WORK/py")" "$out"
    fi
  done
done
run --simulate 30000 --fresh-deck --json
if [ $status -eq 0 ] && python3 -c "$json_check" rounds=30000 strategy=basic threads=1 fresh=1 <"$WORK/out" 2>"$WORK/py"; then
  pass "--fresh-deck, and a seed from the clock"
else
  fail "--fresh-deck" "status $status" "$(cat "$WORK/py")" "$out"
fi

# --- in a terminal: the progress bar goes to stderr, and is wiped before the report
command -v tmux >/dev/null || {
  fail "tmux is not installed"
  summary
  exit 1
}
# wait_for SESSION TEXT SECONDS: until the pane shows TEXT.
wait_for() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    tm capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
tm new-session -d -s bar -x 100 -y 30 -c "$WORK" \
  "\"$BIN\" --simulate 200000 --seed 3 2>\"$WORK/bar.err\" >\"$WORK/bar.out\"; echo DONE; exec sleep 600"
# stdout is a file here and stderr too: no bar. Then with stderr on the pane itself:
wait_for bar DONE 120 || true
if [ ! -s "$WORK/bar.err" ] && grep -q 'rounds per second' "$WORK/bar.out"; then
  pass "no progress bar when stderr is not a terminal"
else
  fail "no progress bar when stderr is not a terminal" "$(head -c 200 "$WORK/bar.err")"
fi
tm kill-session -t bar
tm new-session -d -s bar -x 100 -y 30 -c "$WORK" \
  "\"$BIN\" --simulate 2000000 --threads 4 --seed 3 >\"$WORK/bar.out\"; echo DONE; exec sleep 600"
if wait_for bar "left" 60; then
  shown=$(tm capture-pane -p -t bar)
  # The bar, the rounds, the rate and the time left at it, within the pane's 100 columns.
  if echo "$shown" | grep -qE '^\[[#.]{10,40}\] +[0-9]+ %  [0-9]+ / 2000000 rounds  [0-9]+ rounds/s  [0-9]+:[0-9]{2}(:[0-9]{2})? left *$' &&
    [ "$(echo "$shown" | grep -c 'rounds/s')" = 1 ]; then
    pass "a progress bar on stderr when it is a terminal, with the rate and the time left"
  else
    fail "a progress bar on stderr when it is a terminal" "$shown"
  fi
else
  fail "a progress bar on stderr when it is a terminal" "$(tm capture-pane -p -t bar)"
fi
wait_for bar DONE 300 || true
if tm capture-pane -p -t bar | grep -q '^DONE$' && ! tm capture-pane -p -t bar | grep -q '\[#'; then
  pass "the bar is wiped at the end"
else
  fail "the bar is wiped at the end" "$(tm capture-pane -p -t bar)"
fi
tm kill-session -t bar

# --- Ctrl-C during --simulate: the games stop at their next round, the report of the rounds
# played so far is printed, marked partial, and the status is 130. It used to end the process
# at once, the rounds played lost. Sent once the bar shows, from the terminal as a player would.
# interrupt NAME ARGS...: a run of a trillion rounds stopped by Ctrl-C; sets status and the
# report in $WORK/NAME.out.
interrupt() {
  local name=$1
  shift
  tm new-session -d -s "$name" -x 100 -y 30 -c "$WORK" \
    "\"$BIN\" --simulate 1000000000000 $* >\"$WORK/$name.out\"; echo EXIT=\$?; exec sleep 600"
  wait_for "$name" "rounds/s" 60 || true
  tm send-keys -t "$name" C-c
  wait_for "$name" "EXIT=" 60 || true
  status=$(tm capture-pane -p -t "$name" | sed -n 's/^EXIT=//p')
  tm kill-session -t "$name"
}
interrupt stop --seed 3 --threads 4
if [ "$status" = 130 ] &&
  grep -qE '^dealerduel simulation, partial: [0-9,]+ of 1,000,000,000,000 rounds \(stopped by Ctrl-C\), strategy basic, wager 10, seed 3, 4 threads' "$WORK/stop.out" &&
  grep -q 'rounds per second' "$WORK/stop.out"; then
  pass "Ctrl-C during --simulate: the partial report, status 130"
else
  fail "Ctrl-C during --simulate" "status ${status:-none}" "$(head -3 "$WORK/stop.out" 2>/dev/null)"
fi
interrupt stopjson --seed 3 --threads 2 --json
if [ "$status" = 130 ] && python3 -c '
import json, sys
r = json.load(sys.stdin)
assert r["partial"] is True and r["rounds_asked"] == 10**12, r
assert 0 < r["rounds"] < r["rounds_asked"], r
assert r["wins"] + r["pushes"] + r["losses"] == r["hands"] == r["rounds"] + r["splits"], r
assert r["seed"] == "3", r
' <"$WORK/stopjson.out" 2>"$WORK/py"; then
  pass "Ctrl-C during --simulate --json: \"partial\": true, the counts of the rounds played"
else
  fail "Ctrl-C during --simulate --json" "status ${status:-none}" "$(cat "$WORK/py")" \
    "$(head -c 300 "$WORK/stopjson.out" 2>/dev/null)"
fi

# --- --seed and --log in the game itself: two runs with the same seed, the same keys, the
# same round in the log.
play_one_round() {
  local name=$1 dir=$WORK/$1
  mkdir -p "$dir"
  tm new-session -d -s "$name" -x 80 -y 25 -c "$dir" \
    "\"$BIN\" --seed 4242 --log hands.log; echo EXIT=\$?; exec sleep 600"
  local i screen
  wait_for "$name" "WAGER" 30 || return 1
  sleep 0.5
  tm send-keys -t "$name" 1 0 Enter
  for ((i = 0; i < 600; i++)); do
    [ -s "$dir/hands.log" ] && break
    screen=$(tm capture-pane -p -t "$name")
    if echo "$screen" | grep -qF 'INSURANCE.......'; then
      tm send-keys -t "$name" n
      sleep 0.5
    elif echo "$screen" | grep -q '── PLAY'; then
      tm send-keys -t "$name" Enter
      sleep 0.5
    fi
    sleep 0.1
  done
  [ -s "$dir/hands.log" ] || return 1
  sleep 0.5
  tm send-keys -t "$name" Escape
  wait_for "$name" "EXIT=0" 20
}
play_one_round game1 &
first=$!
play_one_round game2
second_ok=$?
wait $first
first_ok=$?
line1=$(cat "$WORK/game1/hands.log" 2>/dev/null)
line2=$(cat "$WORK/game2/hands.log" 2>/dev/null)
# After the fields of the round, the coach's figures of each decision: the values of the choices
# (in units of the wager) and what the choice cost (in pounds).
value='[a-z]+:[-+][0-9]+\.[0-9]{4}'
values="($value(/$value)*|[?])(,($value(/$value)*|[?]))*"
costs='([0-9]+(\.[0-9]{2})?|[?])(,([0-9]+(\.[0-9]{2})?|[?]))*'
# Then the round's value at its wager prompt, and last the local time the round ended.
figures="( main-values=$values main-cost=$costs)?( split-values=$values split-cost=$costs)?( insurance-values=$values insurance-cost=$costs)? round-value=([-+][0-9]+\.[0-9]{4}|[?])"
stamp=' time=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[-+][0-9]{2}:[0-9]{2}'
format='^round=1 wager=10 main=[A2-9TJQK][SHDC](,[A2-9TJQK][SHDC])* main-play=[-a-z,]+ dealer=[A2-9TJQK][SHDC](,[A2-9TJQK][SHDC])+( insurance=[a-z]+:[-+0-9.]+)? main-result=[a-z-]+:[-+0-9.]+ balance=-?[0-9.]+'"$figures$stamp"'$'
# A decision on the main hand is priced.
priced() { [[ $1 == *" main-play=- "* || $1 == *" main-values="* ]]; }
# The round is the seed's; a figure not ready when the round ended (a slow machine, a sanitizer
# build) is "?" in one run and not the other, and the times may differ, so the runs agree up to
# the figures.
round_of() {
  local line=${1%% time=*}
  line=${line%% round-value=*}
  echo "${line%% main-values=*}"
}
same_round() { [ "$(round_of "$1")" = "$(round_of "$2")" ]; }
if [ $first_ok -eq 0 ] && [ $second_ok -eq 0 ] && same_round "$line1" "$line2" &&
  [[ "$line1" =~ $format ]] && [[ "$line2" =~ $format ]] && priced "$line1"; then
  pass "--seed: the same seed and keys give the same round, logged by --log"
else
  fail "--seed and --log" "runs: $first_ok $second_ok" "log 1: $line1" "log 2: $line2"
fi

summary
