# The descriptors and signals the game is started with: standard descriptors closed by the
# caller, every signal whose default action ends the process, a hand log that fails. Sourced by run.sh after
# faults.sh, whose helpers it uses; each case runs in the background in its own panes and
# directories.

PLAYING_CASES+=(closed_descriptors fatal_signals failing_log)

# start_redirected DIR NAME REDIRECTIONS [ARGS...]: as start_in at 80 x 25, but the game runs
# with REDIRECTIONS (e.g. "2>&-") in place of its stderr file, and with ARGS. SETUP, when set,
# is a shell command run just before the game, in its shell alone (e.g. "ulimit -f 0").
start_redirected() {
  local dir=$1 name=$2 redirect=$3
  shift 3
  start_pane "$dir" "$name" 80 25 "" "${SETUP:-:}" "$redirect" "$@"
}

# ---- Standard descriptors closed by the caller -----------------------------------------

# With stderr closed the game still plays: its descriptor 2 is /dev/null, so that nothing it
# opens (the signals' wake-up pipe, the hand log) takes the number stderr is written through.
# A save that then fails (VELMOR.DAT made a directory during the run) ends with status 1 and
# the terminal given back, and its message, with no stderr to carry it, on the terminal.
stderr_closed() {
  local name=fx-no-stderr dir="$WORK/fx-no-stderr" case="started with stderr closed (2>&-)"
  local pid fd target problems=()
  prepare "$dir"
  start_redirected "$dir" $name "2>&-"
  if ! wait_wager $name || [ ! -s "$dir/game.pid" ]; then
    fail "$case: the wager prompt comes up" "$(screen_of $name)"
    tm send-keys -t $name F1
    return
  fi
  pid=$(<"$dir/game.pid")
  for fd in 0 1 2; do
    target=$(readlink "/proc/$pid/fd/$fd")
    case $fd in
      2) [ "$target" = /dev/null ] || problems+=("fd 2 is '$target', not /dev/null") ;;
      *) [[ $target == /dev/pts/* ]] || problems+=("fd $fd is '$target', not the pane's tty") ;;
    esac
  done
  if ((${#problems[@]})); then
    fail "$case: fds 0 and 1 the tty, fd 2 /dev/null" "${problems[@]}" \
      "$(ls -l "/proc/$pid/fd" 2>&1)"
  else
    pass "$case: fds 0 and 1 the tty, fd 2 /dev/null, the wake-up pipe on fd $(
      ls -l "/proc/$pid/fd" | grep -m1 -o '[0-9]* -> pipe:' | cut -d' ' -f1)"
  fi
  rm -f "$dir/VELMOR.DAT"
  mkdir "$dir/VELMOR.DAT"
  tm send-keys -t $name Escape
  check_ended "$case, then a save that fails" $name 1 || return
  # With no stderr to say it on, the message goes to the terminal once it is given back.
  local said="dealerduel: cannot save VELMOR.DAT: Is a directory"
  if screen_of $name | grep -qF "$said"; then
    pass "$case, then a save that fails: status 1, the terminal given back, '$said' on it"
  else
    fail "$case, then a save that fails: the message reaches the terminal" "$(screen_of $name)"
  fi
}

# CASE|REDIRECTIONS|MESSAGE: starts that must be refused cleanly, stderr still there to say why.
REFUSED_CLOSED=(
  "stdin closed (<&-)|<&-|dealerduel: standard input is not a terminal"
  "stdout closed (>&-)|>&-|dealerduel: standard output is not a terminal"
)
refused_closed() {
  local entry index=0 case redirect want dir name status message
  for entry in "${REFUSED_CLOSED[@]}"; do
    index=$((index + 1))
    IFS='|' read -r case redirect want <<<"$entry"
    dir="$WORK/fx-closed$index"
    name=fx-closed$index
    prepare "$dir"
    touch -d '2001-02-03 04:05:06' "$dir/VELMOR.DAT"
    start_redirected "$dir" $name "$redirect 2>err.txt"
    if ! wait_for $name "EXIT-STATUS=" 50; then
      fail "started with $case: refused at once" "$(screen_of $name)"
      continue
    fi
    status=$(<"$WORK/$name.status")
    message=$(cat "$dir/err.txt")
    local problems=()
    [ "$status" = 2 ] || problems+=("status $status")
    [ "$message" = "$want" ] || problems+=("stderr: '$message'")
    [ "$(stat -c %Y "$dir/VELMOR.DAT")" = "$(date -d '2001-02-03 04:05:06' +%s)" ] ||
      problems+=("VELMOR.DAT was written to")
    check_bytes "started with $case: VELMOR.DAT as it was" "$dir/VELMOR.DAT" "$OLD_FILE" ||
      continue
    if ((${#problems[@]})); then
      fail "started with $case: refused, nothing touched" "${problems[@]}"
    else
      pass "started with $case: '$message', status 2, VELMOR.DAT untouched"
    fi
  done
}

closed_descriptors() {
  stderr_closed
  refused_closed
}

# ---- Every signal whose default action ends the process --------------------------------
# The exit matrix of faults.sh ends runs by each such signal in turn; here the whole set is
# read from the running game at once, the real-time ones included, and the one signal the
# game ignores, SIGXFSZ, is sent and then met as a write past the file size limit.

# The signals whose default action ends the process (all but SIGKILL, which cannot be caught):
# the game catches each, to give the terminal back, or ignores it.
ENDING_SIGNALS=(HUP INT QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 PIPE ALRM TERM STKFLT XCPU XFSZ
  VTALRM PROF IO PWR SYS)
for ((rt = $(kill -l RTMIN); rt <= $(kill -l RTMAX); rt++)); do ENDING_SIGNALS+=("$rt"); done

# mask_has HEX NUMBER: bit NUMBER - 1 of the /proc status mask HEX is set.
mask_has() { (((16#$1 >> ($2 - 1)) & 1)); }

every_ending_signal_caught() {
  local name=fx-sigmask dir="$WORK/fx-sigmask" case="every signal that would end the game"
  local pid caught ignored sig number missing=() ignored_ok=0
  prepare "$dir"
  start_in "$dir" $name 80 25
  if ! wait_wager $name || [ ! -s "$dir/game.pid" ]; then
    fail "$case: the wager prompt comes up" "$(screen_of $name)"
    tm send-keys -t $name F1
    return
  fi
  pid=$(<"$dir/game.pid")
  caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status")
  ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$pid/status")
  for sig in "${ENDING_SIGNALS[@]}"; do
    # kill -l turns a name into its number and a number into its name.
    if [[ $sig == [0-9]* ]]; then number=$sig; else number=$(kill -l "$sig"); fi
    mask_has "$caught" "$number" || mask_has "$ignored" "$number" ||
      missing+=("SIG$(kill -l "$number")")
  done
  # A write's signals are ignored, so that the write fails with EFBIG or EPIPE instead.
  mask_has "$ignored" "$(kill -l XFSZ)" && mask_has "$ignored" "$(kill -l PIPE)" && ignored_ok=1
  if ((${#missing[@]})); then
    fail "$case: caught or ignored" "left to their default action: ${missing[*]}" \
      "SigCgt $caught, SigIgn $ignored"
  elif ((!ignored_ok)); then
    fail "$case: SIGXFSZ and SIGPIPE ignored" "SigCgt $caught, SigIgn $ignored"
  else
    pass "$case: all ${#ENDING_SIGNALS[@]} caught or ignored (SigCgt $caught, SigIgn $ignored)"
  fi
  # A SIGXFSZ from outside changes nothing: F1 then saves as ever.
  kill -XFSZ "$pid"
  tm send-keys -t $name F1
  check_ended "SIGXFSZ at the wager prompt, then F1" $name 0 &&
    check_saved "SIGXFSZ at the wager prompt, then F1" "$dir" 250 &&
    pass "SIGXFSZ at the wager prompt is ignored: F1 then ends with status 0, the balance saved"
}

# ulimit -f 0: the markers cannot be appended to VELMOR.DAT. The write fails with EFBIG and is
# said as any failure to write the file: the terminal given back, the message on stderr (the
# pane: a file there would be past the limit too), the file as it was.
past_file_size_limit() {
  local name=fx-fsize dir="$WORK/fx-fsize" case="started under ulimit -f 0" message
  prepare "$dir"
  SETUP="ulimit -f 0" start_redirected "$dir" $name ""
  check_ended "$case" $name 1 || return
  message=$(screen_of $name | grep -m1 '^dealerduel: ')
  if [[ $message != "dealerduel: "*"VELMOR.DAT"*": File too large" ]]; then
    fail "$case: the write to VELMOR.DAT said to fail" "$(screen_of $name)"
    return
  fi
  check_bytes "$case: VELMOR.DAT as it was" "$dir/VELMOR.DAT" "$OLD_FILE" || return
  pass "$case: '$message', status 1, the terminal given back, VELMOR.DAT as it was"
}

fatal_signals() {
  every_ending_signal_caught
  past_file_size_limit
}

# ---- A hand log that fails during the run ------------------------------------------------
# The log stops, the game plays on, ESC saves the balance as ever, and one notice follows the
# farewell on stderr (the pane here, so that its place is seen).

# joined_screen NAME: the pane with its wrapped lines joined, for lines longer than 80.
joined_screen() { tm capture-pane -p -J -t "$1"; }

# one_round NAME: from a waiting wager prompt, a round of £10 standing, to the next prompt. In
# a subshell: a game that died meanwhile leaves a short capture, which play_round's indexing
# would otherwise end this whole case on, unreported.
one_round() { (PROBLEMS=() && play_round "$1" 10 stand && wait_wager "$1"); }

# log_stopped CASE NAME DIR NOTICE: after ESC at the wager prompt, status 0, the farewell, the
# balance POUNDS saved, and NOTICE alone on the line after the farewell's rule.
log_stopped() {
  local case=$1 name=$2 dir=$3 notice=$4 screen rule at
  tm send-keys -t "$name" Escape
  check_ended "$case, then ESC" "$name" 0 || return 1
  check_farewell "$case, then ESC" "$name" || return 1
  check_saved "$case, then ESC" "$dir" "$POUNDS" || return 1
  screen=$(joined_screen "$name")
  rule=$(grep -nxF -- "$(repeat ─ 80)" <<<"$screen" | head -1 | cut -d: -f1)
  at=$(grep -nxF -- "$notice" <<<"$screen" | cut -d: -f1)
  if [ -z "$rule" ] || [ "$at" != $((rule + 1)) ]; then
    fail "$case: one notice after the farewell" "wanted on the line after the rule: $notice" \
      "$screen"
    return 1
  fi
  pass "$case: the game plays on; ESC: status 0, the balance saved ('$(balance_text "$POUNDS")'), then '$notice'"
}

log_to_full_device() {
  local name=fx-log-full dir="$WORK/fx-log-full" case="--log /dev/full"
  prepare "$dir"
  start_redirected "$dir" $name "" --log /dev/full
  if ! wait_wager $name || ! one_round $name; then
    fail "$case: a round is played" "$(screen_of $name)"
    tm send-keys -t $name F1
    return
  fi
  POUNDS=$(pounds_of "$(panel_of $name 21)")
  log_stopped "$case" $name "$dir" "dealerduel: the hand log /dev/full stopped at round 1: No space left on device; that round and the ones after it are not logged"
}

# A FIFO read by cat for the first round; cat is then killed, and the second round's line
# meets no reader (EPIPE, and SIGPIPE, which the game ignores).
log_to_fifo_reader_gone() {
  local name=fx-log-fifo dir="$WORK/fx-log-fifo" case="--log to a FIFO whose reader goes away"
  local reader lines tries
  prepare "$dir"
  mkfifo "$dir/hands.fifo"
  cat "$dir/hands.fifo" >"$dir/read.txt" &
  reader=$!
  start_redirected "$dir" $name "" --log hands.fifo
  if ! wait_wager $name || ! one_round $name; then
    fail "$case: a first round is played" "$(screen_of $name)"
    kill "$reader"
    tm send-keys -t $name F1
    return
  fi
  for ((tries = 0; tries < 50; tries++)); do
    lines=$(wc -l <"$dir/read.txt")
    ((lines == 1)) && break
    sleep 0.1
  done
  if ((lines != 1)); then
    fail "$case: the first round reaches the reader" "read: $(cat "$dir/read.txt")"
    kill "$reader"
    tm send-keys -t $name F1
    return
  fi
  kill "$reader"
  wait "$reader" 2>/dev/null
  if ! one_round $name; then
    fail "$case: a second round is played after the reader went away" "$(screen_of $name)"
    tm send-keys -t $name F1
    return
  fi
  POUNDS=$(pounds_of "$(panel_of $name 21)")
  rm -f "$dir/hands.fifo" "$dir/read.txt"
  log_stopped "$case" $name "$dir" "dealerduel: the hand log hands.fifo stopped at round 2: Broken pipe; that round and the ones after it are not logged"
}

failing_log() {
  log_to_full_device
  log_to_fifo_reader_gone
}
