# The line-by-line game in a real terminal: --plain in a pane of 40 x 10, far below the table's
# 80 x 25, two rounds played from keys as a player types them. Its bytes are read as tmux got
# them from the pane's tty, so the game's stdout stays a terminal (the bell, the raw keys). The
# same seed and keys are then played at the table and from a pipe: all three must deal the same
# cards, play them the same way and keep the same balance. Sourced by run.sh, which runs the
# case in the background.

PLAYING_CASES+=(plain_at_40_by_10)

# Seed 3 deals a pair of fives against the dealer's three, doubled and won (£20 on a wager of
# 10), then 13 against a nine, hit to 17, stood on and lost (£5): the balance ends at £15, which
# neither round alone gives. The same keys in each of the three runs: 10 RETURN, D, 5 RETURN, H,
# RETURN, ESC.
PLAIN_SEED=3
PLAIN_PIPED_KEYS='10\rd5\rh\r\033'
# PROMPT|ITS COUNT|KEYS|WHAT ANSWERS THEM|ITS COUNT: once the transcript has COUNT lines that
# start with PROMPT, KEYS (words for tmux send-keys) until it has that many that start with
# the answer.
PLAIN_STEPS=(
  "Wager?|1|1 0 Enter|Dealer shows |1"
  "Stand, hit, double or split? |1|d|You double: stake £20.|1"
  "Wager?|2|5 Enter|Dealer shows |2"
  "Stand, hit or double? |1|h|Stand or hit? |1"
  "Stand or hit? |1|Enter|You stand on |1"
  "Wager?|3|Escape|EXIT-STATUS=|1"
)
# Lines the two rounds must have said, whole (extended regular expressions).
PLAIN_LINES=(
  "Dealer shows the [a-z]+ of [a-z]+\."
  "You have (soft )?[0-9]+: the [a-z]+ of [a-z]+ and the [a-z]+ of [a-z]+\."
  "You double: stake £20\."
  "Dealer has (soft )?[0-9]+: the hole card is the [a-z]+ of [a-z]+\."
  "Dealer draws the [a-z]+ of [a-z]+: [0-9]+\."
  "You win £20\."
  "Balance £20\."
  "You draw the [a-z]+ of [a-z]+: 17\."
  "You lose £5\."
  "Balance £15\."
  "Balance £15 saved in VELMOR\.DAT\."
)

# The hand log's fields that say what was dealt, played and won: the coach's figures and the
# time are left out (a figure not ready when the run ends is written "?").
PLAIN_PLAYED_FIELDS='s/ [a-z-]*(values|cost|round-value|time)=[^ ]*//g'

# transcript_of DIR: what the pane's tty carried, as lines: without the CR the tty adds before
# each LF, or the BEL of a tone, which may stand in front of a line.
transcript_of() { tr -d '\r\a' <"$1/tty.bytes"; }

# lines_of DIR TEXT: how many lines of the transcript start with TEXT.
lines_of() { transcript_of "$1" | awk -v t="$2" 'index($0, t) == 1 { n++ } END { print n + 0 }'; }

# wait_lines DIR TEXT COUNT [TENTHS]: until COUNT lines start with TEXT (30 s by default: the
# first prompt follows the intro's texts and the welcome pause).
wait_lines() {
  local dir=$1 text=$2 count=$3 tries=${4:-300}
  while ((tries-- > 0)); do
    (($(lines_of "$dir" "$text") >= count)) && return 0
    sleep 0.1
  done
  return 1
}

# plain_press NAME DIR ANSWER COUNT KEYS...: KEYS at a prompt whose line has come, until COUNT
# lines start with ANSWER. On a tty the prompt throws away what was typed before it, and its
# line comes just before that flush (a tick of 0.1 s, and one more for each key thrown away):
# the keys go 0.5 s after it, and again if nothing answered them (a press thrown away is lost;
# one taken late is thrown away by the next prompt). The wager's digits and RETURN go in one
# send, so that a flush cannot part them.
plain_press() {
  local name=$1 dir=$2 answer=$3 count=$4 attempt
  shift 4
  for ((attempt = 0; attempt < 3; attempt++)); do
    sleep 0.5
    tm send-keys -t "$name" "$@"
    wait_lines "$dir" "$answer" "$count" 100 && return 0
  done
  return 1
}

# table_action NAME KEY: KEY at the table's action prompt, once it stands beside the cards.
table_action() {
  local name=$1 key=$2 tries line before
  for ((tries = 0; tries < 150; tries++)); do
    line=$(row_of "$name" 13)
    if [[ $line == *"$PLAY_PROMPT"* ]]; then
      before=${line%%"$PLAY_PROMPT"*}
      answer "$name" "$key" play_prompt_gone "${#before}"
      return
    fi
    sleep 0.1
  done
  return 1
}

# The table game on the same seed and keys, in its own directory; its file is compared after.
plain_twin_at_table() {
  local name=plain-table case="the table on seed $PLAIN_SEED with the same keys"
  if ! wait_wager $name || ! type_wager $name 10 || ! table_action $name d ||
    ! wait_wager $name || ! type_wager $name 5 || ! table_action $name h ||
    ! table_action $name Enter || ! wait_wager $name; then
    fail "$case: the two rounds are played" "$(screen_of $name)"
    tm send-keys -t $name F1
    return 1
  fi
  local shown
  shown=$(panel_of $name 21)
  tm send-keys -t $name Escape
  check_ended "$case: ESC" $name 0 && check_farewell "$case: the farewell" $name || return 1
  if [ "$shown" = "$(balance_line 15)" ]; then
    pass "$case: the two rounds played, the balance line, ESC and the farewell"
  else
    fail "$case: the balance line after the rounds" "row 21 reads '$shown'"
  fi
}

plain_at_40_by_10() {
  local name=plain-40x10 dir="$WORK/plain-40x10" case="--plain at 40 x 10" entry problems=()
  local prompt prompts keys answer answers line pounds text
  start_pane "$dir" $name 40 10 "" "while [ ! -e piped ]; do sleep 0.1; done" "2>game.err" \
    --plain --seed $PLAIN_SEED --log hands.log
  # The game starts once the pane's bytes go to the file, so that none of its bytes is missed.
  tm pipe-pane -t $name -o "cat >>'$dir/tty.bytes'"
  : >"$dir/piped"
  start_pane "$WORK/plain-table" plain-table 80 25 "" : "2>game.err" --seed $PLAIN_SEED \
    --log hands.log
  mkdir -p "$WORK/plain-pipe"
  (cd "$WORK/plain-pipe" && printf '%b' "$PLAIN_PIPED_KEYS" |
    timeout 120 "$BIN" --plain --seed $PLAIN_SEED --log hands.log >out 2>err) &
  local piped=$!
  plain_twin_at_table &
  local table=$!

  for entry in "${PLAIN_STEPS[@]}"; do
    IFS='|' read -r prompt prompts keys answer answers <<<"$entry"
    # shellcheck disable=SC2086 # the keys are words of their own
    if ! wait_lines "$dir" "$prompt" "$prompts" || ! plain_press $name "$dir" "$answer" \
      "$answers" $keys; then
      fail "$case: '$keys' at the prompt \"$prompt\" is answered by \"$answer\"" \
        "the transcript:" "$(transcript_of "$dir" | tail -25 | sed 's/\x1b/^[/g')"
      tm send-keys -t $name F1
      wait $table $piped
      return
    fi
  done
  wait_lines "$dir" "EXIT-STATUS=" 1 ||
    problems+=("the pane's report did not come after the game")

  # The tty's modes are noted before the game and compared after it by the pane's script.
  transcript_of "$dir" | grep -qxF MODES-RESTORED || problems+=("the tty modes were not restored")
  transcript_of "$dir" | grep -qxF EXIT-STATUS=0 ||
    problems+=("$(transcript_of "$dir" | grep EXIT-STATUS=), wanted 0")
  [ "$(pane_flag $name pane_width)x$(pane_flag $name pane_height)" = 40x10 ] ||
    problems+=("the pane is $(pane_flag $name pane_width) x $(pane_flag $name pane_height)")
  [ "$(pane_flag $name alternate_on)" = 0 ] || problems+=("the alternate screen is on")
  [ "$(pane_flag $name cursor_flag)" = 1 ] || problems+=("the cursor is hidden")
  # The game's own bytes: those before the pane's report.
  LC_ALL=C sed '/^MODES-/,$d' "$dir/tty.bytes" >"$dir/game.bytes"
  LC_ALL=C grep -q $'\e' "$dir/game.bytes" && problems+=("an escape byte reached the terminal")
  text=$(python3 -B -c '
import sys
data = open(sys.argv[1], "rb").read()
try:
    text = data.decode("utf-8")
except UnicodeDecodeError as e:
    sys.exit(f"byte {e.start} is not UTF-8: {data[max(0, e.start - 20):e.start + 20]!r}")
# A tone rings the bell; BACKSPACE typed in the wager is rubbed out as "\b \b".
for at, c in enumerate(text):
    if not (c.isprintable() or c in "\n\r\a\b"):
        sys.exit(f"U+{ord(c):04X} at character {at}: {text[max(0, at - 20):at + 20]!r}")
' "$dir/game.bytes" 2>&1) || problems+=("not text alone: $text")
  cat "$dir/game.bytes" "$dir/game.err" | grep -qE '80 x 25|needs a terminal' &&
    problems+=("a size notice: $(grep -hE '80 x 25|needs a terminal' "$dir/game.bytes" "$dir/game.err")")
  for line in "${PLAIN_LINES[@]}"; do
    transcript_of "$dir" | grep -qxE -- "$line" || problems+=("no line '$line'")
  done
  if ((${#problems[@]})); then
    fail "$case: text alone, the rounds' lines, the terminal given back" "${problems[@]}" \
      "the transcript:" "$(transcript_of "$dir" | sed 's/\x1b/^[/g')"
  else
    pass "$case: text alone, no size notice, the rounds' lines, the terminal given back"
  fi

  # The last balance said is the one saved; the table and a pipe play the same rounds and keep
  # the same balance.
  line=$(transcript_of "$dir" | grep -E '^Balance (minus )?£[0-9,]+\.$' | tail -1)
  pounds=${line//[^0-9]/}
  [[ $line == *minus* ]] && pounds=-$pounds
  if ((pounds < 0)); then line="Balance# = $pounds "; else line="Balance# =  $pounds "; fi
  saved_file "$line"
  check_bytes "$case: the file holds the last balance said, '$line'" "$dir/VELMOR.DAT" "$SAVED" &&
    pass "$case: the file holds the last balance said, '$line'"
  wait $table $piped
  local twin played twin_played
  for twin in plain-table plain-pipe; do
    case="$twin on seed $PLAIN_SEED with the same keys: the rounds and the balance file of --plain"
    played=$(sed -E "$PLAIN_PLAYED_FIELDS" "$dir/hands.log")
    twin_played=$(sed -E "$PLAIN_PLAYED_FIELDS" "$WORK/$twin/hands.log" 2>&1)
    problems=()
    [ "$(wc -l <<<"$played")" = 2 ] || problems+=("--plain logged: $played")
    [ "$played" = "$twin_played" ] || problems+=("the rounds differ:" "--plain: $played" \
      "$twin: $twin_played")
    cmp -s "$dir/VELMOR.DAT" "$WORK/$twin/VELMOR.DAT" ||
      problems+=("--plain saved $(sed -n 2p "$dir/VELMOR.DAT" | cat -v)" \
        "$twin saved $(sed -n 2p "$WORK/$twin/VELMOR.DAT" 2>&1 | cat -v)")
    if ((${#problems[@]})); then
      fail "$case" "${problems[@]}"
    else
      pass "$case"
    fi
  done
}

PLAYING_CASES+=(plain_suspended)

# Ctrl-Z at the wager prompt of --plain, in an interactive shell: the game stops with the tty's
# own modes given back to the shell, and once fg brings it back it says where it stands, the
# amount typed before the stop included, and plays on from there.
plain_suspended() {
  local name=plain-suspend dir="$WORK/plain-suspend" case="--plain, Ctrl-Z at the wager prompt"
  local tries modes="" problems=()
  mkdir -p "$dir"
  tm new-session -d -s $name -x 40 -y 10 -c "$dir" "env PS1='shell$ ' bash --norc --noprofile -i"
  if ! wait_for $name 'shell$'; then
    fail "$case: an interactive shell" "$(screen_of $name)"
    return
  fi
  tm pipe-pane -t $name -o "cat >>'$dir/tty.bytes'"
  tm send-keys -t $name "'$BIN' --plain --seed $PLAIN_SEED 2>game.err" Enter
  # The "1" is echoed at the end of the screen once the prompt (past its flush) has taken it.
  if ! wait_lines "$dir" "Wager?" 1 || ! plain_first_digit $name; then
    fail "$case: a digit typed at the prompt is echoed" "$(transcript_of "$dir" | tail -5)"
    tm send-keys -t $name F1
    return
  fi
  tm send-keys -t $name C-z
  if ! wait_for $name "Stopped" 50 || ! wait_prompt $name; then
    fail "$case: the shell comes back" "$(screen_of $name)"
    tm send-keys -t $name fg Enter F1
    return
  fi
  # The command spells its label so that only its answer reads "TTY-MODES:".
  tm send-keys -t $name "m=MODES; stty -a | tr ' ;' '\n\n' | grep -xE -- '-?(icanon|echo)'" \
    " | paste -sd' ' | sed \"s/^/TTY-\$m: /\"" Enter
  for ((tries = 0; tries < 30; tries++)); do
    modes=$(transcript_of "$dir" | grep -o 'TTY-MODES:.*' | tail -1)
    [ -n "$modes" ] && break
    sleep 0.1
  done
  [ "$modes" = "TTY-MODES: icanon echo" ] || problems+=("the tty modes at the shell: '$modes'")
  tm send-keys -t $name "fg; echo EXIT-STATUS=\$?" Enter
  wait_lines "$dir" "Typed so far: 1." 1 50 ||
    problems+=("after fg the situation was not said, with the amount typed")
  # The amount goes on from the "1": "0" makes it 10, echoed again whole after the lines between.
  tm send-keys -t $name 0
  wait_last_line $name 10 50 || problems+=("the amount typed after fg is not '10' at the end")
  tm send-keys -t $name Enter
  wait_lines "$dir" "Stand" 1 || problems+=("no action prompt after the wager")
  plain_press $name "$dir" "EXIT-STATUS=" 1 Escape || problems+=("the game did not end on ESC")
  transcript_of "$dir" | grep -qxF EXIT-STATUS=0 ||
    problems+=("$(transcript_of "$dir" | grep EXIT-STATUS=), wanted 0")
  saved_file "Balance# =  0 "
  cmp -s "$dir/VELMOR.DAT" <(printf '%s' "$SAVED") ||
    problems+=("VELMOR.DAT: $(cat -v "$dir/VELMOR.DAT" 2>&1)")
  if ((${#problems[@]})); then
    fail "$case" "${problems[@]}" "the transcript:" "$(transcript_of "$dir" | tail -25)"
  else
    pass "$case: stopped with the tty's modes back, the situation and the amount said after fg"
  fi
}


# plain_first_digit NAME: "1" at the wager prompt until it is echoed: the prompt's line comes
# just before its flush, which throws away a key typed too soon.
plain_first_digit() {
  local attempt
  for ((attempt = 0; attempt < 3; attempt++)); do
    sleep 0.5
    tm send-keys -t "$1" 1
    wait_last_line "$1" 1 50 && return 0
  done
  return 1
}
