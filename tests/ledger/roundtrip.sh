#!/usr/bin/env bash
# The hand log read back: simulated rounds written with --log and read by --stats give every
# count of the simulator's own report (rounds, hands, wins, pushes, losses, naturals, five-card
# wins, doubles, splits, the dealer's played and bust hands, the net and the wagered pounds),
# for each strategy, a wager that pays halves, a fresh deck, the coach's fields and the logs of
# several threads read as one run. Usage: roundtrip.sh path/to/dealerduel
set -u
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/dealerduel" >&2
  exit 2
fi
BIN=$(realpath "$1")
command -v python3 >/dev/null || { echo "SKIP: python3 is missing (scripts/setup.sh)"; exit 77; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/dealerduel-roundtrip.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export LC_ALL=C.UTF-8
source "$(dirname "$(realpath "$0")")/../support/tally.sh"

# roundtrip NAME THREADS SIMULATE-ARGS...: the simulator's report against the ledger of its logs.
roundtrip() {
  local name=$1 threads=$2
  shift 2
  rm -f "$WORK"/rt.log*
  if ! "$BIN" --simulate "$@" --threads "$threads" --log "$WORK/rt.log" --json \
    </dev/null >"$WORK/sim.json" 2>"$WORK/sim.err"; then
    fail "$name" "the simulation failed: $(cat "$WORK/sim.err")"
    return
  fi
  local logs=("$WORK/rt.log")
  if [ "$threads" -gt 1 ]; then
    logs=()
    for ((t = 1; t <= threads; t++)); do logs+=("$WORK/rt.log.$t"); done
  fi
  if ! "$BIN" --stats "${logs[@]}" --json </dev/null >"$WORK/stats.json" 2>"$WORK/stats.err"; then
    fail "$name" "--stats failed: $(cat "$WORK/stats.err")"
    return
  fi
  local differ
  differ=$(python3 - "$WORK/sim.json" "$WORK/stats.json" "$threads" <<'PY'
import json, sys
sim = json.load(open(sys.argv[1]))
led = json.load(open(sys.argv[2]))
threads = int(sys.argv[3])
faults = []
def same(what, a, b, close=False):
    if (abs(a - b) > 1e-4) if close else a != b:
        faults.append(f"{what}: the simulator {a}, the ledger {b}")
for key in ["rounds", "hands", "wins", "pushes", "losses", "naturals", "five_card_wins",
            "doubles", "splits", "dealer_played", "dealer_busts"]:
    same(key, sim[key], led[key])
same("net", sim["net_pounds"], led["net"])
same("wagered", sim["rounds"] * sim["wager"], led["wagered"])
same("dealer busts in the final hands", sim["dealer_final"]["bust"], led["dealer_busts"])
same("result per round (%)", sim["result_per_round_percent"]["mean"],
     100 * led["net_per_wager"], close=True)
if threads == 1:
    same("last balance", sim["net_pounds"], led["last_balance"])
for key in ["unreadable", "cut_lines", "unknown_rounds", "left_out_by_since"]:
    same(key, 0, led[key])
if sim["strategy"] == "coach":
    same("rounds with the coach's fields", sim["rounds"], led["coach_rounds"])
print("\n".join(faults))
PY
  )
  if [ $? -eq 0 ] && [ -z "$differ" ]; then
    pass "$name"
  else
    mapfile -t lines <<<"$differ"
    fail "$name" "${lines[@]}"
  fi
}

roundtrip "basic strategy, 3000 rounds: every count of the log is the simulator's" 1 \
  3000 --seed 5
roundtrip "standing, a wager of 7 (naturals pay halves)" 1 2000 --seed 9 --strategy stand --wager 7
roundtrip "the dealer's strategy on a fresh deck each round" 1 2000 --seed 3 --strategy dealer \
  --fresh-deck
roundtrip "three threads' logs read as one run add up to the run's report" 3 1500 --seed 11
roundtrip "the coach's lines, with its values, costs and round values" 1 40 --seed 2 \
  --strategy coach --round-values
summary
