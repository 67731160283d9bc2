# How the table is drawn for each kind of terminal, and what is left on the screen after it.
# Sourced by run.sh; the cases run in the background, each in panes of its own.

PLAYING_CASES+=(first_frame_every_term farewell_in_gnu_screen table_without_colour)

# TERM|whether it has an alternate screen. 8-colour terminals show the bright colours in bold,
# vt220 has no colour at all, linux and vt220 no alternate screen.
RENDER_TERMS=(
  "xterm|alt" "xterm-256color|alt" "screen|alt" "screen-256color|alt" "tmux-256color|alt"
  "linux|none" "rxvt-unicode-256color|alt" "mlterm|alt" "vt220|none"
)

# stable_capture NAME FILE: the pane with its colours, once two captures a tenth apart agree.
stable_capture() {
  local name=$1 file=$2 tries=20 previous=""
  while ((tries-- > 0)); do
    tm capture-pane -e -p -t "$name" >"$file"
    [ "$(cat "$file")" = "$previous" ] && return 0
    previous=$(cat "$file")
    sleep 0.1
  done
  return 1
}

# The first frame, as drawn at start and changed only where the game wrote since, shows what a
# full redraw after a resize shows: every cell's character, colours and attributes. (The
# background of a curses screen was once taken with the bold of bright ink on an 8-colour
# terminal, and curses added that bold to every cell until the first resize.) After F1 the
# farewell stands at the shell with nothing of the table left.
first_frame_every_term() {
  local entry term screen name dir case problems i=0
  for entry in "${RENDER_TERMS[@]}"; do
    term=${entry%|*}
    start_in "$WORK/render-$i" "render-$i" 80 25 TERM="$term"
    i=$((i + 1))
  done
  i=0
  for entry in "${RENDER_TERMS[@]}"; do
    term=${entry%|*} screen=${entry#*|}
    name="render-$i" dir="$WORK/render-$i"
    i=$((i + 1))
    case="TERM=$term: the first frame is the frame after a resize, cell by cell"
    if ! wait_wager $name || ! stable_capture $name "$dir/first.txt"; then
      fail "$case" "the wager prompt did not come up" "$(screen_of $name)"
      tm send-keys -t $name F1
      continue
    fi
    tm resize-window -t $name -x 79 -y 25
    if ! wait_for $name "Make the window one column wider." 50; then
      fail "$case" "no notice at 79 x 25" "$(screen_of $name)"
      tm send-keys -t $name F1
      continue
    fi
    tm resize-window -t $name -x 80 -y 25
    if ! wait_wager $name 50 || ! stable_capture $name "$dir/after.txt"; then
      fail "$case" "the table did not come back after the resize" "$(screen_of $name)"
    elif python3 -B "$HERE/cells.py" "$dir/first.txt" "$dir/after.txt" >"$dir/cells.txt"; then
      pass "$case"
    else
      fail "$case" "$(cat "$dir/cells.txt")"
    fi

    case="TERM=$term: F1 leaves the farewell alone at the shell"
    tm send-keys -t $name F1
    if ! wait_for $name "EXIT-STATUS=" 50; then
      fail "$case" "the game did not end" "$(screen_of $name)"
      continue
    fi
    problems=()
    grep -qxF "EXIT-STATUS=0" <<<"$(screen_of $name)" || problems+=("it did not end with status 0")
    check_farewell_alone $name $screen || problems+=("${FAREWELL_PROBLEMS[@]}")
    if ((${#problems[@]})); then
      fail "$case" "${problems[@]}" "$(screen_of $name)"
    else
      pass "$case"
    fi
  done
}

# check_farewell_alone NAME alt|none: the pane shows the farewell's first line and its rule, no
# cell of the table (frame, panel or side labels), every cell in the terminal's own colours
# (none left in the table's black), and, where the terminal has an alternate screen, the
# shell's screen from before the run above it. Says what is wrong in FAREWELL_PROBLEMS.
check_farewell_alone() {
  local name=$1 screen=$2 text colours
  FAREWELL_PROBLEMS=()
  text=$(screen_of "$name")
  tm capture-pane -e -p -t "$name" >"$WORK/$name.colours"
  colours=$(python3 -B "$HERE/cells.py" --plain "$WORK/$name.colours") ||
    FAREWELL_PROBLEMS+=("$colours")
  grep -qxF "GOOD GAME???.... HA.  WE SHOULD HAVE PLAYED SNAP OR SOMETHING." <<<"$text" ||
    FAREWELL_PROBLEMS+=("the farewell's first line is not a line of its own")
  grep -qxF "$(repeat ─ 80)" <<<"$text" || FAREWELL_PROBLEMS+=("the farewell's rule is not whole")
  grep -qE '[│║╒╕╘╛╞╡╤╧═]|DEALERDUELMASTER|WAGER' <<<"$text" &&
    FAREWELL_PROBLEMS+=("rows of the table are still on the screen")
  if [ "$screen" = alt ]; then
    grep -qxF MARKER-BEFORE-RUN <<<"$text" ||
      FAREWELL_PROBLEMS+=("the shell's screen from before the run did not come back")
  fi
  ((${#FAREWELL_PROBLEMS[@]} == 0))
}

# GNU screen, as it is set up out of the box, keeps no alternate screen: what the game leaves
# on the screen stays at the shell. With altscreen on, the shell's screen from before the run
# comes back. Either way the farewell stands alone.
farewell_in_gnu_screen() {
  local setting screen name dir case i=0
  if ! command -v screen >/dev/null; then
    echo "SKIP: GNU screen is not installed: the farewell in screen is not tested"
    return
  fi
  for setting in "off|none" "on|alt"; do
    screen=${setting#*|}
    name="gnu-screen-$i" dir="$WORK/gnu-screen-$i"
    i=$((i + 1))
    case="GNU screen, altscreen ${setting%|*}: the farewell stands alone after F1"
    mkdir -p "$dir"
    # autodetach off: when the test's tmux goes, screen goes with it instead of living on detached.
    printf 'startup_message off\nautodetach off\naltscreen %s\n' "${setting%|*}" >"$dir/screenrc"
    cat >"$dir/pane.sh" <<EOF
echo MARKER-BEFORE-RUN
"$BIN" 2>game.err
echo EXIT-STATUS=\$?
exec sleep 3600
EOF
    tm new-session -d -s $name -x 80 -y 25 -c "$dir" \
      "SCREENDIR='$dir/sockets' screen -c '$dir/screenrc' sh '$dir/pane.sh'"
    if ! wait_wager $name; then
      fail "$case" "the wager prompt did not come up" "$(screen_of $name)"
      tm send-keys -t $name F1
      continue
    fi
    tm send-keys -t $name F1
    if ! wait_for $name "EXIT-STATUS=0" 50; then
      fail "$case" "the game did not end with status 0" "$(screen_of $name)"
    elif check_farewell_alone $name $screen; then
      pass "$case"
    else
      fail "$case" "${FAREWELL_PROBLEMS[@]}" "$(screen_of $name)"
    fi
  done
}

# With NO_COLOR set (to anything but nothing) or --mono, the same deal at the same prompt reads
# cell for cell as the coloured game's, with no ink or ground but the terminal's own: the red
# suits bold on the card's reverse, the black ones reverse only, the marker reverse and blinking.
# The two ways ask for the same table, attribute for attribute; NO_COLOR empty is no request,
# as for the --stats chart, and leaves the colours as they are. The coach's pane follows.
table_without_colour() {
  local variants=("colour|TERM=xterm-256color|" "no-color|TERM=xterm-256color NO_COLOR=1|"
    "mono|TERM=xterm-256color|--mono" "empty|TERM=xterm-256color NO_COLOR=|"
    "coach|TERM=xterm-256color NO_COLOR=1|--coach")
  local entry name dir case ok=1 v environment args
  for entry in "${variants[@]}"; do
    IFS='|' read -r v environment args <<<"$entry"
    # shellcheck disable=SC2086 # the option, when there is one, is a word of its own
    start_pane "$WORK/mono-$v" "mono-$v" $([ "$v" = coach ] && echo 110 || echo 80) 25 \
      "$environment" : "2>game.err" --seed 1 $args
  done
  for entry in "${variants[@]}"; do
    v=${entry%%|*} name="mono-${entry%%|*}" dir="$WORK/mono-${entry%%|*}"
    if ! wait_wager $name || ! type_wager $name 10 || ! wait_for $name "◄── PLAY" 100 ||
      { [ "$v" = coach ] && ! wait_for $name "◄ BEST" 100; } ||
      ! stable_capture $name "$dir/play.txt"; then
      fail "the table without colour ($v): the action prompt did not come up" "$(screen_of $name)"
      ok=0
    fi
    tm send-keys -t $name F1
  done
  ((ok)) || return
  case="NO_COLOR=1: the coloured table's every cell, in the terminal's own colours"
  if python3 -B "$HERE/mono.py" "$WORK/mono-colour/play.txt" "$WORK/mono-no-color/play.txt" \
    >"$WORK/mono-no-color/check.txt"; then
    pass "$case"
  else
    fail "$case" "$(cat "$WORK/mono-no-color/check.txt")"
  fi
  case="--mono draws the table NO_COLOR draws, attribute for attribute"
  if python3 -B "$HERE/cells.py" "$WORK/mono-no-color/play.txt" "$WORK/mono-mono/play.txt" \
    >"$WORK/mono-mono/cells.txt"; then
    pass "$case"
  else
    fail "$case" "$(cat "$WORK/mono-mono/cells.txt")"
  fi
  case="NO_COLOR=1 with --coach: the pane in the terminal's own colours, its best choice bold"
  if python3 -B "$HERE/mono.py" --pane "$WORK/mono-coach/play.txt" >"$WORK/mono-coach/check.txt"; then
    pass "$case"
  else
    fail "$case" "$(cat "$WORK/mono-coach/check.txt")"
  fi
  case="NO_COLOR set but empty leaves the table in colour"
  if python3 -B "$HERE/cells.py" "$WORK/mono-colour/play.txt" "$WORK/mono-empty/play.txt" \
    >"$WORK/mono-empty/cells.txt"; then
    pass "$case"
  else
    fail "$case" "$(cat "$WORK/mono-empty/cells.txt")"
  fi
}
