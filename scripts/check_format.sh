#!/usr/bin/env bash
# Checks that every C++ file git knows is formatted as .clang-format says; --fix formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format || true)
[ -n "$format" ] || { echo "check_format: clang-format is not installed (scripts/setup.sh test)"; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.cc')
if [ "${1:-}" = --fix ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if ! "$format" --dry-run --Werror "${files[@]}" 2>/tmp/check_format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/check_format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  rm -f /tmp/check_format.$$
  echo "check_format: run 'make format'"
  exit 1
fi
rm -f /tmp/check_format.$$
echo "check_format: ${#files[@]} files formatted as .clang-format says"
