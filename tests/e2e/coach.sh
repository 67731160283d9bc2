# The coach's pane in real terminals: right of the table at 110 x 25, below it at 80 x 33, one
# line of the size it needs at 90 x 26, and nothing at all at 80 x 25, where the table is as
# without it and the size the pane needs is said before the table and after the farewell. Sourced by run.sh; the cases run in the background, each in its own pane.

PLAYING_CASES+=(coach_beside coach_below coach_no_room)

# A pane running the game with the coach (and any more arguments).
start_coach() {
  local name=$1 width=$2 height=$3
  shift 3
  start_pane "$WORK/$name" "$name" "$width" "$height" "" : "2>game.err" --coach "$@"
}

# Columns 81-110 of a row, the pane beside the table, without the blanks that end it.
beside_of() {
  local line
  line=$(row_of "$1" "$2")
  printf '%s' "${line:80:30}" | sed 's/ *$//'
}

# A row without the blanks that end it.
trimmed_row() { row_of "$1" "$2" | sed 's/ *$//'; }

# wait_priced NAME: until the pane beside the table shows the stand's value and the best marked.
# A split can take the engine a few seconds on a full deck: "working..." shows meanwhile.
wait_priced() {
  local tries=300 pane row
  while ((tries-- > 0)); do
    pane=""
    for ((row = 8; row <= 11; row++)); do pane+="$(beside_of "$1" $row)"$'\n'; done
    grep -qE '^ STAND +[-+][0-9]+\.[0-9]%' <<<"$pane" && grep -qF "◄ BEST" <<<"$pane" && return 0
    sleep 0.1
  done
  return 1
}

# wait_valued NAME: until the pane beside the table shows the next round's value (the engine's
# first figure on a full deck takes it longest).
wait_valued() {
  local tries=300
  while ((tries-- > 0)); do
    [ "$(beside_of "$1" 7)" = " NEXT ROUND" ] &&
      [[ $(beside_of "$1" 8) =~ ^\ VALUE\ +[-+][0-9]+\.[0-9]%$ ]] && return 0
    sleep 0.1
  done
  return 1
}

coach_beside() {
  local name=coach-beside case="110x25 --coach: the pane right of the table" tries prompts=0
  start_coach $name 110 25 --seed 3
  if ! wait_wager $name; then
    fail "$case" "no wager prompt" "$(screen_of $name)"
    tm send-keys -t $name F1
    return
  fi
  # The table in columns 1-80, its frame and borders as without the pane.
  local row line problems=()
  for ((row = 1; row <= 25; row++)); do
    line=$(row_of $name $row)
    case $row in
      1) [ "${line:0:80}" = "$TOP_ROW" ] || problems+=("row 1 is '${line:0:80}'") ;;
      25) [ "${line:0:80}" = "$BOTTOM_ROW" ] || problems+=("row 25 is '${line:0:80}'") ;;
      19) [ "${line:0:1}${line:52:1}${line:79:1}" = "│╞╡" ] || problems+=("row 19: '$line'") ;;
      *) [ "${line:0:1}${line:52:1}${line:79:1}" = "│││" ] || problems+=("row $row: '$line'") ;;
    esac
  done
  if ((${#problems[@]})); then
    fail "$case: the table in columns 1-80" "${problems[@]}"
  else
    pass "$case: the table in columns 1-80"
  fi
  if [ "$(beside_of $name 1)" = " COACH               F2 HIDES" ] &&
    [ "$(beside_of $name 3)" = "  A  2  3  4  5  6  7  8  9  T" ] &&
    [ "$(beside_of $name 4)" = "  4  4  4  4  4  4  4  4  4 16" ] &&
    wait_valued $name; then
    pass "$case: the cards left and the next round's value at the wager prompt"
  else
    fail "$case: the cards left and the next round's value at the wager prompt" "$(screen_of $name)"
  fi
  # F2 hides the pane, all but the line that says how to show it, and shows it again; the
  # wager prompt goes on as if it had not been pressed.
  local hidden=0
  tm send-keys -t $name F2
  for ((tries = 0; tries < 30; tries++)); do
    [ "$(beside_of $name 1)" = " COACH HIDDEN: F2 SHOWS IT" ] && [ -z "$(beside_of $name 3)" ] &&
      hidden=1 && break
    sleep 0.1
  done
  tm send-keys -t $name F2
  if ((hidden)) && wait_for $name "CARDS LEFT" 30 && wait_valued $name && wait_wager $name 30; then
    pass "$case: F2 hides the pane and shows it again"
  else
    fail "$case: F2 hides the pane and shows it again" "$(screen_of $name)"
  fi
  # A round played on: RETURN (stand) at every action prompt until the next wager prompt.
  type_wager $name 10
  for ((tries = 0; tries < 100; tries++)); do
    screen_of $name | grep -qF "ROUNDS                     1" && break
    if screen_of $name | grep -qF "◄── PLAY"; then
      if ((prompts++)); then
        :  # judged at the first prompt
      elif wait_priced $name; then
        pass "$case: every choice's value at the action prompt, the best marked"
      else
        fail "$case: every choice's value at the action prompt, the best marked" \
          "$(screen_of $name)"
      fi
      tm send-keys -t $name Enter
      sleep 0.5
    fi
    screen_of $name | grep -qF "?????" && tm send-keys -t $name n && sleep 0.5
    sleep 0.2
  done
  if wait_wager $name 100 && screen_of $name | grep -qF "ROUNDS                     1" &&
    screen_of $name | grep -qE "NET +[-+]£"; then
    pass "$case: the game plays on and the run's tally counts the round"
  else
    fail "$case: the game plays on and the run's tally counts the round" "$(screen_of $name)"
  fi
  tm send-keys -t $name F1
  check_ended "$case: F1 ends the run" $name 0 && check_farewell "$case: the farewell" $name &&
    pass "$case: F1 ends the run and leaves the farewell"
  # After the farewell, the run in one line; no word of a size, as the pane had room.
  local err
  err=$(cat "$WORK/$name/game.err")
  if grep -qE '^dealerduel: 1 round, net [-+]£[0-9,]+\.[0-9]{2}; your choices were worth [-+]£[0-9,]+\.[0-9]{2} \(given away £[0-9,]+\.[0-9]{2}, luck [-+]£[0-9,]+\.[0-9]{2}\)\.$' <<<"$err" &&
    ! grep -qF "needs a terminal" <<<"$err"; then
    pass "$case: the run in one line after the farewell"
  else
    fail "$case: the run in one line after the farewell" "$err"
  fi
}

coach_below() {
  local name=coach-below case="80x33 --coach: the pane below the table"
  start_coach $name 80 33 --seed 3
  if wait_wager $name && wait_for $name "NEXT ROUND" &&
    [ "$(trimmed_row $name 26)" = " COACH  LEFT A:4 2:4 3:4 4:4 5:4 6:4 7:4 8:4 9:4 T:16  FACE DOWN 0" ]; then
    check_table "$case" $name 1 0
  else
    fail "$case" "$(screen_of $name)"
  fi
  # Widened, the pane moves right of the table; narrowed to 80 x 25 it goes, and the table
  # stands where it stands without the coach.
  tm resize-window -t $name -x 110 -y 25
  if wait_for $name "CARDS LEFT" 50 && [ "$(beside_of $name 1)" = " COACH               F2 HIDES" ]; then
    pass "80x33 then 110x25 --coach: the pane moves right of the table"
  else
    fail "80x33 then 110x25 --coach: the pane moves right of the table" "$(screen_of $name)"
  fi
  tm resize-window -t $name -x 80 -y 25
  local tries
  for ((tries = 0; tries < 50; tries++)); do
    screen_of $name | grep -qF "COACH" || break
    sleep 0.1
  done
  if ! screen_of $name | grep -qF "COACH"; then
    check_table "110x25 then 80x25 --coach: the pane goes, the table stays" $name 1 0
  else
    fail "110x25 then 80x25 --coach: the pane goes, the table stays" "$(screen_of $name)"
  fi
  tm send-keys -t $name F1
  check_ended "$case: F1 ends the run" $name 0 >/dev/null
}

coach_no_room() {
  local name=coach-narrow case="90x26 --coach: one line says the size the coach needs"
  start_coach $name 90 26 --seed 3
  # The line is centred under the table, in the row below it.
  if wait_for $name "WAGER £" && wait_for $name "The coach needs" 50 &&
    [ "$(trimmed_row $name 26)" = "$(repeat ' ' 27)The coach needs 110 x 25 or 80 x 33." ]; then
    check_table "$case" $name 1 5
  else
    fail "$case" "$(screen_of $name)"
  fi
  tm send-keys -t $name F1
  check_ended "$case: F1 ends the run" $name 0 >/dev/null

  # At 80 x 25 the table is as without the coach, colours and all.
  local plain=coach-plain coached=coach-80x25 a b
  start_pane "$WORK/$plain" $plain 80 25 "" : "2>game.err" --seed 3
  start_coach $coached 80 25 --seed 3
  if wait_wager $plain && wait_wager $coached; then
    sleep 0.3
    a=$(tm capture-pane -e -p -t $plain)
    b=$(tm capture-pane -e -p -t $coached)
    if [ "$a" = "$b" ]; then
      pass "80x25 --coach: the table cell for cell as without the coach"
    else
      fail "80x25 --coach: the table cell for cell as without the coach" "$(diff <(echo "$a") <(echo "$b") | cat -v | head -20)"
    fi
  else
    fail "80x25 --coach: the table cell for cell as without the coach" "no wager prompt" \
      "$(screen_of $coached)"
  fi
  tm send-keys -t $plain F1
  tm send-keys -t $coached F1
  check_ended "80x25: F1 ends the plain run" $plain 0 >/dev/null
  check_ended "80x25 --coach: F1 ends the run" $coached 0 >/dev/null
  # Told before the table was drawn, and again after the farewell, the size the pane needs.
  local notice="dealerduel: the coach's pane needs a terminal of 110 x 25 or 80 x 33; this one is 80 x 25, so the game is played without it."
  if [ "$(grep -cxF -- "$notice" "$WORK/$coached/game.err")" = 2 ] &&
    [ "$(head -1 "$WORK/$coached/game.err")" = "$notice" ]; then
    pass "80x25 --coach: the size the pane needs, before the table and after the farewell"
  else
    fail "80x25 --coach: the size the pane needs, before the table and after the farewell" \
      "$(cat "$WORK/$coached/game.err")"
  fi
}
