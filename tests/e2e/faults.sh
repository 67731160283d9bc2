# Faults from outside the game: every way a run can end (keys, signals, a crash, SIGKILL) at
# the wager prompt and in the middle of a round; a suspend, resizes and the terminal closing
# mid-round; start-ups that cannot have a terminal; a long paste and a flood of junk bytes.
# Each case reports what it measured (statuses, times, memory) in its PASS line. Sourced by
# run.sh after rounds.sh, whose helpers it uses; each case runs in the background in its own
# panes and directories.

PLAYING_CASES+=(exit_matrix suspend_mid_round resizes_mid_round hang_up_mid_round
  refusals_untouched paste_into_wager modified_keys_in_the_wager flood_then_f1 flood_then_esc)

# The balance file every case starts from: clean, but with a line 2 that a save writes
# differently ("Balance# =  250 "), so that a save and no save are told apart by the bytes.
OLD_FILE="$FIRST_LINE${CRLF}Balance# = 250${CRLF}${CRLF}"
WAGER=10 # even, so that every result of a round is whole pounds

# ---- Helpers ----------------------------------------------------------------------------

# prepare DIR: a directory holding OLD_FILE as VELMOR.DAT.
prepare() {
  mkdir -p "$1"
  printf '%s' "$OLD_FILE" >"$1/VELMOR.DAT"
}

# stamp: milliseconds since the epoch, in STAMP; since MS: the milliseconds from MS to now.
stamp() {
  local micro=${EPOCHREALTIME/[.,]/}
  STAMP=$((micro / 1000))
}
since() {
  local micro=${EPOCHREALTIME/[.,]/}
  printf '%s' $((micro / 1000 - $1))
}

# alive PID: the process is there and no zombie; its CPU time so far (user and system, in
# clock ticks) in CPU_TICKS.
alive() {
  local stat fields
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  read -r -a fields <<<"${stat##*) }"
  CPU_TICKS=$((fields[11] + fields[12]))
  [ "${fields[0]}" != Z ]
}

# wait_gone PID TENTHS: until the process has ended, polled every 10 ms for at most TENTHS
# tenths of a second. GONE_MS: the milliseconds since STAMP; CPU_TICKS: its CPU time when
# last seen.
wait_gone() {
  local pid=$1 polls=$(($2 * 10)) micro
  while ((polls-- > 0)); do
    if ! alive "$pid"; then
      micro=${EPOCHREALTIME/[.,]/}
      GONE_MS=$((micro / 1000 - STAMP))
      return 0
    fi
    sleep 0.01
  done
  return 1
}

# rss_of PID: the resident memory of the process in KiB.
rss_of() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

# balance_text POUNDS: line 2 of the file as a save writes it for a whole balance.
balance_text() {
  if (($1 < 0)); then printf 'Balance# = -%s ' $((-$1)); else printf 'Balance# =  %s ' "$1"; fi
}

# wait_prompt NAME: until the last line with anything on it is the shell's bare prompt.
wait_prompt() { wait_last_line "$1" 'shell$'; }

# wager_waiting NAME: the wager entry waits for its first key (see wait_wager), at this moment.
wager_waiting() {
  [ "$(cursor_of "$1")" = "1 61 21" ] && [ "$(panel_of "$1" 22)" = " WAGER £$(repeat ' ' 18)" ]
}

# reach_play NAME: from the start of a run, rounds of £WAGER until one stops at the action
# prompt (a natural on either side ends a round before it); insurance is declined. POUNDS:
# the balance shown at the wager prompt of that round, which is the balance while it is
# played; PLAY_AT: the column (from 0) of the prompt on row 13.
reach_play() {
  local name=$1 round tries before
  for ((round = 0; round < 5; round++)); do
    wait_wager "$name" || return 1
    POUNDS=$(pounds_of "$(panel_of "$name" 21)")
    type_wager "$name" "$WAGER" || return 1
    for ((tries = 0; tries < 150; tries++)); do
      snap "$name"
      if [[ ${ROWS[12]} == *"$PLAY_PROMPT"* ]]; then
        before=${ROWS[12]%%"$PLAY_PROMPT"*}
        PLAY_AT=${#before}
        return 0
      fi
      if [[ ${ROWS[8]:11:9} == INSURANCE && ${ROWS[8]} == *'?????'* ]]; then
        answer "$name" n insurance_gone || return 1
        continue
      fi
      wager_waiting "$name" && break
      sleep 0.1
    done
  done
  return 1
}

# reach MOMENT NAME: the run in pane NAME brought to the wager prompt ("wager"), the action
# prompt ("play"), or the 2-second pause after a hit, before the new card is judged ("pause").
reach() {
  case $1 in
    wager)
      wait_wager "$2" || return 1
      POUNDS=$(pounds_of "$(panel_of "$2" 21)")
      ;;
    play) reach_play "$2" ;;
    pause) reach_play "$2" && answer "$2" h play_prompt_gone "$PLAY_AT" ;;
  esac
}

# only_files DIR PATTERN...: the directory holds no file but those the patterns match (and a
# core dump, which is the system's); else OTHERS lists what else is there.
only_files() {
  local dir=$1 entry pattern known
  shift
  OTHERS=""
  while IFS= read -r entry; do
    known=0
    for pattern in "$@" "core*"; do
      # shellcheck disable=SC2053 # a pattern
      [[ $entry == $pattern ]] && known=1
    done
    ((known)) || OTHERS+=" $entry"
  done < <(ls -A "$dir")
  [ -z "$OTHERS" ]
}

# check_marked CASE DIR: VELMOR.DAT is OLD_FILE with this run's two marker lines after it, and
# no temporary file of a save is left beside it.
check_marked() {
  check_bytes "$1: the file is untouched but for its markers" "$2/VELMOR.DAT" \
    "$OLD_FILE$MARKER_LINES" || return 1
  only_files "$2" VELMOR.DAT game.pid game.err "pane-*.sh" && return 0
  fail "$1: no other file is left" "found:$OTHERS"
  return 1
}

# check_saved CASE DIR POUNDS: VELMOR.DAT is the three lines of a save of POUNDS, alone.
check_saved() {
  saved_file "$(balance_text "$3")"
  check_bytes "$1: the file holds the balance of that moment" "$2/VELMOR.DAT" "$SAVED" || return 1
  only_files "$2" VELMOR.DAT game.pid game.err "pane-*.sh" && return 0
  fail "$1: no other file is left" "found:$OTHERS"
  return 1
}

# ---- Every way out, at the wager prompt and in the middle of a round ----------------------

# WAY|STATUS|FILE: the exit status each way ends with and what it leaves: "saved" (the three
# clean lines with the balance of that moment) or "marked" (the old lines and the markers).
EXIT_WAYS=(
  "ESC|0|saved" "F1|0|saved" "Ctrl-C|0|saved"
  "SIGTERM|143|marked" "SIGHUP|129|marked" "SIGQUIT|131|marked"
  "SIGSEGV|139|marked" "SIGABRT|134|marked" "SIGKILL|137|marked"
  # The signals nothing in the game sends or expects, whose default action ends the process.
  "SIGUSR1|138|marked" "SIGUSR2|140|marked" "SIGALRM|142|marked" "SIGVTALRM|154|marked"
  "SIGPROF|155|marked" "SIGXCPU|152|marked" "SIGSYS|159|marked" "SIGTRAP|133|marked"
  "SIGSTKFLT|144|marked" "SIGPWR|158|marked" "SIGIO|157|marked"
  "SIGRTMIN|162|marked" "SIGRTMIN+1|163|marked" "SIGRTMAX-1|191|marked" "SIGRTMAX|192|marked"
)
declare -A MOMENT_TEXT=([wager]="at the wager prompt" [play]="at the PLAY prompt"
  [pause]="in the pause after a hit")
# WAY MOMENT... ESC acts only at a prompt (in a pause it is flushed away like any key). ESC
# and SIGKILL at the wager prompt are cases of balance.sh.
EXIT_CASES=(
  "ESC play"
  "F1 wager" "F1 play" "F1 pause"
  "Ctrl-C wager" "Ctrl-C play" "Ctrl-C pause"
  "SIGTERM wager" "SIGTERM play" "SIGTERM pause"
  "SIGHUP wager" "SIGHUP play" "SIGHUP pause"
  "SIGQUIT wager" "SIGQUIT play" "SIGQUIT pause"
  "SIGSEGV wager" "SIGSEGV play" "SIGSEGV pause"
  "SIGABRT wager" "SIGABRT play" "SIGABRT pause"
  "SIGKILL play" "SIGKILL pause"
  "SIGUSR1 wager" "SIGUSR1 play" "SIGUSR2 wager" "SIGALRM wager" "SIGVTALRM wager"
  "SIGPROF wager" "SIGXCPU wager" "SIGSYS wager" "SIGTRAP wager" "SIGSTKFLT wager"
  "SIGPWR wager" "SIGIO wager" "SIGRTMIN wager" "SIGRTMIN+1 wager" "SIGRTMAX-1 wager"
  "SIGRTMAX wager" "SIGRTMAX pause"
)

# exit_case INDEX WAY MOMENT
exit_case() {
  local index=$1 way=$2 moment=$3 entry want file
  for entry in "${EXIT_WAYS[@]}"; do
    [ "${entry%%|*}" = "$way" ] || continue
    want=${entry#*|}
    file=${want#*|}
    want=${want%|*}
  done
  local name="fx-exit$index" dir="$WORK/fx-exit$index" case="$way ${MOMENT_TEXT[$moment]}"
  local pid attempt status
  prepare "$dir"
  start_in "$dir" "$name" 80 25
  if ! reach "$moment" "$name" || [ ! -s "$dir/game.pid" ]; then
    fail "$case: the run gets there" "$(screen_of "$name")"
    tm send-keys -t "$name" F1
    return
  fi
  pid=$(<"$dir/game.pid")
  case $way in
    ESC)
      # The read of an answer begins with a flush: a press that falls in it is thrown away,
      # so a press that does nothing for a while is made again.
      sleep 0.3
      for ((attempt = 0; attempt < 5; attempt++)); do
        stamp
        tm send-keys -t "$name" Escape
        wait_gone "$pid" 10 && break
      done
      ;;
    F1 | Ctrl-C)
      stamp
      if [ "$way" = F1 ]; then tm send-keys -t "$name" F1; else tm send-keys -t "$name" C-c; fi
      ;;
    *)
      stamp
      kill -"${way#SIG}" "$pid"
      ;;
  esac
  # ESC's presses have waited for the end already.
  if [ "$way" = ESC ] && ! alive "$pid"; then
    :
  elif ! wait_gone "$pid" 50; then
    fail "$case: the game ends" "pid $pid still runs 5 s later" "$(screen_of "$name")"
    kill -KILL "$pid"
    return
  fi
  if [ "$way" = SIGKILL ]; then
    # The kill leaves the tty modes and the screen as they were, the shell's report written
    # over the table: only the status and the file say anything.
    for ((attempt = 0; attempt < 50; attempt++)); do
      [ -s "$WORK/$name.status" ] && break
      sleep 0.1
    done
    status=$(cat "$WORK/$name.status" 2>/dev/null)
    if [ "$status" != "$want" ]; then
      fail "$case: status $want" "the shell saw: ${status:-nothing}"
      return
    fi
  else
    check_ended "$case" "$name" "$want" || return
    if [ "$file" = saved ]; then check_farewell "$case" "$name" || return; fi
  fi
  if [ "$file" = saved ]; then
    check_saved "$case" "$dir" "$POUNDS" || return
    file="saved with the balance of that moment, '$(balance_text "$POUNDS")'"
  else
    check_marked "$case" "$dir" || return
    file="untouched but for the markers"
  fi
  [ "$way" = SIGKILL ] || file="the terminal given back, $file"
  pass "$case: status $want, gone ${GONE_MS} ms after the $way, $file"
}

# Every case in its own pane at once; the reports in the order of the table.
exit_matrix() {
  local index=0 entry jobs=()
  for entry in "${EXIT_CASES[@]}"; do
    index=$((index + 1))
    # shellcheck disable=SC2086 # WAY and MOMENT are two words
    exit_case "$index" $entry >"$WORK/logs/fx-exit$index.log" 2>&1 &
    jobs+=($!)
  done
  wait "${jobs[@]}"
  for ((index = 1; index <= ${#EXIT_CASES[@]}; index++)); do cat "$WORK/logs/fx-exit$index.log"; done
}

# ---- Ctrl-Z and fg from an interactive shell, in the middle of a round --------------------

suspend_mid_round() {
  local name=fx-suspend dir="$WORK/fx-suspend" case="Ctrl-Z at the PLAY prompt" before=() r
  prepare "$dir"
  tm new-session -d -s $name -x 80 -y 25 -c "$dir" \
    "env PS1='shell$ ' bash --norc --noprofile -i"
  if ! wait_for $name 'shell$'; then
    fail "$case: an interactive shell" "$(screen_of $name)"
    return
  fi
  tm send-keys -t $name "'$BIN'" Enter
  if ! reach_play $name; then
    fail "$case: the run gets there" "$(screen_of $name)"
    tm send-keys -t $name F1
    return
  fi
  snap $name
  before=("${ROWS[@]}")
  tm send-keys -t $name C-z
  if ! wait_for $name "Stopped" 50 || ! wait_prompt $name; then
    fail "$case: the shell comes back" "$(screen_of $name)"
    return
  fi
  local problems=()
  [ "$(pane_flag $name alternate_on)" = 0 ] || problems+=("still on the alternate screen")
  [ "$(pane_flag $name cursor_flag)" = 1 ] || problems+=("the cursor is still hidden")
  # The shell's line editing needs the tty's own line discipline back. The command line
  # spells its label so that only its answer reads "TTY-MODES:".
  tm send-keys -t $name "m=MODES; stty -a | tr ' ;' '\n\n' | grep -xE -- '-?(icanon|echo)'" \
    " | paste -sd' ' | sed \"s/^/TTY-\$m: /\"" Enter
  local modes="" tries
  for ((tries = 0; tries < 30; tries++)); do
    modes=$(screen_of $name | grep '^TTY-MODES:')
    [ -n "$modes" ] && break
    sleep 0.1
  done
  [ "$modes" = "TTY-MODES: icanon echo" ] || problems+=("the tty modes at the shell: '$modes'")
  if ((${#problems[@]})); then
    fail "$case: the shell's screen and tty modes come back" "${problems[@]}" "$(screen_of $name)"
    return
  fi
  pass "$case: the shell's prompt on its normal screen, the cursor shown, stty: icanon echo"

  tm send-keys -t $name "fg; echo EXIT-STATUS=\$?" Enter
  for ((r = 0; r < 50; r++)); do
    snap $name
    [ "${ROWS[*]}" = "${before[*]}" ] && break
    sleep 0.1
  done
  if [ "${ROWS[*]}" != "${before[*]}" ]; then
    fail "fg after Ctrl-Z at the PLAY prompt: the table comes back as it was" \
      "before:" "${before[@]}" "after:" "${ROWS[@]}"
    tm send-keys -t $name F1
    return
  fi
  check_table "fg after Ctrl-Z at the PLAY prompt: the whole table, the cards and the prompt as before" \
    $name || return
  # The round goes on from the prompt: stand, and the next wager prompt comes.
  if ! answer $name Enter play_prompt_gone "$PLAY_AT" || ! wait_wager $name 300; then
    fail "after fg the round can be finished" "$(screen_of $name)"
    tm send-keys -t $name F1
    return
  fi
  POUNDS=$(pounds_of "$(panel_of $name 21)")
  tm send-keys -t $name F1
  if wait_for $name "EXIT-STATUS=0" 50 && check_saved "after the suspend, F1" "$dir" "$POUNDS"; then
    pass "after fg the round is finished, and F1 saves its result ('$(balance_text "$POUNDS")')"
  else
    fail "after fg the round is finished, and F1 saves its result" "$(screen_of $name)"
  fi
}

# ---- Resizes in the middle of a round ----------------------------------------------------

# table_at NAME TOP INDENT ROWS...: the pane shows the 25 rows given, from pane row TOP and
# column INDENT (from 0), with nothing but blanks around them.
table_at() {
  local name=$1 top=$2 indent=$3 r line
  shift 3
  local want=("$@")
  snap "$name"
  for ((r = 0; r < ${#ROWS[@]}; r++)); do
    line=${ROWS[r]}
    if ((r >= top - 1 && r < top + 24)); then
      [ "${line:indent:80}" = "${want[r - top + 1]}" ] || return 1
      line="${line:0:indent}${line:indent+80}"
    fi
    [ -z "${line// /}" ] || return 1
  done
}

# WIDTH x HEIGHT in turn; each big enough one shows the table centred, as it was, each smaller
# one the notice of the sizes.
RESIZES=("100 40" "80 24" "40 10" "80 25")
resizes_mid_round() {
  local name=fx-resize dir="$WORK/fx-resize" size w h tries before=() needs has
  prepare "$dir"
  start_in "$dir" $name 80 25
  if ! reach_play $name; then
    fail "resizes at the PLAY prompt: the run gets there" "$(screen_of $name)"
    tm send-keys -t $name F1
    return
  fi
  snap $name
  before=("${ROWS[@]}")
  for size in "${RESIZES[@]}"; do
    read -r w h <<<"$size"
    tm resize-window -t $name -x "$w" -y "$h"
    local case="resized to $w x $h at the PLAY prompt"
    if ((w >= 80 && h >= 25)); then
      for ((tries = 0; tries < 50; tries++)); do
        table_at $name $(((h - 25) / 2 + 1)) $(((w - 80) / 2)) "${before[@]}" && break
        sleep 0.1
      done
      if ((tries < 50)); then
        pass "$case: the table whole and centred, the cards and the prompt as before"
      else
        fail "$case: the table whole and centred, the cards and the prompt as before" \
          "$(screen_of $name)"
      fi
    else
      needs="dealerduel needs a terminal of 80 x 25;"
      has="this one is $w x $h."
      for ((tries = 0; tries < 50; tries++)); do
        snap $name
        [[ "${ROWS[*]}" == *"$needs"*"$has"* && "${ROWS[*]}" != *"╒"* ]] && break
        sleep 0.1
      done
      if ((tries < 50)); then
        pass "$case: the notice of the sizes, the table gone"
      else
        fail "$case: the notice of the sizes, the table gone" "$(screen_of $name)"
      fi
    fi
  done
  if answer $name Enter play_prompt_gone "$PLAY_AT" && wait_wager $name 300; then
    pass "after the resizes the round can be finished"
  else
    fail "after the resizes the round can be finished" "$(screen_of $name)"
  fi
  tm send-keys -t $name F1
  check_ended "after the resizes, F1" $name 0 >/dev/null
}

# ---- The terminal closed in the middle of a round ----------------------------------------

hang_up_mid_round() {
  local name=fx-hangup dir="$WORK/fx-hangup" case="the terminal closed at the PLAY prompt"
  local pid ticks
  prepare "$dir"
  start_in "$dir" $name 80 25
  if ! reach_play $name || [ ! -s "$dir/game.pid" ]; then
    fail "$case: the run gets there" "$(screen_of $name)"
    tm send-keys -t $name F1
    return
  fi
  pid=$(<"$dir/game.pid")
  alive "$pid"
  ticks=$CPU_TICKS
  stamp
  tm kill-window -t $name
  if ! wait_gone "$pid" 50; then
    alive "$pid"
    fail "$case: the game ends" \
      "pid $pid still runs 5 s later, having used $((CPU_TICKS - ticks)) clock ticks of CPU"
    kill -KILL "$pid"
    return
  fi
  # A game that spun while it died would have used about one tick every 10 ms.
  ticks=$((CPU_TICKS - ticks))
  if ((ticks > 1 + GONE_MS / 20)); then
    fail "$case: no CPU burnt while dying" "$ticks clock ticks in $GONE_MS ms"
    return
  fi
  check_marked "$case" "$dir" || return
  pass "$case: gone $GONE_MS ms after its window closed, $ticks clock ticks of CPU used meanwhile, the file untouched but for the markers"
}

# ---- No terminal to be had: one line, a non-zero status at once, no file touched ----------

# CASE|ENV|REDIRECTION: run from a pane, in a directory holding an old VELMOR.DAT.
REFUSALS_UNTOUCHED=(
  "stdin from /dev/null||</dev/null"
  "stdout piped to cat||| cat"
  "TERM unset|-u TERM|"
  "TERM unknown|TERM=nosuchterm|"
  "TERM=dumb|TERM=dumb|"
)
refusals_untouched() {
  local entry index=0 case envs redirect dir name
  for entry in "${REFUSALS_UNTOUCHED[@]}"; do
    index=$((index + 1))
    IFS='|' read -r case envs redirect <<<"$entry"
    dir="$WORK/fx-refuse$index"
    prepare "$dir"
    touch -d '2001-02-03 04:05:06' "$dir/VELMOR.DAT"
    # The time is taken inside the pane, round the run alone.
    cat >"$dir/pane.sh" <<EOF
t0=\${EPOCHREALTIME/[.,]/}
env $envs "$BIN" 2>"$dir/err.txt" $redirect
status=\${PIPESTATUS[0]}
t1=\${EPOCHREALTIME/[.,]/}
echo "\$status \$(((t1 - t0) / 1000))" >"$dir/status.txt"
exec sleep 3600
EOF
    tm new-session -d -s "fx-refuse$index" -x 80 -y 25 -c "$dir" "bash $dir/pane.sh"
  done
  index=0
  for entry in "${REFUSALS_UNTOUCHED[@]}"; do
    index=$((index + 1))
    case=${entry%%|*}
    dir="$WORK/fx-refuse$index"
    local tries status="" ms="" message lines problems=()
    for ((tries = 0; tries < 50; tries++)); do
      [ -s "$dir/status.txt" ] && break
      sleep 0.1
    done
    read -r status ms 2>/dev/null <"$dir/status.txt"
    message=$(cat "$dir/err.txt" 2>/dev/null)
    lines=$(wc -l <"$dir/err.txt" 2>/dev/null)
    [ -n "${status:-}" ] || problems+=("it did not end within 5 s")
    [ "${status:-0}" != 0 ] || problems+=("status ${status:-none}")
    [ "$lines" = 1 ] && [[ $message == "dealerduel: "* ]] || problems+=("stderr: '$message'")
    check_bytes "refused at start-up ($case): VELMOR.DAT as it was" "$dir/VELMOR.DAT" \
      "$OLD_FILE" || continue
    [ "$(stat -c %Y "$dir/VELMOR.DAT")" = "$(date -d '2001-02-03 04:05:06' +%s)" ] ||
      problems+=("VELMOR.DAT was written to (its time changed)")
    only_files "$dir" VELMOR.DAT pane.sh err.txt status.txt || problems+=("files made:$OTHERS")
    if ((${#problems[@]})); then
      fail "refused at start-up ($case), nothing touched" "${problems[@]}"
    else
      pass "refused at start-up ($case): '$message', status $status after $ms ms, VELMOR.DAT untouched, no file made"
    fi
  done
}

# ---- A paste of 5000 digits into the wager field ----------------------------------------

paste_into_wager() {
  local name=fx-paste dir="$WORK/fx-paste" case="a paste of 5000 digits into the wager field"
  local pid rss_before rss_after field tries problems=() r line blank
  blank=$(repeat ' ' 50)
  prepare "$dir"
  start_in "$dir" $name 80 25
  if ! wait_wager $name || [ ! -s "$dir/game.pid" ]; then
    fail "$case: the wager prompt comes up" "$(screen_of $name)"
    return
  fi
  pid=$(<"$dir/game.pid")
  rss_before=$(rss_of "$pid")
  repeat 1234567890 500 >"$WORK/$name.txt"
  tm load-buffer -b $name "$WORK/$name.txt"
  tm paste-buffer -b $name -t $name
  # The paste has been taken once the cursor stops moving; the keyboard buffer drops what a
  # burst brings beyond its size, so the field holds at most 17 digits, not always 17.
  local last="" now
  for ((tries = 0; tries < 50; tries++)); do
    now=$(cursor_of $name)
    [ -n "$last" ] && [ "$now" = "$last" ] && [ "$now" != "1 61 21" ] && break
    last=$now
    sleep 0.2
  done
  sleep 1 # for any stray action to show
  field=$(panel_of $name 22)
  if [[ $field =~ ^\ WAGER\ £([0-9]{1,17})\ +$ ]]; then
    [ "$(cursor_of $name)" = "1 $((61 + ${#BASH_REMATCH[1]})) 21" ] ||
      problems+=("the cursor is '$(cursor_of $name)', not shown after the last digit")
  else
    problems+=("row 22 reads '$field'")
  fi
  [ "$(panel_of $name 23)" = "$(repeat ' ' 26)" ] || problems+=("a notice: '$(panel_of $name 23)'")
  for ((r = 2; r <= 16; r++)); do
    line=$(row_of $name "$r")
    [ "${line:2:50}" = "$blank" ] || {
      problems+=("a card on the table (row $r)")
      break
    }
  done
  rss_after=$(rss_of "$pid")
  if ((${#problems[@]})); then
    fail "$case: at most 17 digits in the field, no round started" "${problems[@]}" "$(screen_of $name)"
  else
    pass "$case: the field holds ${#BASH_REMATCH[1]} digits (${BASH_REMATCH[1]}), no notice, no card dealt"
  fi
  if ((rss_after - rss_before > 1024)); then
    fail "$case: memory does not grow" "VmRSS $rss_before KiB before, $rss_after KiB after"
  else
    pass "$case: VmRSS $rss_before KiB before, $rss_after KiB after"
  fi
  # RETURN from the player places the pasted amount, which is over the limit.
  tm send-keys -t $name Enter
  if wait_panel $name 23 " HOUSE LIMIT IS £100,000  " && wait_wager $name 100; then
    pass "$case: RETURN then gets \"HOUSE LIMIT IS £100,000\" and the prompt again"
  else
    fail "$case: RETURN then gets \"HOUSE LIMIT IS £100,000\" and the prompt again" \
      "$(screen_of $name)"
  fi
  tm send-keys -t $name F1
  check_ended "$case, then F1" $name 0 && check_saved "$case, then F1" "$dir" 250 &&
    pass "$case, then F1: status 0, the balance saved as it was"
}

# ---- Alt, Ctrl and Shift keys in the wager field -----------------------------------------

# wait_field NAME TEXT: until the wager field reads TEXT (2 s).
wait_field() {
  local field
  field="$2$(repeat ' ' $((18 - ${#2})))"
  wait_panel "$1" 22 " WAGER £$field" 20
}

modified_keys_in_the_wager() {
  local name=fx-modkeys dir="$WORK/fx-modkeys" case="Alt, Ctrl and Shift keys in the wager field"
  local key
  prepare "$dir"
  start_in "$dir" $name 80 25
  if ! wait_wager $name; then
    fail "$case: the wager prompt comes up" "$(screen_of $name)"
    return
  fi
  tm send-keys -t $name -l 12
  # Keys that type no character are refused and take nothing back; the 3 after them shows that
  # each was read, in order.
  for key in M-h M-1 M-BSpace C-Left M-Left; do tm send-keys -t $name $key; done
  tm send-keys -t $name -l 3
  if wait_field $name 123; then
    pass "$case: Alt+H, Alt+1, Alt+BACKSPACE, Ctrl+Left and Alt+Left take nothing back"
  else
    fail "$case: Alt+H, Alt+1, Alt+BACKSPACE, Ctrl+Left and Alt+Left take nothing back" \
      "row 22: '$(panel_of $name 22)'"
  fi
  tm send-keys -t $name S-Left
  wait_field $name 12 && tm send-keys -t $name Left && wait_field $name 1 &&
    tm send-keys -t $name BSpace && wait_field $name "" &&
    pass "$case: Shift+Left, the left arrow and BACKSPACE each take one back" ||
    fail "$case: Shift+Left, the left arrow and BACKSPACE each take one back" \
      "row 22: '$(panel_of $name 22)'"
  tm send-keys -t $name F1
  check_ended "$case, then F1" $name 0 && check_saved "$case, then F1" "$dir" 250 &&
    pass "$case, then F1: status 0, the balance saved as it was"
}

# ---- A flood of junk at the action prompt ----------------------------------------------

# flood_bytes FILE: 10000 random bytes (a fixed seed), rich in escape sequences that break
# off, as 20 lines of hex pairs. Left out: the tty's signal characters Ctrl-C, Ctrl-Z and
# Ctrl-\ and its flow control Ctrl-S and Ctrl-Q (the game leaves flow control on, so a
# Ctrl-S holds all output until a Ctrl-Q); any F1 sequence, with or without modifiers or an
# Alt ESC before it; and anything that reads as the ESC key: ESC ESC before a byte that
# starts no sequence, and an ESC at the end of a chunk (tmux sends a chunk a moment after the
# last, and a lone ESC then times out into the key). Those bytes become "x".
flood_bytes() {
  python3 - "$1" <<'EOF'
import random
import re
import sys

rng = random.Random(1984)
ESC = 0x1B


def one():
    r = rng.random()
    if r < 0.08:
        return ESC
    if r < 0.14:
        return ord("[")
    if r < 0.17:
        return ord("O")
    if r < 0.25:
        return rng.choice(b"0123456789;")
    return rng.randrange(256)


CHUNK = 500
data = bytearray(one() for _ in range(10000))
LEFT_OUT = {0x03, 0x1A, 0x1C, 0x11, 0x13}
F1 = [
    re.compile(rb"\x1b\x1b?O[\x30-\x3f]*P"),
    re.compile(rb"\x1b\x1b?\[[\x20-\x3f]*[P~^$@]"),
    re.compile(rb"\x1b\x1b?\[\[A"),
]
ESC_KEY = re.compile(rb"\x1b\x1b(?![\[O])")
changed = True
while changed:
    changed = False
    for i, b in enumerate(data):
        if b in LEFT_OUT or (b == ESC and i % CHUNK == CHUNK - 1):
            data[i] = ord("x")
            changed = True
    for pattern in F1:
        for m in pattern.finditer(bytes(data)):
            data[m.end() - 1] = ord("x")
            changed = True
    for m in ESC_KEY.finditer(bytes(data)):
        data[m.start() + 1] = ord("x")
        changed = True
with open(sys.argv[1], "w") as out:
    for i in range(0, len(data), CHUNK):
        out.write(" ".join("%02x" % b for b in data[i : i + CHUNK]) + "\n")
EOF
}

# flood NAME DIR CASE: at the action prompt, the flood; then the game must still be there,
# its memory within 1 MiB of what it was. Leaves the pid in PID.
flood() {
  local name=$1 dir=$2 case=$3 line rss_before rss_after
  prepare "$dir"
  flood_bytes "$WORK/$name.hex" || {
    fail "$case: the flood is made" "python3 failed"
    return 1
  }
  start_in "$dir" "$name" 80 25
  if ! reach_play "$name" || [ ! -s "$dir/game.pid" ]; then
    fail "$case: the run gets to the PLAY prompt" "$(screen_of "$name")"
    tm send-keys -t "$name" F1
    return 1
  fi
  PID=$(<"$dir/game.pid")
  rss_before=$(rss_of "$PID")
  while read -r line; do
    # shellcheck disable=SC2086 # one word a byte
    tm send-keys -t "$name" -H $line
  done <"$WORK/$name.hex"
  sleep 0.2 # a sequence cut off at the end is given up after 25 ms
  if ! alive "$PID"; then
    fail "$case: the game outlives the flood" "$(screen_of "$name")"
    return 1
  fi
  rss_after=$(rss_of "$PID")
  if ((rss_after - rss_before > 1024)); then
    fail "$case: memory does not grow" "VmRSS $rss_before KiB before, $rss_after KiB after"
  else
    pass "$case: the game outlives it; VmRSS $rss_before KiB before, $rss_after KiB after"
  fi
}

# check_clean_save CASE DIR: VELMOR.DAT holds the three lines of a save, whatever the balance
# the flood's keys played to.
check_clean_save() {
  local content
  IFS= read -r -d '' content <"$2/VELMOR.DAT"
  if [[ $content =~ ^"$FIRST_LINE"$'\r\n'"Balance# = "[-\ ][0-9.]+\ $'\r\n\r\n'$ ]]; then
    return 0
  fi
  fail "$1: the balance saved as three clean lines" "$(od -c "$2/VELMOR.DAT" | head -20)"
  return 1
}

flood_then_f1() {
  local name=fx-flood-f1 dir="$WORK/fx-flood-f1" case="10000 junk bytes at the PLAY prompt"
  flood $name "$dir" "$case" || return
  stamp
  tm send-keys -t $name F1
  local tries ms=""
  for ((tries = 0; tries < 250; tries++)); do
    if screen_of $name | grep -qF "GOOD GAME???"; then
      ms=$(since "$STAMP")
      break
    fi
    sleep 0.02
  done
  if [ -z "$ms" ]; then
    fail "$case, then F1: the farewell" "none 5 s after F1" "$(screen_of $name)"
    return
  fi
  check_ended "$case, then F1" $name 0 && check_farewell "$case, then F1" $name &&
    check_clean_save "$case, then F1" "$dir" &&
    pass "$case, then F1: the farewell $ms ms after F1, status 0, the balance saved"
}

flood_then_esc() {
  local name=fx-flood-esc dir="$WORK/fx-flood-esc" case="10000 junk bytes at the PLAY prompt"
  local presses=0 first
  flood $name "$dir" "$case (ESC after it)" || return
  # ESC is thrown away in a pause and in the flush before an answer is read, which takes the
  # keys left from the flood (and these presses) one every 0.1 s: it is pressed every 0.2 s
  # until a prompt takes it.
  stamp
  first=$STAMP
  while ((presses < 100)); do
    tm send-keys -t $name Escape
    presses=$((presses + 1))
    stamp
    wait_gone "$PID" 2 && break
  done
  if alive "$PID"; then
    fail "$case, then ESC: the game ends" "still there after $presses presses" "$(screen_of $name)"
    return
  fi
  # From the first press, and from the press that was taken (the last).
  local ms=$((STAMP + GONE_MS - first))
  check_ended "$case, then ESC" $name 0 && check_farewell "$case, then ESC" $name &&
    check_clean_save "$case, then ESC" "$dir" &&
    pass "$case, then ESC every 0.2 s: gone $ms ms after the first press, $GONE_MS ms after the last ($presses presses), status 0, the balance saved"
}
