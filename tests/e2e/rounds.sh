# Whole rounds played with real keys on the real binary. The cards are random, so each round is
# read back from the pane as it ends and judged by the rules of the table: the faces, the
# totals, the dealer's drawing, the remark, and the balance line changed by what the cards say.
# Sourced by run.sh, which runs each case below in the background in its own pane.

PLAYING_CASES+=(rounds_standing rounds_hitting)

# Even wagers keep every payout (a natural pays 3 to 2) in whole pounds, so the balance line
# shows the balance exactly; 2000 brings in the thousands comma.
ROUND_WAGERS=(2000 500 60 8)

# The dealer's remarks by the remark index, the last ended hand's total modulo 5.
WIN_REMARKS=("THE CARDS HAVE TURNED AGAINST ME" "I COULD LOSE MY JOB THIS WAY"
  "CHEAT, THOSE ARE THOSE X-RAY GLASSES" "YOU'RE LUCKY AGAIN" "DON'T LOOK AT ME LIKE THAT")
LOSS_REMARKS=("I USUALLY CRUNCH YOUR NUMBERS" "MAYBE YOU NEED A SLOWER CPU" "YOU CAN'T BEAT ME"
  "SOMEONE HAS TO WIN" "THANKS!")
PLAY_PROMPT="◄── PLAY"

# snap NAME: one capture of the pane, as text in ROWS and with its colours in ROWS_E (row r of
# the screen is element r - 1).
snap() {
  local raw
  raw=$(tm capture-pane -e -p -t "$1")
  mapfile -t ROWS_E <<<"$raw"
  mapfile -t ROWS < <(sed 's/\x1b\[[0-9;]*m//g' <<<"$raw")
}

# bg_cells LINE: for a captured line with its colour sequences, one letter a cell: W where the
# background is white, . elsewhere.
bg_cells() {
  local line=$1 out="" bg=49 i=0 k params ps
  while ((i < ${#line})); do
    if [ "${line:i:2}" = $'\e[' ]; then
      params=${line:i+2}
      params=${params%%m*}
      i=$((i + 3 + ${#params}))
      IFS=';' read -ra ps <<<"${params:-0}"
      for ((k = 0; k < ${#ps[@]}; k++)); do
        case ${ps[k]} in
          0 | 49) bg=49 ;;
          4[0-7] | 10[0-7]) bg=${ps[k]} ;;
          38 | 48)
            # 256-colour and direct-colour forms: only a background of palette 7 or 15 is white.
            if [ "${ps[k + 1]:-}" = 5 ]; then
              [ "${ps[k]}" = 48 ] && bg=p${ps[k + 2]:-}
              k=$((k + 2))
            else
              [ "${ps[k]}" = 48 ] && bg=rgb
              k=$((k + 4))
            fi
            ;;
        esac
      done
      continue
    fi
    case $bg in 47 | 107 | p7 | p15) out+=W ;; *) out+=. ;; esac
    i=$((i + 1))
  done
  printf '%s' "$out"
}

# read_hand TOP: the rank labels (top-right corners) of the cards of the hand whose cards
# start on screen row TOP (2 the dealer, 10 the player), into CARDS; the hole card's back
# reads "back". Card n covers columns 6n - 2 to 6n + 2.
read_hand() {
  local top=$1 n label
  CARDS=()
  for ((n = 1; n <= 8; n++)); do
    label=${ROWS[top - 1]:6*n:2}
    label=${label// /}
    [ -z "$label" ] && break
    [ "$label" = "╬╬" ] && label=back
    CARDS+=("$label")
  done
}

# hand_value LABEL...: the hand's TOTAL, and SOFT, its aces still counted 11: every ace counts
# 11 and is taken down to 1 while the hand is over 21.
hand_value() {
  local label
  TOTAL=0 SOFT=0
  for label; do
    case $label in
      A) TOTAL=$((TOTAL + 11)) SOFT=$((SOFT + 1)) ;;
      10 | J | Q | K) TOTAL=$((TOTAL + 10)) ;;
      *) TOTAL=$((TOTAL + label)) ;;
    esac
  done
  while ((TOTAL > 21 && SOFT > 0)); do TOTAL=$((TOTAL - 10)) SOFT=$((SOFT - 1)); done
}

# check_faces TOP WHO: each face of the hand in CARDS is a white block of 7 rows by 5 columns
# with its label in the top-right and bottom-left corners and as many pips of one suit as its
# rank has (twelve round the letter of a court card). Adds to PROBLEMS.
declare -A PIPS=([A]=1 [2]=2 [3]=3 [4]=4 [5]=5 [6]=6 [7]=7 [8]=8 [9]=9 [10]=10 [J]=12 [Q]=12
  [K]=12)
check_faces() {
  local top=$1 who=$2 n r label bottom block pips cells
  for ((n = 1; n <= ${#CARDS[@]}; n++)); do
    label=${CARDS[n - 1]}
    [ "$label" = back ] && continue
    if [ -z "${PIPS[$label]:-}" ]; then
      PROBLEMS+=("$who card $n is labelled '$label'")
      continue
    fi
    bottom=${ROWS[top + 5]:6*n-3:2}
    bottom=${bottom// /}
    [ "$bottom" = "$label" ] ||
      PROBLEMS+=("$who card $n: '$label' at the top right but '$bottom' at the bottom left")
    block=""
    for ((r = top; r < top + 7; r++)); do
      block+=${ROWS[r - 1]:6*n-3:5}
      cells=${BG[r]:6*n-3:5}
      [ "$cells" = WWWWW ] || PROBLEMS+=("$who card $n is not white on row $r ('$cells')")
    done
    pips=${block//[^♠♦♥♣]/}
    [ ${#pips} = "${PIPS[$label]}" ] && [ -z "${pips//${pips:0:1}/}" ] ||
      PROBLEMS+=("$who card $n ($label) shows the pips '$pips'")
  done
}

# whole_table: the last capture has every card in place: it is not one caught while the next
# round clears the table (it clears from the top down).
whole_table() {
  local up=${ROWS[1]:6:2} first=${ROWS[9]:6:2} second=${ROWS[9]:12:2}
  [ -n "${up// /}" ] && [ -n "${first// /}" ] && [ -n "${second// /}" ]
}

# An end of the round that stays on screen through a pause: a remark, "WE PUSH", the five-card
# win or the natural.
round_end_shown() {
  local remark=${ROWS[8]:11:36}
  remark=${remark%"${remark##*[! ]}"}
  [ "${ROWS[12]:15:11}" = "*BLACKJACK*" ] && return 0
  [ "${ROWS[8]:23:7}" = "WE PUSH" ] && return 0
  [ "$remark" = "*** YOU WIN WITH 5 CARDS ***" ] && return 0
  local r
  for r in "${WIN_REMARKS[@]}" "${LOSS_REMARKS[@]}"; do [ "$remark" = "$r" ] && return 0; done
  return 1
}

play_prompt_gone() {
  local line
  line=$(row_of "$2" 13)
  [ "${line:$1:8}" != "$PLAY_PROMPT" ]
}
insurance_gone() { [[ $(row_of "$1" 9) != *INSURANCE* ]]; }

# answer NAME KEY CHECK...: presses KEY at a prompt until "CHECK... NAME" says the prompt is
# gone. The key reader throws away keys typed while it flushes before it reads, so a press
# made too early is made again; the press after the answer is thrown away in its turn.
answer() {
  local name=$1 key=$2 attempt tries
  shift 2
  sleep 0.3 # the flush before the read takes 0.1 s
  for ((attempt = 0; attempt < 5; attempt++)); do
    tm send-keys -t "$name" "$key"
    for ((tries = 0; tries < 20; tries++)); do
      "$@" "$name" && return 0
      sleep 0.1
    done
  done
  return 1
}

# play_round NAME WAGER STRATEGY: one round from a waiting wager prompt to the next one, with
# "stand" always standing and "hit" hitting below 17. Declines insurance. Leaves the last
# capture that showed the round's end in FINAL and FINAL_E, whether insurance was offered in
# OFFERED, and what went wrong in PROBLEMS.
play_round() {
  local name=$1 wager=$2 strategy=$3 tries before at key
  FINAL=() FINAL_E=() OFFERED=0
  if ! type_wager "$name" "$wager"; then
    PROBLEMS+=("the wager entry did not take '$wager' and RETURN")
    return 1
  fi
  for ((tries = 0; tries < 600; tries++)); do
    snap "$name"
    if round_end_shown && whole_table; then
      FINAL=("${ROWS[@]}")
      FINAL_E=("${ROWS_E[@]}")
    fi
    if [ "${ROWS[21]:54:25}" = "WAGER £$(repeat ' ' 18)" ] &&
      [ "$(cursor_of "$name")" = "1 61 21" ]; then
      ((${#FINAL[@]})) && return 0
      PROBLEMS+=("the next wager prompt came without a settled round on the table")
      return 1
    fi
    if [[ ${ROWS[8]:11:9} == INSURANCE && ${ROWS[8]} == *'?????'* ]]; then
      OFFERED=1
      if ! answer "$name" n insurance_gone; then
        PROBLEMS+=("the insurance question did not take 'n'")
        return 1
      fi
      continue
    fi
    if [[ ${ROWS[12]} == *"$PLAY_PROMPT"* ]]; then
      # The prompt stands beside the hand's last card n, from column 6n + 4.
      before=${ROWS[12]%%"$PLAY_PROMPT"*}
      at=${#before}
      read_hand 10
      if ((at != 6 * ${#CARDS[@]} + 3)); then
        PROBLEMS+=("the prompt stands at column $((at + 1)) beside ${#CARDS[@]} cards")
      fi
      hand_value "${CARDS[@]}"
      key=Enter
      [ "$strategy" = hit ] && ((TOTAL < 17)) && key=h
      if ! answer "$name" "$key" play_prompt_gone "$at"; then
        PROBLEMS+=("the action prompt did not take $key")
        return 1
      fi
      continue
    fi
    sleep 0.1
  done
  PROBLEMS+=("the round did not end in 60 s")
  return 1
}

# judge_round WAGER: from the table the round ended with (FINAL), what happened in OUTCOME,
# the change of the balance the cards call for in DELTA, and the faults seen in PROBLEMS.
# REMARK_INDEX follows the game's: set by every player hand that ends by standing or busting.
judge_round() {
  local wager=$1 r n m k remark kind P D player_total=1 dealer_total=1
  ROWS=("${FINAL[@]}")
  ROWS_E=("${FINAL_E[@]}")
  BG=()
  for ((r = 2; r <= 16; r++)); do BG[r]=$(bg_cells "${ROWS_E[r - 1]}"); done
  read_hand 2
  DEALER=("${CARDS[@]}")
  check_faces 2 "the dealer's"
  read_hand 10
  PLAYER=("${CARDS[@]}")
  check_faces 10 "the player's"
  n=${#PLAYER[@]}
  m=${#DEALER[@]}
  hand_value "${PLAYER[@]}"
  P=$TOTAL
  remark=${ROWS[8]:11:36}
  remark=${remark%"${remark##*[! ]}"}

  if [ "${ROWS[12]:15:11}" = "*BLACKJACK*" ]; then
    OUTCOME="a natural, paid 3 to 2"
    DELTA=$((wager * 3 / 2))
    [ "${ROWS[8]:9:20}" = "I DEALT WRONG AGAIN!" ] ||
      PROBLEMS+=("no \"I DEALT WRONG AGAIN!\" on row 9 with the natural")
    ((n == 2 && P == 21)) || PROBLEMS+=("a natural called on ${PLAYER[*]}")
    ((OFFERED)) && PROBLEMS+=("insurance was offered before the natural was paid")
    return
  fi
  if [ "$remark" = "*** YOU WIN WITH 5 CARDS ***" ]; then
    OUTCOME="a five-card win, paid twice the wager"
    DELTA=$((2 * wager))
    ((n == 5 && P < 21)) || PROBLEMS+=("a five-card win called on ${PLAYER[*]}")
    return
  fi

  [ "${DEALER[0]}" = A ] && ((!OFFERED)) && PROBLEMS+=("no insurance offered under an ace")
  [ "${DEALER[0]}" != A ] && ((OFFERED)) && PROBLEMS+=("insurance offered under ${DEALER[0]}")
  if [[ " ${DEALER[*]} " == *" back "* ]]; then
    PROBLEMS+=("the hole card is still face down at the settlement")
    return
  fi
  hand_value "${DEALER[@]}"
  D=$TOTAL
  if ((m == 2 && D == 21)); then
    OUTCOME="the dealer's natural"
    kind=loss player_total=0 dealer_total=0
    ((n == 2)) || PROBLEMS+=("the player drew against the dealer's natural")
  elif ((P > 21)); then
    OUTCOME="a bust"
    kind=loss dealer_total=0
    REMARK_INDEX=$((P % 5))
    ((m == 2)) || PROBLEMS+=("the dealer drew against a bust hand: ${DEALER[*]}")
  else
    REMARK_INDEX=$((P % 5))
    # The dealer draws below 17 and on a soft 17, and stands on anything else.
    for ((k = 2; k < m; k++)); do
      hand_value "${DEALER[@]:0:k}"
      ((TOTAL < 17 || (TOTAL == 17 && SOFT > 0))) ||
        PROBLEMS+=("the dealer drew on ${DEALER[*]:0:k} ($TOTAL)")
    done
    hand_value "${DEALER[@]}"
    ((TOTAL > 17 || (TOTAL == 17 && SOFT == 0))) ||
      PROBLEMS+=("the dealer stood on ${DEALER[*]} ($TOTAL)")
    if ((D > 21)); then
      OUTCOME="the dealer's bust"
      kind=win
      [ "${ROWS[5]:6*m+8:8}" = "*I BUST*" ] || PROBLEMS+=("no \"*I BUST*\" on row 6")
    elif ((P > D)); then
      OUTCOME="$P beats $D" kind=win
    elif ((P == D)); then
      OUTCOME="$P pushes $D" kind=push
    else
      OUTCOME="$P loses to $D" kind=loss
    fi
  fi

  # The totals stand beside the hand's last card: "TOTAL" level with its top pip row, the
  # number with its sign place three rows below.
  if ((player_total)); then
    [ "${ROWS[10]:6*n+2:5}" = TOTAL ] && [[ ${ROWS[13]:6*n+2} == " $P "* ]] ||
      PROBLEMS+=("the player's total $P is not beside the hand: row 11 '${ROWS[10]:6*n+2:5}'," \
        "row 14 '${ROWS[13]:6*n+2:4}'")
  fi
  if ((dealer_total)); then
    [ "${ROWS[4]:6*m+2:5}" = TOTAL ] && [[ ${ROWS[6]:6*m+2} == " $D "* ]] ||
      PROBLEMS+=("the dealer's total $D is not beside the hand: row 5 '${ROWS[4]:6*m+2:5}'," \
        "row 7 '${ROWS[6]:6*m+2:4}'")
  elif [[ ${ROWS[4]} == *TOTAL* ]]; then
    PROBLEMS+=("the dealer's total is shown after $OUTCOME")
  fi
  case $kind in
    win)
      DELTA=$wager
      [ "$remark" = "${WIN_REMARKS[REMARK_INDEX]}" ] ||
        PROBLEMS+=("the remark is '$remark', wanted '${WIN_REMARKS[REMARK_INDEX]}'")
      ;;
    loss)
      DELTA=$((-wager))
      [ "$remark" = "${LOSS_REMARKS[REMARK_INDEX]}" ] ||
        PROBLEMS+=("the remark is '$remark', wanted '${LOSS_REMARKS[REMARK_INDEX]}'")
      ;;
    push)
      DELTA=0
      [ "${ROWS[8]:23:7}" = "WE PUSH" ] || PROBLEMS+=("no \"WE PUSH\" at row 9, column 24")
      ;;
  esac
}

# play_rounds NAME STRATEGY: a first run that plays every wager of ROUND_WAGERS, checks each
# round and the balance line after it, then leaves by ESC and finds the last balance saved.
play_rounds() {
  local name=$1 strategy=$2 balance=0 round=0 wager line legal row blank
  blank=$(repeat ' ' 50)
  REMARK_INDEX=0
  start "$name" 80 25
  if ! wait_wager "$name"; then
    fail "rounds ($strategy): the wager prompt comes up" "$(screen_of "$name")"
    return
  fi
  for wager in "${ROUND_WAGERS[@]}"; do
    round=$((round + 1))
    local case="rounds ($strategy): round $round, £$wager"
    PROBLEMS=()
    if ! play_round "$name" "$wager" "$strategy"; then
      fail "$case" "${PROBLEMS[@]}" "$(screen_of "$name")"
      tm send-keys -t "$name" F1
      return
    fi
    judge_round "$wager"
    line=$(panel_of "$name" 21)
    if [ "$line" != "$(balance_line $((balance + DELTA)))" ]; then
      legal=""
      for change in $((-wager)) 0 "$wager" $((wager * 3 / 2)) $((2 * wager)); do
        [ "$line" = "$(balance_line $((balance + change)))" ] && legal=" (a change of $change)"
      done
      PROBLEMS+=("the balance line reads '$line'$legal; $OUTCOME from $balance wants" \
        "'$(balance_line $((balance + DELTA)))'")
      # Go on from what the game holds, so that one fault is reported once.
      DELTA=$(($(pounds_of "$line") - balance))
    fi
    balance=$((balance + DELTA))
    for ((row = 2; row <= 16; row++)); do
      line=$(row_of "$name" "$row")
      [ "${line:2:50}" = "$blank" ] || {
        PROBLEMS+=("the table is not cleared for the next wager (row $row)")
        break
      }
    done
    if ((${#PROBLEMS[@]})); then
      fail "$case" "player ${PLAYER[*]}, dealer ${DEALER[*]}: $OUTCOME" "${PROBLEMS[@]}" \
        "the round ended with:" "${FINAL[@]}"
    else
      pass "$case: player ${PLAYER[*]}, dealer ${DEALER[*]}: $OUTCOME; balance $balance"
    fi
  done
  tm send-keys -t "$name" Escape
  check_ended "rounds ($strategy): ESC after the rounds" "$name" 0 || return
  if ((balance < 0)); then line="Balance# = -$((-balance)) "; else line="Balance# =  $balance "; fi
  saved_file "$line"
  check_bytes "rounds ($strategy): the file holds the balance shown last, '$line'" \
    "$WORK/$name/VELMOR.DAT" "$SAVED" &&
    pass "rounds ($strategy): the file holds the balance shown last, '$line'"
}

rounds_standing() { play_rounds standing stand; }
rounds_hitting() { play_rounds hitting hit; }
