#!/usr/bin/env bash
# dealerduel --plain, the real binary, with its keys from a pipe and its lines into a file: not
# one escape byte, the keys answer the prompts in order (no flush drops one), the balance saved
# as the lines say, and the same seed and keys give the same lines.
set -u
GAME=$1
WORK=$(mktemp -d "${TMPDIR:-/tmp}/dealerduel-plain.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $1"
  shift
  for line in "$@"; do echo "    $line"; done
  failures=$((failures + 1))
}
pass() { echo "ok: $1"; }

# play DIR KEYS [ARGS...]: one run in DIR, keys from printf's KEYS, lines into DIR/out.
play() {
  local dir=$1 keys=$2
  shift 2
  mkdir -p "$dir"
  (cd "$dir" && printf "$keys" | DEALERDUEL_SOUND=off timeout 60 "$GAME" --plain "$@" >out 2>err)
}

# A whole round: a wager of 10, RETURN at the action prompt (stand), ESC at the next wager. The
# RETURN that places the wager and the RETURN that stands arrive together: the wager prompt's
# flush must not take the second.
play "$WORK/a" '10\r\r\033' --seed 7
status=$?
out="$WORK/a/out"
if [ $status -ne 0 ]; then
  fail "a piped round ends with status 0" "status $status" "$(cat "$WORK/a/err")"
fi
if LC_ALL=C grep -q $'\x1b' "$out"; then
  fail "the lines hold no escape byte" "$(od -c "$out" | head -5)"
else
  pass "the lines hold no escape byte"
fi
if LC_ALL=C grep -q '[^[:print:]]' <(LC_ALL=C tr -d '\200-\377' <"$out"); then
  fail "the lines are text and newlines alone" "$(od -c "$out" | head -5)"
fi
if grep -q '^You stand on ' "$out" && [ "$(grep -c '^Wager?' "$out")" -eq 2 ]; then
  pass "the piped keys answer the prompts in order"
else
  fail "the piped keys answer the prompts in order" "$(cat "$out")"
fi
said=$(grep '^Balance .* saved in VELMOR.DAT\.$' "$out" | sed 's/^Balance \(.*\) saved.*/\1/')
ended=$(grep '^Balance \(minus \)\?£[0-9,.]*\.$' "$out" | tail -1 | sed 's/^Balance \(.*\)\.$/\1/')
stored=$(grep -a 'Balance# =' "$WORK/a/VELMOR.DAT" 2>/dev/null | sed 's/.*= *\([^ ]*\).*/\1/' | tr -d '\r')
want=$(printf '%s' "$ended" | sed 's/^minus /-/; s/£//; s/,//g')
if [ -n "$said" ] && [ "$said" = "$ended" ] && [ "$stored" = "$want" ]; then
  pass "the balance saved is the round's ($ended)"
else
  fail "the balance saved is the round's" "said '$said', round '$ended', file '$stored'"
fi

play "$WORK/b" '10\r\r\033' --seed 7
if cmp -s "$out" "$WORK/b/out"; then
  pass "the same seed and keys give the same lines"
else
  fail "the same seed and keys give the same lines" "$(diff "$out" "$WORK/b/out" | head)"
fi

# Keys that run out leave as F1 does: the balance is saved.
play "$WORK/c" '10\r' --seed 7
status=$?
if [ $status -eq 0 ] && grep -q 'saved in VELMOR.DAT' "$WORK/c/out" && [ -s "$WORK/c/VELMOR.DAT" ]; then
  pass "keys that run out leave, saving the balance"
else
  fail "keys that run out leave, saving the balance" "status $status" "$(tail -3 "$WORK/c/out")"
fi

[ $failures -eq 0 ]
