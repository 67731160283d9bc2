#!/usr/bin/env bash
# End-to-end tests of the real binary: it runs in tmux panes of chosen sizes, each in a fresh
# directory, and the tests read the panes as a player would see them. The cases that sit
# through the game's 2-second pauses (balance.sh, rounds.sh) run side by side in their own
# panes while the terminal cases below run; their reports are printed after them.
# Usage: run.sh path/to/dealerduel
set -u
HERE=$(dirname "$(realpath "$0")")

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/dealerduel" >&2
  exit 2
fi
BIN=$(realpath "$1")
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }

# The glyphs only reach the pane intact when tmux and the game both run in a UTF-8 locale.
export LC_ALL=C.UTF-8
unset TMUX
# The cases that look at the colours want them: NO_COLOR is set only where a case asks for it.
unset NO_COLOR

WORK=$(mktemp -d "${TMPDIR:-/tmp}/dealerduel-e2e.XXXXXX")
SOCKET="dealerduel-e2e-$$"
cat >"$WORK/tmux.conf" <<'EOF'
set -g default-terminal tmux-256color
set -g history-limit 1000
set -g status off
EOF

tm() { tmux -L "$SOCKET" -f "$WORK/tmux.conf" "$@"; }
cleanup() {
  tm kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Failures are counted in a file, so that the cases run in the background count too.
pass() { echo "PASS: $1"; }
fail() {
  echo "FAIL: $1"
  echo "$1" >>"$WORK/failed"
  shift
  for detail in "$@"; do echo "    $detail"; done
}

repeat() {
  local out="" i
  for ((i = 0; i < $2; i++)); do out+=$1; done
  printf '%s' "$out"
}
TOP_ROW="╒$(repeat ═ 51)╤$(repeat ═ 26)╕"
BOTTOM_ROW="╘$(repeat ═ 51)╧$(repeat ═ 26)╛"

# start NAME WIDTH HEIGHT [ENV...]: a pane in a fresh directory that notes the terminal modes,
# prints a marker, runs the game, then says whether the modes came back and the exit status.
# The game's pid is written to game.pid in that directory, and the status to NAME.status in
# WORK as well, for a run that leaves the screen garbled (SIGKILL).
start() {
  start_in "$WORK/$1" "$@"
}

# start_in DIR NAME WIDTH HEIGHT [ENV...]: the same in a chosen directory, for a second run
# where an earlier one left its balance file.
start_in() {
  local dir=$1 name=$2 width=$3 height=$4
  shift 4
  start_pane "$dir" "$name" "$width" "$height" "$*" : "2>game.err"
}

# start_pane DIR NAME WIDTH HEIGHT ENV SETUP REDIRECTIONS [ARGS...]: the pane every case starts
# the game in: ENV (NAME=VALUE words) set for the game, SETUP a command run just before it in
# its shell alone, REDIRECTIONS its own (its stderr to game.err, say), ARGS its arguments.
start_pane() {
  local dir=$1 name=$2 width=$3 height=$4 environment=$5 setup=$6 redirect=$7
  shift 7
  mkdir -p "$dir"
  cat >"$dir/pane-$name.sh" <<EOF
before=\$(stty -g)
echo MARKER-BEFORE-RUN
env $environment sh -c 'echo \$\$ >game.pid; $setup; exec "\$0" "\$@" $redirect' "$BIN" $*
status=\$?
echo \$status >"$WORK/$name.status"
if [ "\$(stty -g)" = "\$before" ]; then echo MODES-RESTORED; else echo MODES-CHANGED; fi
echo EXIT-STATUS=\$status
exec sleep 3600
EOF
  tm new-session -d -s "$name" -x "$width" -y "$height" -c "$dir" "bash $dir/pane-$name.sh"
}

screen_of() { tm capture-pane -p -t "$1"; }
row_of() { screen_of "$1" | sed -n "$2p"; }
pane_flag() { tm display-message -p -t "$1" "#{$2}"; }

# wait_for NAME TEXT [TENTHS]: polls the pane until TEXT shows anywhere in it, for at most
# TENTHS tenths of a second (30 s by default: the welcome text follows the intro animation).
wait_for() {
  local name=$1 text=$2 tries=${3:-300}
  while ((tries-- > 0)); do
    screen_of "$name" | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  return 1
}

# wait_last_line NAME TEXT [TENTHS]: polls the pane until its last line of text is TEXT, for at
# most TENTHS tenths of a second (3 s by default).
wait_last_line() {
  local tries=${3:-30}
  while ((tries-- > 0)); do
    [ "$(screen_of "$1" | grep -v '^ *$' | tail -1)" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# The checks every orderly or aborted end must pass: the status, the normal screen with the
# marker back, the cursor shown and the tty modes as they were.
check_ended() {
  local case=$1 name=$2 want=$3
  if ! wait_for "$name" "EXIT-STATUS="; then
    fail "$case" "the game did not end" "$(screen_of "$name")"
    return 1
  fi
  local screen
  screen=$(screen_of "$name")
  local problems=()
  grep -qxF "EXIT-STATUS=$want" <<<"$screen" ||
    problems+=("exit status: $(grep -o 'EXIT-STATUS=.*' <<<"$screen"), wanted $want")
  grep -qxF MARKER-BEFORE-RUN <<<"$screen" || problems+=("the shell's screen did not come back")
  grep -qF "╒" <<<"$screen" && problems+=("the table is still on the screen")
  grep -qxF MODES-RESTORED <<<"$screen" || problems+=("the tty modes were not restored")
  [ "$(pane_flag "$name" alternate_on)" = 0 ] || problems+=("still on the alternate screen")
  [ "$(pane_flag "$name" cursor_flag)" = 1 ] || problems+=("the cursor is still hidden")
  if ((${#problems[@]})); then
    fail "$case" "${problems[@]}" "$screen"
    return 1
  fi
  return 0
}

# check_table CASE NAME [TOP INDENT [welcome]]: the frame rows and the borders of the table
# whose row 1 is pane row TOP, indented by INDENT columns; with "welcome", also the welcome text
# (it shows for the 2 seconds of the welcome pause).
check_table() {
  local case=$1 name=$2 top=${3:-1} indent=${4:-0} welcome=${5:-}
  local screen problems=() row line want
  screen=$(screen_of "$name")
  line=$(sed -n "${top}p" <<<"$screen")
  [ "${line:$indent}" = "$TOP_ROW" ] || problems+=("row 1 is '${line:$indent}'")
  line=$(sed -n "$((top + 24))p" <<<"$screen")
  [ "${line:$indent}" = "$BOTTOM_ROW" ] || problems+=("row 25 is '${line:$indent}'")
  for ((row = 2; row <= 24; row++)); do
    line=$(sed -n "$((top + row - 1))p" <<<"$screen")
    line=${line:$indent}
    # Row 19 holds the panel's divider: "╞" in column 53 and "╡" in column 80.
    if [ "$row" = 19 ]; then want="│╞╡"; else want="│││"; fi
    if [ "${line:0:1}${line:52:1}${line:79:1}" != "$want" ]; then
      problems+=("row $row lacks its borders: '$line'")
      break
    fi
  done
  if [ "$welcome" = welcome ]; then
    line=$(sed -n "$((top + 6))p" <<<"$screen")
    [ "${line:$((indent + 6)):24}" = "WELCOME TO... BLACKJACK!" ] ||
      problems+=("row 7 column 7 is '${line:$((indent + 6)):24}'")
  fi
  if ((${#problems[@]})); then
    fail "$case" "${problems[@]}" "$screen"
    return 1
  fi
  pass "$case"
}

# ---- Helpers for the cases that play: the wager prompt, the panel lines, the balance file ----

# cursor_of NAME: "SHOWN X Y" of the pane's cursor (SHOWN 1 or 0, X and Y counted from 0).
cursor_of() { tm display-message -p -t "$1" '#{cursor_flag} #{cursor_x} #{cursor_y}'; }

# Columns 54-79 of a row of an 80-column pane: the lower panel's lines.
panel_of() {
  local line
  line=$(row_of "$1" "$2")
  printf '%s' "${line:53:26}"
}

# wager_block NAME: the block cursor shows in column 62 of row 22: the terminal's own, or under
# a TERM of rxvt the cell after "WAGER £" drawn in reverse, the terminal's hidden.
wager_block() {
  [ "$(cursor_of "$1")" = "1 61 21" ] && return 0
  tm capture-pane -e -p -t "$1" -S 21 -E 21 | grep -qF "WAGER £"$'\e[7m '
}

# wait_wager NAME [TENTHS]: until the wager entry waits for its first key: row 22 holds
# "WAGER £" and a blank field, and the block cursor shows in column 62. The cursor is shown
# only once the entry has thrown away the keys typed ahead, so a key sent now is taken.
# 30 s by default: the first prompt follows the intro animation and the welcome pause.
wait_wager() {
  local name=$1 tries=${2:-300}
  while ((tries-- > 0)); do
    wager_block "$name" &&
      [ "$(panel_of "$name" 22)" = " WAGER £$(repeat ' ' 18)" ] && return 0
    sleep 0.1
  done
  return 1
}

# type_wager NAME TEXT: types TEXT and RETURN into a waiting wager entry, then waits until the
# entry has taken the RETURN (it hides the cursor).
type_wager() {
  local name=$1 text=$2 tries=50
  [ -n "$text" ] && tm send-keys -t "$name" -l -- "$text"
  tm send-keys -t "$name" Enter
  while ((tries-- > 0)); do
    [[ $(cursor_of "$name") == "0 "* ]] && return 0
    sleep 0.1
  done
  return 1
}

# with_commas N: a whole number of pounds with a "," between groups of three.
with_commas() {
  local digits=$1 out=""
  while ((${#digits} > 3)); do
    out=",${digits: -3}$out"
    digits=${digits:0:${#digits}-3}
  done
  printf '%s' "$digits$out"
}

# balance_line POUNDS: the balance line for a whole number of pounds, all 26 columns of it
# (the line is blanked before it is written, and "YOU'RE EVEN" with its 11 spaces is shorter).
balance_line() {
  local pounds=$1 field
  if ((pounds == 0)); then
    printf '%s' "YOU'RE EVEN$(repeat ' ' 15)"
  elif ((pounds > 0)); then
    field=$(with_commas "$pounds")
    printf '%s' "YOU'RE AHEAD £$(repeat '*' $((12 - ${#field})))$field"
  else
    field=$(with_commas $((-pounds)))
    printf '%s' "YOU'VE LOST £$(repeat '*' $((13 - ${#field})))$field"
  fi
}

CRLF=$'\r\n'
FIRST_LINE="Edit the value of Balance# at the cost of your relationship with your PC!!!."
MARKER_LINES="BAD NEWS!!!!!!!!!!!${CRLF}THAT LAST POKER GAME WAS TERMINATED UNNATURALLY.${CRLF}"
# pounds_of LINE: the whole pounds a balance line shows, negative when behind.
pounds_of() {
  local line=$1 digits
  digits=${line//[^0-9]/}
  case $line in
    "YOU'VE LOST"*) printf '%s' "-$digits" ;;
    "YOU'RE AHEAD"*) printf '%s' "$digits" ;;
    *) printf 0 ;;
  esac
}

# saved_file LINE2: the balance file as a clean exit writes it, in SAVED (a command
# substitution would drop its last LF).
saved_file() { SAVED="$FIRST_LINE$CRLF$1$CRLF$CRLF"; }

# wait_panel NAME ROW TEXT [TENTHS]: until columns 54-79 of ROW read TEXT (5 s by default).
wait_panel() {
  local name=$1 row=$2 text=$3 tries=${4:-50}
  while ((tries-- > 0)); do
    [ "$(panel_of "$name" "$row")" = "$text" ] && return 0
    sleep 0.1
  done
  return 1
}

# check_bytes CASE FILE BYTES: FILE holds exactly BYTES (shown with od -c when it does not).
check_bytes() {
  local case=$1 file=$2 bytes=$3
  printf '%s' "$bytes" >"$file.want"
  if cmp -s "$file" "$file.want"; then
    rm -f "$file.want"
    return 0
  fi
  fail "$case" "$file holds:" "$(od -c "$file" 2>&1 | head -20)" "wanted:" \
    "$(od -c "$file.want" | head -20)"
  rm -f "$file.want"
  return 1
}

# check_farewell CASE NAME: after the game has ended, the farewell stands at the shell between
# the marker printed before the run and the report printed after it.
check_farewell() {
  local case=$1 name=$2 screen at=() text n
  screen=$(screen_of "$name")
  for text in MARKER-BEFORE-RUN "GOOD GAME???.... HA.  WE SHOULD HAVE PLAYED SNAP OR SOMETHING." \
    "$(repeat ─ 80)" MODES-RESTORED; do
    n=$(grep -nxF -- "$text" <<<"$screen" | head -1 | cut -d: -f1)
    at+=("${n:-0}")
  done
  if ((at[0] > 0 && at[0] < at[1] && at[1] < at[2] && at[2] < at[3])); then
    return 0
  fi
  fail "$case" "the farewell and its rule of 80 \"─\" are not between the marker and the report" \
    "$screen"
  return 1
}

# ---- The cases that play, in the background -------------------------------------------------
source "$HERE/balance.sh"
source "$HERE/rounds.sh"
source "$HERE/faults.sh"
source "$HERE/outputs.sh"
source "$HERE/notice.sh"
source "$HERE/render.sh"
source "$HERE/coach.sh"
source "$HERE/plain.sh"
mkdir -p "$WORK/logs"
background=()
# A case that dies half-way (an unset name under set -u ends its shell) leaves no .done mark,
# and counts as failed below, whatever it passed before.
for case in "${PLAYING_CASES[@]}"; do
  ("$case"; : >"$WORK/logs/$case.done") >"$WORK/logs/$case.log" 2>&1 &
  background+=($!)
done

# ---- At 80 x 25: the frame, the welcome text, the colours; F1 leaves ------------------------
start f1 80 25
if wait_for f1 "WELCOME TO... BLACKJACK!"; then
  check_table "80x25: frame and welcome text in their places, with their glyphs" f1 1 0 welcome
  colours=$(tm capture-pane -e -p -t f1 | sed -n 1p)
  # Yellow (bright) on black for the frame: curses colour 11 shows as SGR 93, black as 40.
  if [[ $colours == *$'\e[93m'* && $colours == *$'\e[40m'* ]]; then
    pass "80x25: the frame is yellow on black"
  else
    fail "80x25: the frame is yellow on black" "row 1 with its colours: $(cat -v <<<"$colours")"
  fi
  [ "$(pane_flag f1 alternate_on)" = 1 ] && [ "$(pane_flag f1 cursor_flag)" = 0 ] &&
    pass "80x25: the table is on the alternate screen with the cursor hidden" ||
    fail "80x25: the table is on the alternate screen with the cursor hidden" \
      "alternate_on=$(pane_flag f1 alternate_on) cursor_flag=$(pane_flag f1 cursor_flag)"
  tm send-keys -t f1 F1
  check_ended "F1 ends the run and gives the terminal back" f1 0 &&
    pass "F1 ends the run and gives the terminal back"
else
  fail "80x25: frame and welcome text in their places, with their glyphs" "$(screen_of f1)"
fi

# ---- ESC at a prompt leaves the same way ----------------------------------------------------
start esc 80 25
if wait_for esc "╒"; then
  # An ESC typed before the game asks for a key is flushed away, as any key would be: keep
  # pressing it, as a player would, until the prompt takes it.
  for ((i = 0; i < 120; i++)); do
    tm send-keys -t esc Escape
    wait_for esc "EXIT-STATUS=" 5 && break
  done
  check_ended "ESC at a prompt ends the run and gives the terminal back" esc 0 &&
    pass "ESC at a prompt ends the run and gives the terminal back"
else
  fail "ESC at a prompt ends the run and gives the terminal back" "$(screen_of esc)"
fi

# ---- Ctrl-C is the player's way out, like F1 ------------------------------------------------
start ctrlc 80 25
if wait_for ctrlc "╒"; then
  tm send-keys -t ctrlc C-c
  check_ended "Ctrl-C ends the run like F1" ctrlc 0 && pass "Ctrl-C ends the run like F1"
else
  fail "Ctrl-C ends the run like F1" "$(screen_of ctrlc)"
fi

# ---- SIGTERM ends at once with 128 + 15, the terminal given back ----------------------------
start term 80 25
if wait_for term "╒" && [ -s "$WORK/term/game.pid" ]; then
  kill -TERM "$(cat "$WORK/term/game.pid")"
  check_ended "SIGTERM ends the run with status 143 and gives the terminal back" term 143 &&
    pass "SIGTERM ends the run with status 143 and gives the terminal back"
else
  fail "SIGTERM ends the run with status 143 and gives the terminal back" "$(screen_of term)"
fi

# ---- A crash still gives the terminal back --------------------------------------------------
start crash 80 25
if wait_for crash "╒" && [ -s "$WORK/crash/game.pid" ]; then
  kill -SEGV "$(cat "$WORK/crash/game.pid")"
  check_ended "a crash (SIGSEGV) still gives the terminal back" crash 139 &&
    pass "a crash (SIGSEGV) still gives the terminal back"
else
  fail "a crash (SIGSEGV) still gives the terminal back" "$(screen_of crash)"
fi

# ---- The terminal going away ends the game at once --------------------------------------
start gone 80 25
if wait_for gone "╒" && [ -s "$WORK/gone/game.pid" ]; then
  pid=$(cat "$WORK/gone/game.pid")
  tm kill-session -t gone
  for ((tries = 0; tries < 50; tries++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the terminal going away ends the game" "pid $pid still runs 5 s after its pane closed"
    kill -KILL "$pid"
  else
    pass "the terminal going away ends the game"
  fi
else
  fail "the terminal going away ends the game" "$(screen_of gone)"
fi

# ---- Too small: the notice, and the table back whole once the terminal is big enough --------
start small 80 24
if wait_for small "dealerduel needs a terminal of 80 x 25; this one is 80 x 24."; then
  pass "80x24: the notice says the size needed and the size there is"
  tm resize-window -t small -x 80 -y 25
  if wait_for small "╒"; then
    check_table "80x24 grown to 80x25: the table comes back whole" small
  else
    fail "80x24 grown to 80x25: the table comes back whole" "$(screen_of small)"
  fi
else
  fail "80x24: the notice says the size needed and the size there is" "$(screen_of small)"
fi

# ---- Larger: the table is centred; shrinking and growing again mid-run ----------------------
start large 100 31
if wait_for large "WELCOME TO... BLACKJACK!"; then
  check_table "100x31: the table is centred" large 4 10 welcome
  tm resize-window -t large -x 79 -y 30
  if wait_for large "this one is 79 x 30."; then
    tm resize-window -t large -x 80 -y 25
    if wait_for large "╒" && ! screen_of large | grep -qF "needs a terminal"; then
      row=$(row_of large 1)
      [ "$row" = "$TOP_ROW" ] && pass "resized small then back: the notice goes, the table returns" ||
        fail "resized small then back: the notice goes, the table returns" "$(screen_of large)"
    else
      fail "resized small then back: the notice goes, the table returns" "$(screen_of large)"
    fi
  else
    fail "shrunk to 79x30: the notice replaces the table" "$(screen_of large)"
  fi
else
  fail "100x31: the table is centred" "$(screen_of large)"
fi

# ---- Absurd sizes: beyond 1000 x 1000 the notice, never a crash; back to the table after ------
# The pane's tty is set to each size behind tmux's back (the kernel sends the SIGWINCH); tmux
# still shows its 80 x 25 grid, where the notice is drawn.
start absurd 80 25
if wait_for absurd "╒" && [ -s "$WORK/absurd/game.pid" ]; then
  pid=$(cat "$WORK/absurd/game.pid")
  tty=$(pane_flag absurd pane_tty)
  for size in "40000 40000" "32768 80" "25 32768" "65535 65535" "5000 5000" "1001 80"; do
    rows=${size% *} cols=${size#* }
    case="${cols} x ${rows}: the notice says it is too large, the game lives on"
    stty -F "$tty" rows "$rows" cols "$cols"
    kill -WINCH "$pid" 2>/dev/null
    if wait_for absurd "this one is $cols x $rows; that is too large to draw" 50 &&
      kill -0 "$pid" 2>/dev/null && ! screen_of absurd | grep -qF "╒"; then
      pass "$case"
    else
      fail "$case" "alive: $(kill -0 "$pid" 2>/dev/null && echo yes || echo no)" \
        "$(screen_of absurd)"
    fi
  done
  stty -F "$tty" rows 25 cols 80
  kill -WINCH "$pid" 2>/dev/null
  if wait_for absurd "╒" 50 && ! screen_of absurd | grep -qF "too large"; then
    check_table "absurd sizes then 80 x 25: the table comes back whole" absurd
  else
    fail "absurd sizes then 80 x 25: the table comes back whole" "$(screen_of absurd)"
  fi
  tm send-keys -t absurd F1
  check_ended "absurd sizes: F1 still ends the run and gives the terminal back" absurd 0 &&
    pass "absurd sizes: F1 still ends the run and gives the terminal back"
else
  fail "absurd sizes: the game starts" "$(screen_of absurd)"
fi

# ---- Absurd from the start: the notice at once, then the table once the size is sane ---------
mkdir -p "$WORK/absurd-start"
tm new-session -d -s absurd-start -x 80 -y 25 -c "$WORK/absurd-start" \
  "stty rows 40000 cols 40000; $BIN; echo EXIT-STATUS=\$?; exec sleep 3600"
if wait_for absurd-start "this one is 40000 x 40000; that is too large to draw" 50; then
  pass "started at 40000 x 40000: the notice says it is too large"
  stty -F "$(pane_flag absurd-start pane_tty)" rows 25 cols 80
  if wait_for absurd-start "╒" 50 && ! screen_of absurd-start | grep -qF "too large"; then
    check_table "started at 40000 x 40000, then 80 x 25: the table comes back whole" absurd-start
  else
    fail "started at 40000 x 40000, then 80 x 25: the table comes back whole" \
      "$(screen_of absurd-start)"
  fi
  tm send-keys -t absurd-start F1
  wait_for absurd-start "EXIT-STATUS=0" 50 &&
    pass "started at 40000 x 40000: F1 ends the run with status 0" ||
    fail "started at 40000 x 40000: F1 ends the run with status 0" "$(screen_of absurd-start)"
else
  fail "started at 40000 x 40000: the notice says it is too large" "$(screen_of absurd-start)"
fi

# ---- A locale that is not UTF-8: ASCII look-alikes, never raw bytes -------------------------
start ascii 80 25 LC_ALL=C
if wait_for ascii "WELCOME TO... BLACKJACK!"; then
  row1=$(row_of ascii 1)
  row2=$(row_of ascii 2)
  if [ "$row1" = "+$(repeat = 51)+$(repeat = 26)+" ] &&
    [ "${row2:0:1}${row2:52:1}${row2:79:1}" = "|||" ] && ! grep -q '[^ -~]' <<<"$(screen_of ascii)"; then
    pass "C locale: the frame is drawn with + = |, nothing but printable ASCII"
  else
    fail "C locale: the frame is drawn with + = |" "$(screen_of ascii)"
  fi
  # The pound sign as "#", where the UK's ASCII put it: an "L" reads as a letter.
  row15=$(row_of ascii 15)
  [ "${row15:54:23}" = "HOUSE LIMIT IS #100,000" ] &&
    pass "C locale: the pound sign is shown as #" ||
    fail "C locale: the pound sign is shown as #" "row 15 is '$row15'"
  tm send-keys -t ascii F1
  wait_for ascii "EXIT-STATUS=" >/dev/null
else
  fail "C locale: the frame is drawn with + = |" "$(screen_of ascii)"
fi

# ---- Ctrl-Z suspends to the shell; fg brings the whole table back ---------------------------
mkdir -p "$WORK/suspend"
tm new-session -d -s suspend -x 80 -y 25 -c "$WORK/suspend" \
  "env PS1='shell$ ' bash --norc --noprofile -i"
if wait_for suspend 'shell$'; then
  tm send-keys -t suspend "'$BIN'" Enter
  if wait_for suspend "WELCOME TO... BLACKJACK!" || wait_for suspend "╒"; then
    tm send-keys -t suspend C-z
    if wait_for suspend "Stopped" && [ "$(pane_flag suspend alternate_on)" = 0 ]; then
      pass "Ctrl-Z gives the shell back, on its normal screen"
      tm send-keys -t suspend "fg; echo EXIT-STATUS=\$?" Enter
      if wait_for suspend "╒" && [ "$(row_of suspend 1)" = "$TOP_ROW" ] &&
        [ "$(row_of suspend 25)" = "$BOTTOM_ROW" ]; then
        pass "fg after Ctrl-Z redraws the whole table"
        tm send-keys -t suspend F1
        if wait_for suspend "EXIT-STATUS=0"; then
          pass "after a suspend F1 still ends the run with status 0"
        else
          fail "after a suspend F1 still ends the run with status 0" "$(screen_of suspend)"
        fi
      else
        fail "fg after Ctrl-Z redraws the whole table" "$(screen_of suspend)"
      fi
    else
      fail "Ctrl-Z gives the shell back, on its normal screen" "$(screen_of suspend)"
    fi
  else
    fail "Ctrl-Z gives the shell back, on its normal screen" "the game did not start" \
      "$(screen_of suspend)"
  fi
else
  fail "Ctrl-Z gives the shell back, on its normal screen" "no shell prompt" "$(screen_of suspend)"
fi

# ---- Start-up refusals: one line on stderr, a non-zero status, nothing touched -------------
# refusal CASE ENV-AND-REDIRECTIONS...: run in a pane (so there is a terminal to refuse).
refusals=(
  "stdin not a terminal|</dev/null"
  "stdout not a terminal|>/dev/null"
  "TERM unset|-u TERM"
  "TERM unknown|TERM=no-such-terminal"
  "TERM without cursor addressing|TERM=dumb"
  "an argument|ARG"
)
index=0
for entry in "${refusals[@]}"; do
  case=${entry%%|*}
  how=${entry#*|}
  index=$((index + 1))
  name="refuse$index"
  dir="$WORK/$name"
  mkdir -p "$dir"
  envs="" redirect="" arg=""
  case $how in
    "<"* | ">"*) redirect=$how ;;
    ARG) arg="--play" ;;
    *) envs=$how ;;
  esac
  cat >"$dir/pane.sh" <<EOF
env $envs "$BIN" $arg $redirect 2>"$dir/err.txt"
echo "EXIT-STATUS=\$?" >"$dir/status.txt"
exec sleep 3600
EOF
  tm new-session -d -s "$name" -x 80 -y 25 -c "$dir" "bash $dir/pane.sh"
  for ((tries = 0; tries < 100; tries++)); do
    [ -s "$dir/status.txt" ] && break
    sleep 0.1
  done
  status=$(cat "$dir/status.txt" 2>/dev/null)
  lines=$(wc -l <"$dir/err.txt" 2>/dev/null)
  message=$(cat "$dir/err.txt" 2>/dev/null)
  if [ "$how" = ARG ]; then
    # A wrong command line is one line of error, then where the help is.
    message=$(head -n 1 "$dir/err.txt" 2>/dev/null)
    [ "$(sed -n 2p "$dir/err.txt")" = "Try 'dealerduel --help'." ] && [ "$lines" = 2 ] &&
      [ "$status" = "EXIT-STATUS=2" ] && lines=1
  fi
  others=$(cd "$dir" && ls | grep -vxE 'pane.sh|err.txt|status.txt')
  if [ -n "$status" ] && [ "$status" != "EXIT-STATUS=0" ] && [ "$lines" = 1 ] &&
    [[ $message == "dealerduel: "* ]] && [ -z "$others" ] &&
    [ "$(pane_flag "$name" alternate_on)" = 0 ]; then
    pass "refused at start-up ($case): '$message', $status"
  else
    fail "refused at start-up ($case)" "status: ${status:-none}" "stderr: $message" \
      "files made: ${others:-none}"
  fi
done

wait "${background[@]}"
for case in "${PLAYING_CASES[@]}"; do
  cat "$WORK/logs/$case.log"
  [ -e "$WORK/logs/$case.done" ] || fail "$case ended before its last check (see the lines above)"
done

failures=0
[ -f "$WORK/failed" ] && failures=$(wc -l <"$WORK/failed")
if ((failures)); then
  echo "e2e: $failures failed"
  exit 1
fi
echo "e2e: all passed"
