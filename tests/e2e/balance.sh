# The balance file VELMOR.DAT across runs, the wager notices and the orderly exit. Sourced by
# run.sh, which runs each case below in the background, each in its own pane and directory.

PLAYING_CASES+=(first_run bad_wagers read_back killed_run f1_in_welcome_pause
  unwritable_folder_refused_before_anything_is_drawn)

# A first start: no file yet, so the balance is 0; ESC saves it as the three lines.
first_run() {
  local dir="$WORK/first" line others
  start first 80 25
  if ! wait_wager first; then
    fail "first start: the wager prompt comes up" "$(screen_of first)"
    return
  fi
  line=$(panel_of first 21)
  if [ "$line" = "$(balance_line 0)" ]; then
    pass "first start: \"YOU'RE EVEN\" on row 21 from column 54"
  else
    fail "first start: \"YOU'RE EVEN\" on row 21 from column 54" "row 21 reads '$line'" \
      "$(screen_of first)"
  fi
  # The markers go in before the file is read, and they make the file when there is none.
  check_bytes "first start: while it runs the new file holds the two marker lines" \
    "$dir/VELMOR.DAT" "$MARKER_LINES" &&
    pass "first start: while it runs the new file holds the two marker lines"

  tm send-keys -t first Escape
  check_ended "ESC at the wager prompt: status 0, the terminal given back" first 0 &&
    check_farewell "ESC at the wager prompt: the farewell at the shell" first &&
    pass "ESC at the wager prompt: status 0, the terminal given back, the farewell at the shell"
  saved_file "Balance# =  0 "
  check_bytes "ESC on a first run saves the three lines with balance 0" "$dir/VELMOR.DAT" "$SAVED" &&
    pass "ESC on a first run saves the three lines with balance 0"
  others=$(cd "$dir" && ls -A | grep -vxE 'pane-first.sh|game.pid|game.err|VELMOR.DAT')
  if [ -z "$others" ]; then
    pass "the save leaves no other file in the directory"
  else
    fail "the save leaves no other file in the directory" "found: $others"
  fi
}

# Wagers the house refuses: one notice on row 23 from column 55, then after the pause the
# prompt again with the notice gone, the balance as it was and no card dealt.
BAD_WAGERS=(
  "0|BE SERIOUS"
  "-5|CHEAPSKATE"
  "100001|HOUSE LIMIT IS £100,000"
  "|BE SERIOUS"
)
bad_wagers() {
  local entry typed notice want row line blank
  blank=$(repeat ' ' 50)
  start wagers 80 25
  if ! wait_wager wagers; then
    fail "refused wagers: the wager prompt comes up" "$(screen_of wagers)"
    return
  fi
  for entry in "${BAD_WAGERS[@]}"; do
    typed=${entry%%|*}
    notice=${entry#*|}
    want=" $notice$(repeat ' ' $((25 - ${#notice})))"
    if ! type_wager wagers "$typed" || ! wait_panel wagers 23 "$want"; then
      fail "wager '$typed': \"$notice\" on row 23 from column 55" \
        "row 23 reads '$(panel_of wagers 23)'" "$(screen_of wagers)"
      continue
    fi
    if ! wait_wager wagers 100; then
      fail "wager '$typed': the prompt comes back after the notice" "$(screen_of wagers)"
      continue
    fi
    local problems=()
    [ "$(panel_of wagers 23)" = "$(repeat ' ' 26)" ] || problems+=("the notice is still there")
    [ "$(panel_of wagers 21)" = "$(balance_line 0)" ] ||
      problems+=("the balance line reads '$(panel_of wagers 21)'")
    for ((row = 2; row <= 16; row++)); do
      line=$(row_of wagers "$row")
      [ "${line:2:50}" = "$blank" ] || problems+=("row $row of the table is not blank")
    done
    if ((${#problems[@]})); then
      fail "wager '$typed': the prompt comes back as before" "${problems[@]}" "$(screen_of wagers)"
    else
      pass "wager '$typed': \"$notice\" on row 23 from column 55, then the prompt as before"
    fi
  done
  tm send-keys -t wagers Escape
  check_ended "refused wagers: ESC ends the run" wagers 0 >/dev/null
}

# A balance file from an earlier run (or edited by hand): its line 2 as found, the balance
# line it gives, and line 2 as the exit writes it back.
READ_BACKS=(
  "Balance# = 1234.5|YOU'RE AHEAD £*******1,235|Balance# =  1234.5 "
  "Balance# =  250 |YOU'RE AHEAD £*********250|Balance# =  250 "
  "Balance# = -37.5|YOU'VE LOST £***********38|Balance# = -37.5 "
)
read_back() {
  local entry found shown written index=0 name line
  for entry in "${READ_BACKS[@]}"; do
    index=$((index + 1))
    mkdir -p "$WORK/readback$index"
    saved_file "${entry%%|*}"
    printf '%s' "$SAVED" >"$WORK/readback$index/VELMOR.DAT"
    start readback$index 80 25
  done
  index=0
  for entry in "${READ_BACKS[@]}"; do
    index=$((index + 1))
    name=readback$index
    found=${entry%%|*}
    shown=${entry#*|}
    written=${shown#*|}
    shown=${shown%%|*}
    if ! wait_wager $name; then
      fail "'$found' read back: the wager prompt comes up" "$(screen_of $name)"
      continue
    fi
    line=$(panel_of $name 21)
    if [ "$line" = "$shown" ]; then
      pass "'$found' read back: the balance line reads '$shown'"
    else
      fail "'$found' read back: the balance line reads '$shown'" "row 21 reads '$line'"
    fi
    tm send-keys -t $name Escape
    check_ended "'$found' read back, then ESC" $name 0 || continue
    saved_file "$written"
    check_bytes "'$found' read back, then ESC: written back as '$written'" \
      "$WORK/$name/VELMOR.DAT" "$SAVED" &&
      pass "'$found' read back, then ESC: written back as '$written'"
  done
}

# A run killed at the wager prompt keeps nothing: the file has the last clean exit's lines and
# the markers of each start since, and the next start shows the balance of that exit.
killed_run() {
  local dir="$WORK/killed" old pid tries
  mkdir -p "$dir"
  saved_file "Balance# =  250 "
  old=$SAVED
  printf '%s' "$old" >"$dir/VELMOR.DAT"
  start_in "$dir" killed1 80 25
  if ! wait_wager killed1 || [ ! -s "$dir/game.pid" ]; then
    fail "killed run: the wager prompt comes up" "$(screen_of killed1)"
    return
  fi
  pid=$(cat "$dir/game.pid")
  kill -KILL "$pid"
  for ((tries = 0; tries < 50; tries++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  check_bytes "killed by SIGKILL: the file holds the saved lines, then the two marker lines" \
    "$dir/VELMOR.DAT" "$old$MARKER_LINES" &&
    pass "killed by SIGKILL: the file holds the saved lines, then the two marker lines"
  tm kill-session -t killed1

  start_in "$dir" killed2 80 25
  if ! wait_wager killed2; then
    fail "the start after a kill: the wager prompt comes up" "$(screen_of killed2)"
    return
  fi
  line=$(panel_of killed2 21)
  if [ "$line" = "$(balance_line 250)" ]; then
    pass "the start after a kill shows the balance of the last clean exit"
  else
    fail "the start after a kill shows the balance of the last clean exit" "row 21 reads '$line'"
  fi
  check_bytes "the start after a kill adds its own pair of marker lines" \
    "$dir/VELMOR.DAT" "$old$MARKER_LINES$MARKER_LINES" &&
    pass "the start after a kill adds its own pair of marker lines"
  tm send-keys -t killed2 Escape
  check_ended "the start after a kill, then ESC" killed2 0 &&
    check_bytes "ESC after the kill leaves the three saved lines again" "$dir/VELMOR.DAT" "$old" &&
    pass "ESC after the kill leaves the three saved lines again"
}

# F1 before the balance is loaded must leave the file untouched: no markers appended, and no
# save of a balance that was never read. The file is no clean one, so a save would show.
f1_in_welcome_pause() {
  local dir="$WORK/welcome-f1" before
  mkdir -p "$dir"
  before="by hand${CRLF}Balance# = 77${CRLF}${CRLF}a fourth line${CRLF}"
  printf '%s' "$before" >"$dir/VELMOR.DAT"
  start welcome-f1 80 25
  if ! wait_for welcome-f1 "WELCOME TO... BLACKJACK!"; then
    fail "F1 in the welcome pause: the welcome text comes up" "$(screen_of welcome-f1)"
    return
  fi
  tm send-keys -t welcome-f1 F1
  check_ended "F1 in the welcome pause: status 0, the terminal given back" welcome-f1 0 &&
    check_farewell "F1 in the welcome pause: the farewell at the shell" welcome-f1 &&
    check_bytes "F1 in the welcome pause leaves the balance file byte for byte" \
      "$dir/VELMOR.DAT" "$before" &&
    pass "F1 in the welcome pause: status 0, the farewell, the balance file byte for byte"
}

# Started by a player who may not write the folder (the installed game run from /, a read-only
# share, another user's folder) with no VELMOR.DAT there: the terminal was taken and the screen
# cleared before "cannot append to VELMOR.DAT: Permission denied". The refusal comes first now,
# naming the folder, and the terminal sees no byte but its line: no escape sequence at all. So
# do a balance path whose folder is not there and an empty DEALERDUEL_BALANCE. The pty is
# script's, which passes on every byte the game wrote; as root the game runs as nobody.
unwritable_folder_refused_before_anything_is_drawn() {
  local top folder raw as=() entry how status want case
  top=$(mktemp -d "${TMPDIR:-/tmp}/dealerduel-e2e-ro.XXXXXX")
  chmod 755 "$top"
  folder="$top/shut"
  mkdir "$folder"
  chmod 555 "$folder"
  raw="$WORK/unwritable.raw"
  if [ "$(id -u)" = 0 ]; then
    as=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
  fi
  # CASE|ENV AND ARGUMENTS|STATUS|MESSAGE
  local refusals=(
    "a folder the player may not write, no file in it||1|cannot keep the balance in $folder: Permission denied; run it from a folder you may write, or give --balance FILE"
    "--balance in a folder that is not there|--balance '$top/none/B'|1|cannot keep the balance in $top/none: No such file or directory; make the folder first (the game makes none), or give --balance FILE"
    "an empty DEALERDUEL_BALANCE|DEALERDUEL_BALANCE=|2|DEALERDUEL_BALANCE is empty: give it the balance file's path, or unset it"
  )
  for entry in "${refusals[@]}"; do
    IFS='|' read -r case how status want <<<"$entry"
    local env=() args=""
    case $how in
      DEALERDUEL_BALANCE=*) env=("$how") ;;
      *) args=$how ;;
    esac
    TERM=xterm-256color script -qfec "cd '$folder' && env ${env[*]} ${as[*]} '$BIN' $args" \
      /dev/null </dev/null >"$raw"
    local got=$? problems=()
    [ "$got" = "$status" ] || problems+=("status $got, wanted $status")
    [ "$(cat "$raw")" = "dealerduel: $want"$'\r' ] || problems+=("the terminal got: $(cat -v "$raw")")
    grep -q $'\e' "$raw" && problems+=("escape sequences reached the terminal")
    [ -z "$(ls -A "$folder")" ] || problems+=("the folder holds: $(ls -A "$folder")")
    if ((${#problems[@]})); then
      fail "$case: refused before anything is drawn" "${problems[@]}"
    else
      pass "$case: refused before anything is drawn, status $status: '$want'"
    fi
  done
  chmod 755 "$folder"
  rm -rf "$top"
}
