# How the table is drawn for each kind of terminal.
# Sourced by run.sh; the cases run in the background, each in panes of its own.

PLAYING_CASES+=(first_frame_every_term)

# 8-colour terminals show the bright colours in bold, vt220 has no colour at all.
RENDER_TERMS=(
  xterm xterm-256color screen screen-256color tmux-256color linux rxvt-unicode-256color mlterm
  vt220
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
# terminal, and curses added that bold to every cell until the first resize.)
first_frame_every_term() {
  local term name dir case i=0
  for term in "${RENDER_TERMS[@]}"; do
    start_in "$WORK/render-$i" "render-$i" 80 25 TERM="$term"
    i=$((i + 1))
  done
  i=0
  for term in "${RENDER_TERMS[@]}"; do
    name="render-$i" dir="$WORK/render-$i"
    i=$((i + 1))
    case="TERM=$term: the first frame is the frame after a resize, cell by cell"
    if ! wait_wager $name || ! stable_capture $name "$dir/first.txt"; then
      fail "$case" "the wager prompt did not come up" "$(screen_of $name)"
      tm send-keys -t $name F1
      continue
    fi
    tm resize-window -t $name -x 79 -y 25
    wait_for $name "Make the window one column wider." 50
    tm resize-window -t $name -x 80 -y 25
    if ! wait_wager $name 50 || ! stable_capture $name "$dir/after.txt"; then
      fail "$case" "the table did not come back after the resize" "$(screen_of $name)"
    elif python3 -B "$HERE/cells.py" "$dir/first.txt" "$dir/after.txt" >"$dir/cells.txt"; then
      pass "$case"
    else
      fail "$case" "$(cat "$dir/cells.txt")"
    fi
    tm send-keys -t $name F1
  done
}
