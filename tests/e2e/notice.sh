# A terminal one row short (80 x 24, most terminal windows' default): the game stands still
# behind the notice, throws away what is typed there, and goes on where it stood once the
# table can be seen. Sourced by run.sh; the case runs in the background in its own pane.

PLAYING_CASES+=(one_row_short ctrl_c_at_the_notice)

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
