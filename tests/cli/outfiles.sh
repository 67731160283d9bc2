#!/usr/bin/env bash
# The files the real binary writes besides the balance: the chart of --plot (never one of the
# logs it reads, never half written over the old one), the hand logs of --simulate --log (all
# opened before any is made, no run mixed into an old one unless --append, whole lines under
# a file size limit), and the planted-link rule for --plot and --log (as root).
# Usage: outfiles.sh path/to/dealerduel
set -u
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/dealerduel" >&2
  exit 2
fi
BIN=$(realpath "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/dealerduel-outfiles.XXXXXX")
trap 'chmod -R u+rwx "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
export LC_ALL=C.UTF-8
umask 022
source "$(dirname "$(realpath "$0")")/../support/tally.sh"

# run ARGS...: the binary with no terminal on any side; sets status, out and err.
run() {
  "$BIN" "$@" </dev/null >"$WORK/out" 2>"$WORK/err"
  status=$?
  out=$(cat "$WORK/out")
  err=$(cat "$WORK/err")
}
# run_limited KB ARGS...: run under a file size limit of KB kilobytes.
run_limited() {
  local kb=$1
  shift
  (ulimit -f "$kb" && exec "$BIN" "$@") </dev/null >"$WORK/out" 2>"$WORK/err"
  status=$?
  out=$(cat "$WORK/out")
  err=$(cat "$WORK/err")
}
# Names in a folder, hidden ones too, sorted on one line.
names() { (cd "$1" && ls -A | sort | tr '\n' ' '); }

cd "$WORK" || exit 1
LOG_LINE='round=1 wager=10 main=AS,KD main-play=- dealer=9C,7H main-result=natural:+15 balance=1015 time=2026-12-24T20:00:00+00:00'
mkdir stats
printf '%s\n' "$LOG_LINE" >stats/a.log
ln stats/a.log stats/hard.log
ln -s a.log stats/soft.log
original=$(cat stats/a.log)

# --- --plot naming one of the logs it reads, by any name: refused, status 2, the log unchanged
for plot in stats/a.log ./stats/a.log stats/hard.log stats/soft.log; do
  run --stats stats/a.log --plot "$plot"
  if [ $status -eq 2 ] && [ -z "$out" ] &&
    [ "$err" = "dealerduel: --plot $plot is the hand log stats/a.log that --stats reads" ] &&
    [ "$(cat stats/a.log)" = "$original" ] && [ -L stats/soft.log ]; then
    pass "--plot $plot, one of the logs read, is refused"
  else
    fail "--plot $plot, one of the logs read" "status $status" "stderr: $err" \
      "log now: $(head -c 80 stats/a.log)"
  fi
done

# --- a new chart: 0666 less the umask; an old one is replaced whole and keeps its mode
run --stats stats/a.log --plot stats/new.svg
new_mode=$(stat -c %a stats/new.svg 2>/dev/null)
printf 'the old chart\n' >stats/old.svg
chmod 600 stats/old.svg
run --stats stats/a.log --plot stats/old.svg
if [ $status -eq 0 ] && [ "$new_mode" = 644 ] && [ "$(stat -c %a stats/old.svg)" = 600 ] &&
  grep -q '^<svg' stats/old.svg && cmp -s stats/new.svg stats/old.svg &&
  [ "$(names stats)" = "a.log hard.log new.svg old.svg soft.log " ]; then
  pass "--plot writes a new chart 0644 under umask 022, an old one keeps its mode"
else
  fail "--plot's modes" "status $status" "stderr: $err" "new $new_mode" \
    "old $(stat -c %a stats/old.svg)" "names: $(names stats)"
fi

# --- a chart that does not fit (a file size limit of 1 KB): the old chart stays as it was, and
# nothing is left beside it
mkdir full
printf 'the old chart\n' >full/chart.svg
run_limited 1 --stats stats/a.log --plot full/chart.svg
if [ $status -eq 1 ] && [ "$(cat full/chart.svg)" = "the old chart" ] &&
  [ "$err" = "dealerduel: cannot write the chart full/chart.svg: File too large" ] &&
  [ "$(names full)" = "chart.svg " ]; then
  pass "--plot whose write fails leaves the old chart as it was"
else
  fail "--plot whose write fails" "status $status" "stderr: $err" \
    "chart now: $(head -c 80 full/chart.svg)" "names: $(names full)"
fi

# --- --simulate --threads 3 --log FILE where FILE.3 cannot be made: refused before a round,
# status 2, and FILE.1 and FILE.2 are not left behind; FILE.3 a folder: nothing made either
mkdir sim
ln -s "$WORK/no-such-dir/x" sim/hands.log.3
run --simulate 30 --threads 3 --log sim/hands.log
made=$(names sim)
rm sim/hands.log.3
mkdir sim/hands.log.3
run --simulate 30 --threads 3 --log sim/hands.log
if [ $status -eq 2 ] && [ "$made" = "hands.log.3 " ] && [ "$(names sim)" = "hands.log.3 " ] &&
  [ "$err" = "dealerduel: cannot open the hand log sim/hands.log.3: Is a directory" ]; then
  pass "--simulate --threads --log makes no file when one of them cannot be opened"
else
  fail "--simulate --threads --log, one file that cannot be opened" "status $status" \
    "stderr: $err" "after the dangling link: $made" "after the folder: $(names sim)"
fi
rmdir sim/hands.log.3

# --- a log that holds lines already: refused (status 2, nothing written or made) unless
# --append, with one thread and with several
# The lines without their time of day, which two runs may have in different seconds.
timeless() { sed 's/ time=[^ ]*//' "$1"; }
run --simulate 20 --seed 5 --log sim/one.log
first=$(timeless sim/one.log)
run --simulate 20 --seed 5 --log sim/one.log
refused_one="$status|$err|$(cat sim/one.log | wc -l)"
run --simulate 20 --seed 5 --log sim/one.log --append
if [ "$refused_one" = "2|dealerduel: the hand log sim/one.log holds lines already; --append adds this run's after them, or name another file|20" ] &&
  [ $status -eq 0 ] && [ "$(timeless sim/one.log)" = "$first"$'\n'"$first" ]; then
  pass "--simulate --log refuses a log that holds lines, --append adds to it"
else
  fail "--simulate --log into a log that holds lines" "refused: $refused_one" \
    "--append: status $status, $(wc -l <sim/one.log) lines" "stderr: $err"
fi
printf '%s\n' "$LOG_LINE" >sim/many.log.2
run --simulate 20 --threads 2 --log sim/many.log
if [ $status -eq 2 ] && [ "$(names sim)" = "many.log.2 one.log " ] &&
  [ "$err" = "dealerduel: the hand log sim/many.log.2 holds lines already; --append adds this run's after them, or name another file" ]; then
  pass "--simulate --threads --log refuses when one of the files holds lines, making none"
else
  fail "--simulate --threads --log, one file holding lines" "status $status" "stderr: $err" \
    "names: $(names sim)"
fi
: >sim/empty.log
run --simulate 20 --log sim/empty.log
if [ $status -eq 0 ] && [ "$(wc -l <sim/empty.log)" = 20 ]; then
  pass "--simulate --log writes into an empty file there"
else
  fail "--simulate --log into an empty file" "status $status" "stderr: $err"
fi
run --simulate 20 --append
append_alone="$status|$(head -1 "$WORK/err")"
run --append
if [ "$append_alone" = "2|dealerduel: --append goes with --log" ] && [ $status -eq 2 ] &&
  [ "$(head -1 "$WORK/err")" = "dealerduel: --append goes with --simulate" ]; then
  pass "--append without --simulate --log is a usage error"
else
  fail "--append alone" "with --simulate: $append_alone" \
    "without: status $status, $(head -1 "$WORK/err")"
fi

# --- a file size limit of 8 KB under a log written in blocks: whole lines only, and the
# notice names the first round missing
run_limited 8 --simulate 2000 --seed 2 --log sim/limited.log
lines=$(wc -l <sim/limited.log)
next=$((lines + 1))
if [ $status -eq 1 ] && [ "$(tail -c 1 sim/limited.log | od -An -c | tr -d ' ')" = '\n' ] &&
  [ "$lines" -gt 10 ] && [ "$(tail -1 sim/limited.log | cut -d' ' -f1)" = "round=$lines" ] &&
  [ "$err" = "dealerduel: the hand log sim/limited.log stopped at round $next: File too large; that round and the ones after it are not logged" ]; then
  pass "--simulate --log under a file size limit keeps whole lines and names the first missing"
else
  fail "--simulate --log under a file size limit" "status $status" "stderr: $err" \
    "lines $lines, size $(stat -c %s sim/limited.log)" "last: $(tail -c 60 sim/limited.log)"
fi

# --- /dev/stdout into a pipe, and the shell's >(...): links in /proc to a pipe, written into
piped=$("$BIN" --simulate 3 --seed 1 --log /dev/stdout </dev/null 2>"$WORK/err" | grep -c '^round=')
"$BIN" --simulate 3 --seed 1 --log >(cat >"$WORK/substituted.log") </dev/null >/dev/null 2>>"$WORK/err"
wait $!  # the substituted cat, which ends once the run has closed the pipe
plotted=$("$BIN" --stats stats/a.log --plot /dev/stdout </dev/null 2>>"$WORK/err" | grep -c '^<svg')
if [ "$piped" = 3 ] && [ "$plotted" = 1 ] && [ -z "$(cat "$WORK/err")" ] &&
  [ "$(grep -c '^round=' "$WORK/substituted.log")" = 3 ]; then
  pass "--log and --plot into /dev/stdout and >(...) write into the pipe"
else
  fail "--log and --plot into a pipe by its /proc link" "piped $piped, plotted $plotted" \
    "substituted: $(wc -l <"$WORK/substituted.log" 2>&1)" "stderr: $(cat "$WORK/err")"
fi

# --- links another user may have planted in a folder everyone may write to, naming root's own
# 0600 files: --plot, the game's --log and the simulator's --log refuse them (status 1 for the
# chart, 2 for a log) and the files are untouched
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the planted links need root (another user's link)"
else
  # Not sticky: the kernel's protected_symlinks would refuse the links there on its own.
  mkdir pub
  chmod 777 pub
  for name in chart hands sim simmany; do
    printf "root's own %s\n" "$name" >"root-$name"
    chmod 600 "root-$name"
  done
  ln -s "$WORK/root-chart" pub/chart.svg
  ln -s "$WORK/root-hands" pub/hands.log
  ln -s "$WORK/root-sim" pub/sim.log
  ln -s "$WORK/root-simmany" pub/many.log.2
  chown -h 65534:65534 pub/chart.svg pub/hands.log pub/sim.log pub/many.log.2
  planted() { echo "dealerduel: $1 is a symbolic link made by another user in a folder others can write to, and is not followed; remove it, or make the link yourself"; }
  untouched() {
    for name in chart hands sim simmany; do
      [ "$(cat "root-$name")" = "root's own $name" ] || return 1
    done
    [ "$(names pub)" = "chart.svg hands.log many.log.2 sim.log " ]
  }
  run --stats stats/a.log --plot pub/chart.svg
  plot="$status|$err"
  run --log pub/hands.log
  game="$status|$err"
  run --simulate 10 --log pub/sim.log
  sim="$status|$err"
  run --simulate 10 --threads 2 --log pub/many.log
  if [ "$plot" = "1|$(planted pub/chart.svg)" ] && [ "$game" = "2|$(planted pub/hands.log)" ] &&
    [ "$sim" = "2|$(planted pub/sim.log)" ] && [ $status -eq 2 ] &&
    [ "$err" = "$(planted pub/many.log.2)" ] && untouched; then
    pass "--plot and --log refuse a link another user planted; root's files untouched"
  else
    fail "planted links" "plot: $plot" "game: $game" "sim: $sim" "threads: $status $err" \
      "names: $(names pub)" "$(head -c 60 root-chart root-hands root-sim root-simmany)"
  fi
  # The same folder, links of root's own: followed.
  ln -s "$WORK/root-chart" pub/mine.svg
  run --stats stats/a.log --plot pub/mine.svg
  if [ $status -eq 0 ] && [ -L pub/mine.svg ] && grep -q '^<svg' root-chart &&
    [ "$(stat -c %a root-chart)" = 600 ]; then
    pass "--plot follows the runner's own link, and the chart keeps the file's mode"
  else
    fail "--plot through the runner's own link" "status $status" "stderr: $err"
  fi
fi

summary
