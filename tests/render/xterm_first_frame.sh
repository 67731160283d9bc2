#!/usr/bin/env bash
# The real game in a real xterm (TERM=xterm, 8 colours, its bitmap font) under Xvfb: the first
# frame, as drawn at start and changed since only where the game wrote, is pixel for pixel the
# frame redrawn after the terminal changed size (SIGWINCH). A screen background taken with the
# bold of the frame's bright yellow once drew the whole table bold here until the first resize:
# black ink grey, and rows of pips smeared.
# Usage: xterm_first_frame.sh path/to/dealerduel. Exits 77 (skipped) when Xvfb or xterm cannot
# start.
set -u
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/dealerduel" >&2
  exit 2
fi
BIN=$(realpath "$1")
skip() {
  echo "SKIP: $1"
  exit 77
}
for tool in Xvfb xterm xwd compare; do
  command -v $tool >/dev/null || skip "$tool is not installed: the game is not tried in a real xterm"
done

WORK=$(mktemp -d -t dealerduel-xterm.XXXXXX)
XVFB="" XTERM=""
cleanup() {
  [ -n "$XTERM" ] && kill "$XTERM" 2>/dev/null
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.err" &
XVFB=$!
for ((i = 0; i < 50; i++)); do
  [ -s "$WORK/display" ] && break
  kill -0 $XVFB 2>/dev/null || break
  sleep 0.1
done
[ -s "$WORK/display" ] || skip "Xvfb did not start: $(tail -1 "$WORK/xvfb.err")"
export DISPLAY=:$(head -1 "$WORK/display")

cat >"$WORK/pane.sh" <<'PANE'
echo $$ >game.pid
exec "$1"
PANE
cd "$WORK" || exit 1
LC_ALL=C.UTF-8 xterm -tn xterm +bc -geometry 80x25+0+0 -e sh pane.sh "$BIN" 2>xterm.err &
XTERM=$!

# shot FILE: the whole screen.
shot() { xwd -root -silent >"$1"; }
# settle FILE SHOTS: until SHOTS screenshots half a second apart agree (40 s at most); the last
# is left in FILE.
settle() {
  local file=$1 want=$2 same=0 previous="" now tries=80
  while ((tries-- > 0)); do
    sleep 0.5
    kill -0 $XTERM 2>/dev/null || return 2
    shot "$file" || return 2
    now=$(md5sum <"$file")
    if [ "$now" = "$previous" ]; then same=$((same + 1)); else same=0; fi
    previous=$now
    ((same >= want)) && return 0
  done
  return 1
}

# The screen stands still for 3 s only at the wager prompt: the intro moves every tenth of a
# second, and its welcome pause lasts 2 s.
settle "$WORK/first.xwd" 6
case $? in
  0) ;;
  2) skip "xterm did not start: $(tail -1 "$WORK/xterm.err")" ;;
  *)
    echo "FAIL: the game's screen never stood still in xterm"
    exit 1
    ;;
esac
if ! kill -WINCH "$(cat game.pid)" 2>/dev/null; then
  echo "FAIL: the game is not running in xterm"
  exit 1
fi
if ! settle "$WORK/after.xwd" 2; then
  echo "FAIL: the screen did not settle after the redraw"
  exit 1
fi
differ=$(compare -metric AE "$WORK/first.xwd" "$WORK/after.xwd" null: 2>&1)
if [ "$differ" = 0 ]; then
  echo "PASS: xterm (TERM=xterm): the first frame is the frame redrawn after SIGWINCH, pixel for pixel"
  exit 0
fi
echo "FAIL: xterm (TERM=xterm): $differ pixels differ between the first frame and the frame redrawn after SIGWINCH"
exit 1
