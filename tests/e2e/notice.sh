# A terminal one row short (80 x 24, most terminal windows' default): the game stands still
# behind the notice, throws away what is typed there, and goes on where it stood once the
# table can be seen. Sourced by run.sh; the case runs in the background in its own pane.

PLAYING_CASES+=(one_row_short ctrl_c_at_the_notice esc_at_the_notice)

one_row_short() {
  local name=short dir="$WORK/short" at_start shrunk i tries
  start_in "$dir" $name 80 24
  if ! wait_for $name "Make the window one row taller."; then
    fail "80x24: the notice says to make the window one row taller" "$(screen_of $name)"
    tm send-keys -t $name F1
    return
  fi
  pass "80x24: the notice says to make the window one row taller"
  at_start=$(tm capture-pane -e -p -t $name)
  # A wager and RETURN a second for 16 s: the intro and the welcome pause together take about
  # 8 s, so a game that played on behind the notice would take these as wagers.
  for ((i = 0; i < 16; i++)); do
    tm send-keys -t $name -l 5
    tm send-keys -t $name Enter
    sleep 1
  done
  if screen_of $name | grep -qF "╒" || ! screen_of $name | grep -qF "one row taller"; then
    fail "80x24: the notice stays while keys are typed" "$(screen_of $name)"
  fi
  tm resize-window -t $name -x 80 -y 25
  # The intro goes on where it stood, then the welcome pause: nothing was played behind the
  # notice, and the keys typed there were thrown away (the wager field is blank, the balance
  # even).
  if wait_for $name "WELCOME TO... BLACKJACK!" && wait_wager $name &&
    [ "$(panel_of $name 21)" = "$(balance_line 0)" ]; then
    pass "80x24 then 80x25: nothing played behind the notice, the intro and the welcome follow"
  else
    fail "80x24 then 80x25: nothing played behind the notice, the intro and the welcome follow" \
      "$(screen_of $name)"
    tm send-keys -t $name F1
    return
  fi
  tm resize-window -t $name -x 80 -y 24
  for ((tries = 0; tries < 50; tries++)); do
    shrunk=$(tm capture-pane -e -p -t $name)
    [[ $shrunk == *"one row taller"* ]] && break
    sleep 0.1
  done
  if [ "$shrunk" = "$at_start" ]; then
    pass "80x24: the notice after a shrink is the notice at start, colours and all"
  else
    fail "80x24: the notice after a shrink is the notice at start, colours and all" \
      "at start: $(cat -v <<<"$at_start" | grep -v '^$')" \
      "after the shrink: $(cat -v <<<"$shrunk" | grep -v '^$')"
  fi
  tm send-keys -t $name F1
  check_ended "80x24: F1 at the notice ends the run and gives the terminal back" $name 0 &&
    pass "80x24: F1 at the notice ends the run and gives the terminal back"
}

ctrl_c_at_the_notice() {
  local name=short-ctrlc dir="$WORK/short-ctrlc"
  start_in "$dir" $name 80 24
  if ! wait_for $name "Make the window one row taller."; then
    fail "80x24: Ctrl-C at the notice ends the run" "$(screen_of $name)"
    tm send-keys -t $name F1
    return
  fi
  tm send-keys -t $name C-c
  check_ended "80x24: Ctrl-C at the notice ends the run and gives the terminal back" $name 0 &&
    pass "80x24: Ctrl-C at the notice ends the run and gives the terminal back"
}

# ESC at the notice leaves as F1 does there: in the intro the balance is not loaded yet and its
# file stays byte for byte; at the wager prompt it is saved. A key sent as an escape sequence
# (an arrow) is no lone ESC: the game stays at the notice.
esc_at_the_notice() {
  local name dir before place
  for place in intro wager; do
    name=short-esc-$place dir="$WORK/short-esc-$place"
    mkdir -p "$dir"
    before="by hand${CRLF}Balance# = 77${CRLF}${CRLF}a fourth line${CRLF}"
    printf '%s' "$before" >"$dir/VELMOR.DAT"
    if [ $place = intro ]; then
      start_in "$dir" $name 80 24
    else
      start_in "$dir" $name 80 25
      if ! wait_wager $name; then
        fail "80x24, ESC at the notice over the wager prompt: the prompt comes up" \
          "$(screen_of $name)"
        tm send-keys -t $name F1
        continue
      fi
      tm resize-window -t $name -x 80 -y 24
    fi
    if ! wait_for $name "Make the window one row taller."; then
      fail "80x24, ESC at the notice in the $place: the notice comes up" "$(screen_of $name)"
      tm send-keys -t $name F1
      continue
    fi
    tm send-keys -t $name Up
    sleep 0.5
    if ! screen_of $name | grep -qF "one row taller" || [ -e "$WORK/$name.status" ]; then
      fail "80x24: an arrow key at the notice in the $place does not leave" "$(screen_of $name)"
      continue
    fi
    tm send-keys -t $name Escape
    if [ $place = intro ]; then
      SAVED=$before
    else
      saved_file "Balance# =  77 "
    fi
    check_ended "80x24: ESC at the notice in the $place ends the run and gives the terminal back" \
      $name 0 &&
      check_farewell "80x24: ESC at the notice in the $place: the farewell at the shell" $name &&
      check_bytes "80x24: ESC at the notice in the $place: the balance file as F1 leaves it" \
        "$dir/VELMOR.DAT" "$SAVED" &&
      pass "80x24: ESC at the notice in the $place leaves as F1 does: the farewell, the file"
  done
}
