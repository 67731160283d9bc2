#!/usr/bin/env bash
# --stats on hostile hand logs, made here (the long ones streamed or sparse, never stored): the
# run must end with a report or a message and status 0 or 1 (never a signal, a sanitizer's
# report or a hang) within a memory cap: `ulimit -v` in a plain build, the sanitizers' own
# limits in a sanitizer build (its shadow memory needs terabytes of address space).
# Usage: hostile.sh path/to/dealerduel [ON when built with the sanitizers]
set -u
if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/dealerduel [ON|OFF]" >&2
  exit 2
fi
BIN=$(realpath "$1")
SANITIZED=${2:-OFF}
HERE=$(dirname "$(realpath "$0")")
command -v python3 >/dev/null || { echo "SKIP: python3 is missing (scripts/setup.sh)"; exit 77; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/dealerduel-hostile.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 2  # the logs by short names, so that the report quotes their lines whole
export LC_ALL=C.UTF-8
source "$HERE/../support/tally.sh"

CAP_MB=768  # the ledger holds a line and a few thousand buckets: some megabytes
if [ "$SANITIZED" = ON ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=$CAP_MB:max_allocation_size_mb=256"
fi
TIME=$(command -v /usr/bin/time || true)

# run NAME [ARGS...]: --stats under the cap, stdin from $input (default /dev/null); sets
# status, out, err and rss (kB, when /usr/bin/time is there).
input=/dev/null
run() {
  local name=$1
  shift
  (
    [ "$SANITIZED" = ON ] || ulimit -v $((CAP_MB * 1024))
    if [ -n "$TIME" ]; then
      exec "$TIME" -f %M -o "$WORK/$name.rss" timeout 300 "$BIN" "$@"
    else
      exec timeout 300 "$BIN" "$@"
    fi
  ) <"$input" >"$WORK/$name.out" 2>"$WORK/$name.err"
  status=$?
  out=$(cat "$WORK/$name.out")
  err=$(cat "$WORK/$name.err")
  rss=$(tail -n 1 "$WORK/$name.rss" 2>/dev/null || echo "?")
  input=/dev/null
}

# ended NAME EXPECTED_STATUS: the run ended by itself, with that status, in UTF-8 with nothing
# a terminal acts on (C0 controls but the newline, DEL, C1 controls) and, when it failed, one
# message. Else a FAIL, and `reported` set so that the case says no more.
reported=0
ended() {
  local why=""
  reported=0
  if [ "$status" -ne "$2" ]; then why="status $status, not $2"; fi
  if grep -qE 'Sanitizer|runtime error|bad_alloc|terminate called' "$WORK/$1.err"; then
    why="$why; a crash report"
  fi
  if ! python3 -c '
import re, sys
for name in sys.argv[1:]:
    text = open(name, "rb").read().decode("utf-8")
    bad = re.search("[\x00-\x09\x0b-\x1f\x7f-\x9f]", text)
    assert not bad, "%s: %r at %d" % (name, bad.group(), bad.start())
' "$WORK/$1.out" "$WORK/$1.err" 2>"$WORK/$1.py"; then
    why="$why; $(tail -n 1 "$WORK/$1.py")"
  fi
  if [ "$2" -ne 0 ] && [ "$(wc -l <"$WORK/$1.err")" -ne 1 ]; then why="$why; not one message"; fi
  if [ -n "$why" ]; then
    fail "$1" "$why" "stderr: $(head -c 2000 "$WORK/$1.err")" "$(head -c 2000 "$WORK/$1.out")"
    reported=1
    return 1
  fi
  return 0
}
# missed NAME [DETAIL...]: a FAIL, unless ended has given one.
missed() {
  [ "$reported" = 1 ] || fail "$@"
}

# The JSON read strictly: no NaN or Infinity, one line.
strict_json() {
  python3 -c '
import json, sys
def refuse(c): raise ValueError("not JSON: " + c)
text = open(sys.argv[1], encoding="utf-8").read()
assert text.count("\n") == 1 and text.endswith("\n"), "one line"
r = json.loads(text, parse_constant=refuse)
exec(sys.argv[2])
' "$@"
}

ROUND='wager=10 main=TS,9D main-play=stand dealer=TH,7C'
won() { printf 'round=%s %s main-result=win:%s balance=%s' "$1" "$ROUND" "$2" "$3"; }

# A window title, a cleared screen, colours, the clipboard (OSC 52), a CSI in UTF-8 and raw.
{
  printf 'round=\033]0;owned\007\n'
  printf 'wager=\033[2J\033[31m\n'
  printf 'main=\033]52;c;cm0gLXJmIH4K\007\n'
  printf 'dealer=\302\2332J balance=\23331m\177\n'
  won 5 +10 10
  echo
} >"$WORK/escapes.log"
run escapes --stats "escapes.log"
if ended escapes 0 && grep -qF "escapes.log:1: round: '\\x1B]0;owned\\x07' is no round" "$WORK/escapes.out"; then
  pass "escapes: control bytes of a log printed escaped (max RSS $rss kB)"
else
  missed "escapes" "$out"
fi
run escapes-json --stats "escapes.log" --json
if ended escapes-json 0 && strict_json "$WORK/escapes-json.out" '
assert r["first_unreadable"][0]["reason"] == "round: '"'"'\x1b]0;owned\x07'"'"' is no round number (1, 2, 3...)", r
' 2>"$WORK/py"; then
  pass "escapes: the JSON holds the bytes in its escapes"
else
  missed "escapes: JSON" "$(cat "$WORK/py")"
fi

# Balances of 2^53 and more, a few pounds apart: the chart's tick counter stood still.
{
  won 1 +10 9007199254740992
  echo
  won 2 +10 9007199254740996
  echo
} >"$WORK/past-2-to-53.log"
run past-2-to-53 --stats "past-2-to-53.log"
if ended past-2-to-53 0 && grep -q '9,007,199,254,740,99' "$WORK/past-2-to-53.out"; then
  pass "balances past 2^53: the chart ends (max RSS $rss kB)"
else
  missed "balances past 2^53" "$out"
fi

# Amounts of 2e100 and balances of +-1e308: cut at 64 characters, "inf to -inf", nan in the SVG,
# JSON cut at 512 bytes.
{
  won 1 +2e100 1e308
  echo
  won 2 +1.7e308 -1e308
  echo
  won 3 +1.7e308 1.7976931348623157e308
  echo
} >"$WORK/largest.log"
run largest --stats "largest.log" --plot "$WORK/largest.svg"
if ended largest 0 && ! grep -qiE 'inf|nan' "$WORK/largest.out" &&
  grep -q '^net  *out of range pounds, balance 100,000,000,000,000,00' "$WORK/largest.out" &&
  python3 -c '
import sys, xml.etree.ElementTree as et
text = open(sys.argv[1]).read()
assert "nan" not in text and "inf" not in text, "a coordinate that is no number"
et.fromstring(text)
' "$WORK/largest.svg" 2>"$WORK/py"; then
  pass "the largest figures: whole in the text, finite in the SVG"
else
  missed "the largest figures" "$(cat "$WORK/py" 2>/dev/null)" "$(head -c 1500 "$WORK/largest.out")"
fi
run largest-json --stats "largest.log" --json
if ended largest-json 0 && strict_json "$WORK/largest-json.out" '
assert r["net"] is None and r["net_per_wager"] is None, r
assert r["first_balance"] == 1e308 and r["last_balance"] == 1.7976931348623157e308, r
assert r["biggest_win"] == 1.7e308, r
' 2>"$WORK/py"; then
  pass "the largest figures: JSON whole, null past the largest double"
else
  missed "the largest figures: JSON" "$(cat "$WORK/py")" "$(head -c 600 "$WORK/largest-json.out")"
fi

# A log on a full disk: its last line ends inside balance=1015.
{
  won 1 +10 1005
  echo
  won 2 +10 1
} >"$WORK/full-disk.log"
run full-disk --stats "full-disk.log"
if ended full-disk 0 && grep -q '^dealerduel ledger: 1 round$' "$WORK/full-disk.out" &&
  grep -q 'full-disk.log:2: cut short: the file ends inside this line' "$WORK/full-disk.out"; then
  pass "a cut last line counts as cut, not as a round"
else
  missed "a cut last line" "$out"
fi

# Nothing but junk: the balance file given by mistake.
printf 'VELMOR\n 1000 \n' >"$WORK/junk.log"
run junk --stats "junk.log"
if ended junk 1 && [ -z "$out" ] && [ "$err" = "dealerduel: cannot read the hand log junk.log: no line of it is a hand-log line (line 1: 'VELMOR' is no NAME=VALUE field)" ]; then
  pass "a log of junk: named, status 1"
else
  missed "a log of junk" "stderr: $err" "$out"
fi

# A line of 2 GiB between two rounds, in a sparse file (no disk taken); a read took 8.4 GB.
{
  won 1 +10 10
  echo
} >"$WORK/long-line.log"
if truncate -s +2G "$WORK/long-line.log" 2>/dev/null &&
  [ "$(du -k "$WORK/long-line.log" | cut -f1)" -lt 65536 ]; then
  {
    echo
    won 2 +10 20
    echo
  } >>"$WORK/long-line.log"
  run long-line --stats "long-line.log" --json
  if ended long-line 0 && strict_json "$WORK/long-line.out" '
assert r["rounds"] == 2 and r["unreadable"] == 1, r
assert r["first_unreadable"][0]["line"] == 2, r
assert r["first_unreadable"][0]["reason"].startswith("more than 4096 bytes"), r
' 2>"$WORK/py"; then
    pass "a line of 2 GiB in a file: unreadable, skipped to its newline (max RSS $rss kB)"
  else
    missed "a line of 2 GiB in a file" "$(cat "$WORK/py")" "$out"
  fi
else
  echo "SKIP: no sparse file here for the line of 2 GiB"
fi
rm -f "$WORK/long-line.log"

# The same line through a pipe, with no newline at all.
mkfifo "$WORK/pipe"
head -c 2G /dev/zero >"$WORK/pipe" &
writer=$!
input="$WORK/pipe"
run pipe --stats /dev/stdin
wait "$writer" 2>/dev/null
if ended pipe 1 && [[ "$err" == *"/dev/stdin: no line of it is a hand-log line (line 1: more than 4096 bytes, longer than any hand-log line)" ]]; then
  pass "a line of 2 GiB through a pipe: read to its end in flat memory (max RSS $rss kB)"
else
  missed "a line of 2 GiB through a pipe" "stderr: $err"
fi

# /dev/zero never ends: a device is no log.
run zero --stats /dev/zero
if ended zero 1 && [ "$err" = "dealerduel: cannot read the hand log /dev/zero: Is a device" ]; then
  pass "/dev/zero: refused as a device"
else
  missed "/dev/zero" "stderr: $err"
fi

# Thousands of lines past the bound among rounds.
python3 -c '
import sys
line = "round=%d wager=10 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+10 balance=%d\n"
with open(sys.argv[1], "w") as f:
    for i in range(1, 2001):
        f.write(line % (i, 10 * i))
        f.write("x" * (4096 + i) + "\n")
' "$WORK/many.log"
run many --stats "many.log" --json
if ended many 0 && strict_json "$WORK/many.out" '
assert r["rounds"] == 2000 and r["unreadable"] == 2000 and r["last_balance"] == 20000, r
' 2>"$WORK/py"; then
  pass "2,000 lines past the bound among 2,000 rounds"
else
  missed "lines past the bound" "$(cat "$WORK/py")"
fi

summary
