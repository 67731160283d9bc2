#!/bin/sh
# Memcheck over a soak: no memory errors, and nothing lost (definite or indirect leaks count as
# errors). Says SKIP and exits 77 where valgrind is not installed.
soak=$1
shift
if ! command -v valgrind >/dev/null 2>&1; then
  echo "SKIP: valgrind is not installed (scripts/setup.sh installs it); memcheck not run"
  exit 77
fi
exec valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  "$soak" "$@"
