#!/usr/bin/env bash
# The layer check passes on the tree as it is, and fails on a copy where a lower folder includes
# the game or a peer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../../scripts/check_layers.py
src=$here/../../src
python3 -B "$check" "$src"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
plant() {  # folder/file, the include planted in it
  rm -rf "$work/src"
  cp -R "$src" "$work/src"
  printf '#include "%s"\n' "$2" >>"$work/src/$1"
  if python3 -B "$check" "$work/src" >"$work/out" 2>&1; then
    echo "FAIL: the check passed with $1 including $2"
    failed=1
  elif ! grep -q "$1" "$work/out"; then
    echo "FAIL: the check failed without naming $1"
    failed=1
  else
    echo "ok: $1 including $2 is refused"
  fi
}
plant rules/hand.hpp deck/deck.hpp
plant rules/rules.hpp game/game.hpp
plant deck/deck.cpp game/game.hpp
plant screen/console.hpp game/game.hpp
plant store/balance.cpp screen/console.hpp
plant input/keyboard.cpp store/numbers.hpp
plant base/ports.hpp screen/console.hpp
plant platform/terminal.cpp game/game.hpp
plant game/round.cpp sim/simulate.hpp
plant game/round.cpp coach/odds.hpp
plant coach/odds.cpp sim/strategy.hpp
plant ledger/chart.cpp sim/simulate.hpp
plant logline/line.cpp ledger/stats.hpp
plant logline/line.cpp game/game.hpp
plant logline/line.hpp log/handlog.hpp
plant ledger/stats.cpp log/handlog.hpp
plant ledger/stats.cpp coach/coach.hpp
plant ledger/stats.cpp game/game.hpp
plant ledger/stats.cpp sim/simulate.hpp
plant ledger/stats.cpp cli/options.hpp
plant log/handlog.cpp sim/simulate.hpp
exit $failed
