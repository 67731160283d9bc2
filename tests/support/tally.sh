# The PASS/FAIL tally of a shell test, sourced by it: pass NAME; fail NAME [DETAIL...];
# summary prints the count, and is the status to exit with (0 when nothing failed).
passed=0
failed=0
pass() {
  passed=$((passed + 1))
  echo "PASS: $1"
}
fail() {
  failed=$((failed + 1))
  echo "FAIL: $1"
  shift
  for detail in "$@"; do echo "    $detail"; done
}
summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
