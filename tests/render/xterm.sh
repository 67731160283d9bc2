#!/usr/bin/env bash
# The real game in real xterms (TERM=xterm, 8 colours, the bitmap font) under Xvfb, white ink
# on navy: one as it comes, with its alternate screen, and one with the alternate screen off
# (titeInhibit), as GNU screen runs by default.
#  - In the first, the first frame, as drawn at start and changed since only where the game
#    wrote, is pixel for pixel the frame redrawn after the terminal changed size (SIGWINCH). A
#    screen background taken with the bold of the frame's bright yellow once drew the whole
#    table bold until the first resize: black ink grey, and rows of pips smeared.
#  - After Ctrl-C (the game's F1) both show only xterm's own two colours: the farewell at the
#    shell, nothing of the table, and no part of the screen left in the table's black.
# Usage: xterm.sh path/to/dealerduel. Exits 77 (skipped) when Xvfb or xterm cannot
# start.
set -u
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/dealerduel" >&2
  exit 2
fi
BIN=$(realpath "$1")
# The pixels compared are the table's colours.
unset NO_COLOR
skip() {
  echo "SKIP: $1"
  exit 77
}
for tool in Xvfb xterm xwd compare convert; do
  command -v $tool >/dev/null || skip "$tool is not installed: the game is not tried in a real xterm"
done

WORK=$(mktemp -d -t dealerduel-xterm.XXXXXX)
XVFB="" XTERMS=()
cleanup() {
  local pid
  for pid in "${XTERMS[@]}" $XVFB; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number. A white root around the two windows.
Xvfb -displayfd 3 -screen 0 640x800x24 -wr -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.err" &
XVFB=$!
for ((i = 0; i < 50; i++)); do
  [ -s "$WORK/display" ] && break
  kill -0 $XVFB 2>/dev/null || break
  sleep 0.1
done
[ -s "$WORK/display" ] || skip "Xvfb did not start: $(tail -1 "$WORK/xvfb.err")"
export DISPLAY=:$(head -1 "$WORK/display")

# The two xterms, one above the other: each window's part of the screen, and its settings.
NAMES=(alternate no-alternate)
AREAS=(640x400+0+0 640x400+0+400)
SETTINGS=("-geometry 80x25+0+0" "-geometry 80x25+0+400 -xrm *titeInhibit:true")
FAILED=0
fail() {
  echo "FAIL: $1"
  FAILED=1
}
for i in 0 1; do
  dir="$WORK/${NAMES[i]}"
  mkdir -p "$dir"
  cat >"$dir/pane.sh" <<'PANE'
echo BEFORE THE RUN
sh -c 'echo $$ >game.pid; exec "$0"' "$1"
exec sleep 600
PANE
  # shellcheck disable=SC2086 # the settings are words for xterm
  # -l: xterm keeps what the game wrote, so that the test knows when the wager prompt is up.
  (cd "$dir" && LC_ALL=C.UTF-8 exec xterm -tn xterm +bc -bw 0 -fg white -bg navy ${SETTINGS[i]} \
    -l -lf "$dir/xterm.log" -e sh pane.sh "$BIN" 2>xterm.err) &
  XTERMS+=($!)
done

# shot FILE: the whole screen.
shot() { xwd -root -silent >"$1"; }
# settle FILE SHOTS: until SHOTS screenshots half a second apart agree (40 s at most); the last
# is left in FILE.
settle() {
  local file=$1 want=$2 same=0 previous="" now tries=80 pid
  while ((tries-- > 0)); do
    sleep 0.5
    for pid in "${XTERMS[@]}"; do kill -0 "$pid" 2>/dev/null || return 2; done
    shot "$file" || return 2
    now=$(md5sum <"$file")
    if [ "$now" = "$previous" ]; then same=$((same + 1)); else same=0; fi
    previous=$now
    ((same >= want)) && return 0
  done
  return 1
}
# signal SIGNAL NAME: to the game in that xterm.
signal() { kill -"$1" "$(cat "$WORK/$2/game.pid" 2>/dev/null)" 2>/dev/null; }

# The wager prompt is up once both games have written it (a slow build under load may take
# longer than the intro's own 7.6 s); then the screen stands still until a key.
for ((i = 0; i < 400; i++)); do
  grep -qs "WAGER" "$WORK/alternate/xterm.log" && grep -qs "WAGER" "$WORK/no-alternate/xterm.log" &&
    break
  for pid in "${XTERMS[@]}"; do kill -0 "$pid" 2>/dev/null || skip "xterm did not start: $(tail -1 "$WORK"/*/xterm.err)"; done
  sleep 0.1
done
settle "$WORK/first.xwd" 3
case $? in
  0) ;;
  2) skip "xterm did not start: $(tail -1 "$WORK"/*/xterm.err)" ;;
  *)
    echo "FAIL: the game's screen never stood still in xterm"
    exit 1
    ;;
esac
signal WINCH alternate || fail "the game is not running in xterm"
settle "$WORK/after.xwd" 2 || fail "the screen did not settle after the redraw"
# area FILE AREA: that part of the screenshot, as a PNG beside it.
area() { convert "$1" -crop "$2" +repage "$1.png"; }
area "$WORK/first.xwd" "${AREAS[0]}"
area "$WORK/after.xwd" "${AREAS[0]}"
differ=$(compare -metric AE "$WORK/first.xwd.png" "$WORK/after.xwd.png" null: 2>&1)
if [ "$differ" = 0 ]; then
  echo "PASS: xterm (TERM=xterm): the first frame is the frame redrawn after SIGWINCH, pixel for pixel"
else
  fail "xterm (TERM=xterm): $differ pixels differ between the first frame and the frame redrawn after SIGWINCH"
fi

for name in "${NAMES[@]}"; do signal INT "$name" || fail "the game is not running in xterm ($name)"; done
settle "$WORK/farewell.xwd" 2 || fail "the screen did not settle after Ctrl-C"
for i in 0 1; do
  case="xterm (${NAMES[i]} screen): after Ctrl-C only xterm's white on navy, nothing of the table"
  # The colours of the window's part of the screen, with their pixel counts.
  area "$WORK/farewell.xwd" "${AREAS[i]}"
  others=$(convert "$WORK/farewell.xwd.png" -format %c histogram:info:- | grep -viE '#(FFFFFF|000080) ')
  if [ -z "$others" ]; then
    echo "PASS: $case"
  else
    fail "$case; other colours:"
    echo "$others" | head -5
  fi
done
exit $FAILED
