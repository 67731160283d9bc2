#!/usr/bin/env bash
# --stats on the real binary: the report of two logs read as one run, --json as one object
# holding every figure (read back), --since, --plot, and the exit status of a missing file and
# of an option mistake. Usage: stats.sh path/to/dealerduel
set -u
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/dealerduel" >&2
  exit 2
fi
BIN=$(realpath "$1")
command -v python3 >/dev/null || { echo "SKIP: python3 is missing (scripts/setup.sh)"; exit 77; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/dealerduel-stats.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export LC_ALL=C.UTF-8
source "$(dirname "$(realpath "$0")")/../support/tally.sh"

run() {
  "$BIN" "$@" </dev/null >"$WORK/out" 2>"$WORK/err"
  status=$?
  out=$(cat "$WORK/out")
  err=$(cat "$WORK/err")
}

cat >"$WORK/a.log" <<'LOG'
round=1 wager=10 main=AS,KD main-play=- dealer=9C,7H main-result=natural:+15 balance=1015 time=2026-12-24T20:00:00+00:00
round=2 wager=10 main=TS,6D,9C main-play=hit dealer=TH,7C main-result=loss:-10 balance=1005 main-values=stand:-0.5000/hit:-0.6000 main-cost=1 round-value=-0.0100 time=2026-12-24T20:01:00+00:00
LOG
cat >"$WORK/b.log" <<'LOG'
round=1 wager=10 main=TS,8D main-play=stand dealer=TH,6C,9D main-result=win:+10 balance=1015 time=2026-12-25T09:00:00+00:00
this line is not a round
round=2 wager=10 main=TS,8D main-play=stand dealer=TH,9C main-result=loss:-10 balance=1005
LOG

run --stats "$WORK/a.log" "$WORK/b.log"
if [ $status -eq 0 ] && [ -z "$err" ] &&
  grep -q '^dealerduel ledger: 4 rounds$' "$WORK/out" &&
  grep -qE '^net +\+5 pounds, balance 1,015 to 1,005$' "$WORK/out" &&
  grep -qE "^  $WORK/b.log:2: 'this' is no NAME=VALUE field$" "$WORK/out"; then
  pass "--stats reads two logs as one run and names the unreadable line"
else
  fail "--stats of two logs" "status $status" "stderr: $err" "$out"
fi

run --stats "$WORK/a.log" "$WORK/b.log" --json
if [ $status -eq 0 ] && [ -z "$err" ] && python3 -c '
import json, sys
text = sys.stdin.read()
r = json.loads(text)
assert text.count("\n") == 1, "one line"
keys = """rounds wagered net net_per_wager net_per_wager_low net_per_wager_high start_balance first_balance
last_balance hands wins pushes losses naturals five_card_wins doubles doubles_net splits
splits_net insured insurance_net biggest_win biggest_win_round biggest_loss biggest_loss_round
longest_winning_run longest_losing_run dealer_played dealer_busts basic_dealer_bust
basic_dealer_bust_low basic_dealer_bust_high coach_rounds unknown_rounds best_expected expected
given_away luck left_out_by_since unreadable first_unreadable""".split()
missing = [k for k in keys if k not in r]
assert not missing, missing
assert r["rounds"] == 4 and r["net"] == 5 and r["wagered"] == 40 and r["start_balance"] == 1000, r
assert r["wins"] == 2 and r["losses"] == 2 and r["naturals"] == 1, r
assert r["dealer_played"] == 2 and r["dealer_busts"] == 1, r
assert r["given_away"] == {"pounds": 1, "per_wager": 0.1, "rounds": 1}, r["given_away"]
assert r["luck"]["pounds"] == -10 - (-0.1 - 1), r["luck"]
assert r["net_per_wager_low"] < r["net_per_wager"] < r["net_per_wager_high"], r
assert r["unreadable"] == 1 and r["first_unreadable"][0]["line"] == 2, r
' <"$WORK/out" 2>"$WORK/py"; then
  pass "--stats --json is one object with every figure"
else
  fail "--stats --json" "status $status" "stderr: $err" "$(cat "$WORK/py")" "$out"
fi

# Lines before the time are left out; the line without a time counts.
run --stats "$WORK/a.log" "$WORK/b.log" --since 2026-12-25T00:00:00+00:00 --json
if [ $status -eq 0 ] && python3 -c '
import json, sys
r = json.load(sys.stdin)
assert r["rounds"] == 2 and r["left_out_by_since"] == 2 and r["net"] == 0, r
' <"$WORK/out" 2>"$WORK/py"; then
  pass "--since leaves out the earlier rounds"
else
  fail "--since" "status $status" "stderr: $err" "$(cat "$WORK/py")" "$out"
fi

run --stats "$WORK/a.log" --plot "$WORK/chart.svg"
if [ $status -eq 0 ] && python3 -c '
import sys, xml.etree.ElementTree as et
root = et.parse(sys.argv[1]).getroot()
assert root.tag.endswith("svg"), root.tag
' "$WORK/chart.svg" 2>"$WORK/py"; then
  pass "--plot writes an SVG file"
else
  fail "--plot" "status $status" "stderr: $err" "$(cat "$WORK/py" 2>/dev/null)"
fi

# The picture says which logs, how many rounds and what they made, and draws the expected
# balance where the coach's fields are (a.log's second round has them).
run --stats "$WORK/a.log" "$WORK/b.log" --plot "$WORK/both.svg"
if [ $status -eq 0 ] && python3 -c '
import sys, xml.etree.ElementTree as et
ns = "{http://www.w3.org/2000/svg}"
root = et.parse(sys.argv[1]).getroot()
texts = ["".join(t.itertext()) for t in root.iter(ns + "text")]
assert texts[0] == sys.argv[2] + "/a.log, " + sys.argv[2] + "/b.log", texts[0]
assert texts[1] == "4 rounds, net +£5, net per round +12.50 % of the wagers", texts[1]
ids = [p.get("id") for p in root.iter(ns + "polyline")]
assert ids == ["expected", "balance"], ids
assert any(t.startswith("expected: ") for t in texts), texts
' "$WORK/both.svg" "$WORK" 2>"$WORK/py"; then
  pass "--plot: the files, rounds and net in the heading, and the expected line"
else
  fail "--plot of two logs" "status $status" "stderr: $err" "$(cat "$WORK/py" 2>/dev/null)"
fi

# The chart takes the terminal's width (from 40 columns up), COLUMNS none of it on a pipe.
for cols in 50 120 30; do
  if python3 - "$BIN" "$WORK/a.log" "$cols" >"$WORK/py" 2>&1 <<'PY'
import fcntl, os, pty, struct, sys, termios
binary, log, cols = sys.argv[1], sys.argv[2], int(sys.argv[3])
pid, fd = pty.fork()
if pid == 0:
    fcntl.ioctl(sys.stdout.fileno(), termios.TIOCSWINSZ, struct.pack("HHHH", 25, cols, 0, 0))
    os.execv(binary, [binary, "--stats", log])
text = b""
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    text += chunk
os.waitpid(pid, 0)
import re
lines = re.sub(rb"\x1b\[[0-9;]*m", b"", text).decode().replace("\r", "").split("\n")
chart = lines[lines.index("") + 1:] if "" in lines else []
chart = [l for l in chart if l]
assert chart, text
widest = max(len(l) for l in chart)
want = max(cols, 40)
assert want - 2 <= widest <= want, (cols, widest, chart)
PY
  then
    pass "the chart fits a terminal of $cols columns"
  else
    fail "the chart on a terminal of $cols columns" "$(cat "$WORK/py")"
  fi
done
COLUMNS=50 "$BIN" --stats "$WORK/a.log" >"$WORK/out" 2>&1
if python3 -c '
import sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
chart = [l for l in lines[lines.index("") + 1:] if l]
assert 78 <= max(len(l) for l in chart) <= 80, chart
' "$WORK/out" 2>"$WORK/py"; then
  pass "the chart on a pipe is 80 columns, whatever COLUMNS says"
else
  fail "the chart on a pipe" "$(cat "$WORK/py")"
fi

run --stats "$WORK/a.log" "$WORK/none.log"
if [ $status -eq 1 ] && [ -z "$out" ] &&
  [ "$err" = "dealerduel: cannot read the hand log $WORK/none.log: No such file or directory" ]; then
  pass "a missing log: status 1, named"
else
  fail "a missing log" "status $status" "stderr: $err" "$out"
fi

run --stats "$WORK/a.log" --plot "$WORK/no-dir/chart.svg"
if [ $status -eq 1 ] && [ -z "$out" ] &&
  [ "$err" = "dealerduel: cannot write the chart $WORK/no-dir/chart.svg: No such file or directory" ]; then
  pass "a chart that cannot be written: status 1, named"
else
  fail "a chart that cannot be written" "status $status" "stderr: $err"
fi

# Logs that hold no round: said on stderr, status 1, no report (it was a table of zeros, status
# 0, as if the logs had been read to some purpose).
: >"$WORK/empty.log"
printf '\n\n' >"$WORK/blank.log"
no_round() {  # no_round MESSAGE ARGS...
  local message=$1
  shift
  run "$@"
  if [ $status -eq 1 ] && [ -z "$out" ] && [ "$err" = "dealerduel: $message" ]; then
    pass "no round: $message"
  else
    fail "no round: $message" "status $status" "stderr: $err" "$(head -3 "$WORK/out")"
  fi
}
no_round "no round in the hand log $WORK/empty.log" --stats "$WORK/empty.log"
no_round "no round in the hand log $WORK/empty.log" --stats "$WORK/empty.log" --json
no_round "no round in the 2 hand logs" --stats "$WORK/empty.log" "$WORK/blank.log"
no_round "no round in the hand log $WORK/a.log from the --since date on (2 before it)" \
  --stats "$WORK/a.log" --since 2027-01-01
no_round "no round in the hand log $WORK/empty.log" --stats "$WORK/empty.log" --plot "$WORK/no.svg"
if [ -e "$WORK/no.svg" ]; then fail "no round: no chart drawn" "$WORK/no.svg was written"; fi
# One round is "1 round", not "1 rounds".
head -1 "$WORK/a.log" >"$WORK/one.log"
run --stats "$WORK/one.log"
if [ $status -eq 0 ] && grep -q '^dealerduel ledger: 1 round$' "$WORK/out" &&
  ! grep -qE '(^|[^0-9,])1 (rounds|hands)' "$WORK/out"; then
  pass "one round is 1 round"
else
  fail "one round is 1 round" "status $status" "$out"
fi

expect_error() {  # expect_error MESSAGE ARGS...: status 2, the message and the usage on stderr
  local message=$1
  shift
  run "$@"
  if [ $status -eq 2 ] && [ "$(head -1 "$WORK/err")" = "dealerduel: $message" ] && [ -z "$out" ]; then
    pass "refused: $*"
  else
    fail "refused: $*" "status $status" "stderr: $err"
  fi
}
expect_error "option '--stats' needs the name of a file" --stats
expect_error "option '--stats' needs the name of a file" --stats --json
expect_error "invalid value 'soon' for --since: a date, YYYY-MM-DD, or an ISO 8601 time" \
  --stats "$WORK/a.log" --since soon
expect_error "--since goes with --stats" --since 2026-12-25
expect_error "--plot goes with --stats" --simulate 10 --plot x.svg
expect_error "--stats and --simulate go apart" --stats "$WORK/a.log" --simulate 10
expect_error "--stats takes no --log or --seed: it plays none" --stats "$WORK/a.log" --seed 1

summary
