#!/usr/bin/env bash
# The Debian package and `cmake --install`. Builds the package as `make deb` does and checks its
# files, fields and Depends, runs lintian (any error fails), installs it, runs the game and finds
# its manual page from another folder, removes it and checks that nothing of it is left; then
# installs a build of the game under a prefix of its own and checks the same there.
#
# As root, where dealerduel is not installed already, the package is installed for real with
# apt-get and purged at the end. Anywhere else (not root, a dealerduel the machine's owner
# installed, dpkg told to leave manual pages out, or DEALERDUEL_PACKAGE_SCRATCH=1) it is unpacked
# into a scratch root instead, and the test says so.
# Usage: check.sh SOURCE_DIR PACKAGE_BUILD_DIR INSTALL_BUILD_DIR
#   PACKAGE_BUILD_DIR: where the package's own release build goes (kept for the next run)
#   INSTALL_BUILD_DIR: a build of the game whose `cmake --install` is checked
set -u
if [ $# -ne 3 ] || [ ! -f "$1/scripts/deb.sh" ] || [ ! -f "$3/CMakeCache.txt" ]; then
  echo "usage: $0 SOURCE_DIR PACKAGE_BUILD_DIR INSTALL_BUILD_DIR" >&2
  exit 2
fi
SRC=$(realpath "$1")
PKG_BUILD=$(realpath -m "$2")
INSTALL_BUILD=$(realpath "$3")
for tool in dpkg-deb dpkg-shlibdeps lintian man gzip readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh test installs it); the package is not checked"
    exit 77
  fi
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/dealerduel-package.XXXXXX")
chmod 755 "$WORK"
installed_here=0
cleanup() {
  if [ $installed_here -eq 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq dealerduel >/dev/null 2>&1
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

source "$(dirname "$(realpath "$0")")/../support/tally.sh"
cache_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }
version=$(cache_value "$INSTALL_BUILD" CMAKE_PROJECT_VERSION)
arch=$(dpkg --print-architecture)

# The package, built as `make deb` builds it; at a lower priority, so that the compiler does not
# crowd the terminal tests that run beside it.
if ! deb=$(nice -n 10 "$SRC/scripts/deb.sh" "$PKG_BUILD" "$WORK/out" >"$WORK/deb.log" 2>&1 &&
  tail -n 1 "$WORK/deb.log") || [ ! -f "$deb" ]; then
  fail "make deb's script builds no package" "$(tail -n 20 "$WORK/deb.log")"
  summary
  exit 1
fi
if [ "$(basename "$deb")" = "dealerduel_${version}_${arch}.deb" ]; then
  pass "the package is $(basename "$deb")"
else
  fail "the package's file name" "expected dealerduel_${version}_${arch}.deb, got $(basename "$deb")"
fi

# Its files: the game in /usr/games (Debian's place for games), the manual page compressed in
# section 6, the copyright file and the changelog of a native package; all root's, nothing
# writable but by root.
expected="drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/games/
-rwxr-xr-x root/root ./usr/games/dealerduel
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/dealerduel/
-rw-r--r-- root/root ./usr/share/doc/dealerduel/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/dealerduel/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man6/
-rw-r--r-- root/root ./usr/share/man/man6/dealerduel.6.gz"
listing=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }')
if [ "$listing" = "$expected" ]; then
  pass "the package holds the game, its manual page, copyright and changelog, owned by root"
else
  fail "the package's files" "$(diff <(echo "$expected") <(echo "$listing"))"
fi

# Its fields.
field() { dpkg-deb -f "$deb" "$1"; }
fields="$(field Package) $(field Version) $(field Architecture) $(field Section) $(field Priority)"
if [ "$fields" = "dealerduel $version $arch games optional" ]; then
  pass "Package, Version, Architecture, Section and Priority: $fields"
else
  fail "the package's fields" "expected: dealerduel $version $arch games optional" "got: $fields"
fi

# Depends names the package of every library the binary links, with the version dpkg-shlibdeps
# found for it.
dpkg-deb -x "$deb" "$WORK/root"
bin="$WORK/root/usr/games/dealerduel"
depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
missing=""
needed=$(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
for lib in $needed; do
  owners=$(dpkg-query -S "*/$lib" 2>/dev/null | grep -F "/$lib" | sed 's/[:,].*//' | sort -u)
  found=0
  for owner in $owners; do
    grep -Fxq "$owner" <<<"$names" && found=1
  done
  [ $found -eq 1 ] || missing+=" $lib (from: ${owners:-no package})"
done
unversioned=$(tr ',' '\n' <<<"$depends" | grep -v '(>= ' || true)
if [ -n "$needed" ] && [ -z "$missing" ] && [ -z "$unversioned" ]; then
  pass "Depends covers every library the binary links, with versions: $depends"
else
  fail "Depends and the libraries the binary links" "Depends: $depends" "missing:$missing" \
    "without a version: $unversioned"
fi

# The binary: stripped, and hardened as Debian builds its programs (position independent, the
# relocations read-only and bound at the start).
sections=$(readelf -S "$bin")
dynamic=$(readelf -d "$bin")
header=$(readelf -h "$bin")
if ! grep -q '\.symtab' <<<"$sections" && grep -q 'GNU_RELRO' <(readelf -l "$bin") &&
  grep -q 'BIND_NOW' <<<"$dynamic" && grep -q 'Type: *DYN' <<<"$header"; then
  pass "the packaged binary is stripped, position independent, with full RELRO"
else
  fail "the packaged binary's build" "$(grep -c '\.symtab' <<<"$sections") symbol tables" \
    "$(grep -E 'FLAGS|BIND_NOW' <<<"$dynamic")" "$(grep 'Type:' <<<"$header")"
fi

# lintian: no error. Its warnings and notes are printed for the record.
lintian -I --pedantic "$deb" >"$WORK/lintian.log" 2>&1
lintian_status=$?
lintian_out=$(grep -v '^running with root privileges' "$WORK/lintian.log")
[ -n "$lintian_out" ] && echo "$lintian_out" | sed 's/^/    lintian: /'
if [ "$lintian_status" -eq 0 ] && ! grep -q '^E:' <<<"$lintian_out"; then
  pass "lintian finds no error ($(grep -c '^[WIP]:' <<<"$lintian_out") warnings, notes and pedantic remarks)"
else
  fail "lintian finds errors (status $lintian_status)" "$(grep '^E:' <<<"$lintian_out")"
fi

# The manual page says the version the game prints.
if grep -q "^\.TH DEALERDUEL 6 .*\"dealerduel $version\"" "$SRC/man/dealerduel.6"; then
  pass "the manual page is of version $version"
else
  fail "the manual page's version" "$(grep '^\.TH' "$SRC/man/dealerduel.6")" "the project: $version"
fi

# The install. A player's login shell has /usr/games on its PATH (root's has not, by Debian's
# choice), so the game is looked for from the login shell of an unprivileged user.
status() { dpkg-query -W -f='${Status}' dealerduel 2>/dev/null; }
excluded=$(cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null | grep -E '^path-exclude[= ]+/usr/share/(man|doc)')
scratch=""
if [ "$(id -u)" -ne 0 ]; then
  scratch="not root"
elif [ -n "$(status)" ] && [ "$(status)" != "unknown ok not-installed" ]; then
  scratch="dealerduel is installed on this machine already ($(status)): it is left alone"
elif [ -n "$excluded" ]; then
  scratch="dpkg leaves out what the package installs ($excluded)"
elif [ "${DEALERDUEL_PACKAGE_SCRATCH:-}" = 1 ]; then
  scratch="DEALERDUEL_PACKAGE_SCRATCH=1"
elif ! command -v apt-get >/dev/null || ! id nobody >/dev/null 2>&1; then
  scratch="no apt-get or no user nobody"
fi

if [ -z "$scratch" ]; then
  if DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=120 "$deb" \
    >"$WORK/apt.log" 2>&1; then
    installed_here=1
    pass "apt-get installs the package"
  else
    fail "apt-get install" "$(tail -n 20 "$WORK/apt.log")"
  fi
  # --version's first line is the name and version; the copyright and the licence follow.
  session=$(runuser -u nobody -- env -i sh -lc \
    'cd / && command -v dealerduel && dealerduel --version | head -n 1 && man -w dealerduel' 2>&1)
  want="/usr/games/dealerduel
dealerduel $version
/usr/share/man/man6/dealerduel.6.gz"
  if [ "$session" = "$want" ]; then
    pass "a login shell finds the game on its PATH and its manual page, from /"
  else
    fail "the installed game from a login shell" "expected:" "$want" "got:" "$session"
  fi
  page=$(cd / && MANWIDTH=80 man -P cat dealerduel 2>&1)
  if grep -q 'blackjack for the terminal, one player against the house' <<<"$page"; then
    pass "man dealerduel shows the page"
  else
    fail "man dealerduel" "$(head -n 5 <<<"$page")"
  fi

  if DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=120 dealerduel \
    >"$WORK/apt.log" 2>&1; then
    installed_here=0
  fi
  left=""
  while read -r entry; do
    path=${entry#.}
    case $path in
      */) [ "$path" = /usr/share/doc/dealerduel/ ] && [ -e "$path" ] && left+=" $path" ;;
      *) { [ -e "$path" ] || [ -L "$path" ]; } && left+=" $path" ;;
    esac
  done < <(dpkg-deb -c "$deb" | awk '{ print $6 }')
  if [ $installed_here -eq 0 ] && [ -z "$left" ] && [[ "$(status)" != *" installed" ]] &&
    [[ "$(status)" != *config-files ]] &&
    ! man -w dealerduel >/dev/null 2>&1; then
    pass "apt-get purge leaves nothing of the package behind"
  else
    fail "apt-get purge" "left:$left" "status: $(status)" "$(tail -n 5 "$WORK/apt.log")"
  fi
else
  echo "NOTE: the package is unpacked into a scratch root, not installed: $scratch"
  elsewhere="$WORK/elsewhere"
  mkdir -p "$elsewhere"
  run=$(cd "$elsewhere" && "$bin" --version 2>&1 | head -n 1)
  manual=$(cd "$elsewhere" && MANPATH="$WORK/root/usr/share/man" man -w dealerduel 2>&1)
  if [ "$run" = "dealerduel $version" ] &&
    [ "$manual" = "$WORK/root/usr/share/man/man6/dealerduel.6.gz" ]; then
    pass "the unpacked game runs from another folder and man finds its page"
  else
    fail "the unpacked game" "--version: $run" "man -w: $manual"
  fi
fi

# cmake --install under a prefix of its own: the same files, the game in the prefix's bin (or
# wherever DEALERDUEL_INSTALL_BINDIR says), the manual page plain where there is no gzip.
prefix="$WORK/prefix"
bindir=$(cache_value "$INSTALL_BUILD" DEALERDUEL_INSTALL_BINDIR)
if cmake --install "$INSTALL_BUILD" --prefix "$prefix" >"$WORK/install.log" 2>&1; then
  files=$(cd "$prefix" && find . -type f | LC_ALL=C sort)
  page=$(cd "$prefix" && ls share/man/man6/)
  want=$(printf '%s\n' "./$bindir/dealerduel" ./share/doc/dealerduel/copyright \
    "./share/man/man6/$page" | LC_ALL=C sort)
  run=$(cd "$WORK" && "$prefix/$bindir/dealerduel" --version 2>&1 | head -n 1)
  manual=$(cd "$WORK" && MANPATH="$prefix/share/man" man -w dealerduel 2>&1)
  if [ "$files" = "$want" ] && [[ $page =~ ^dealerduel\.6(\.gz)?$ ]] && [ -x "$prefix/$bindir/dealerduel" ] &&
    [ "$run" = "dealerduel $version" ] && [ "$manual" = "$prefix/share/man/man6/$page" ]; then
    pass "cmake --install --prefix: $bindir/dealerduel runs, man finds share/man/man6/$page"
  else
    fail "cmake --install --prefix" "files:" "$files" "--version: $run" "man -w: $manual"
  fi
else
  fail "cmake --install --prefix" "$(tail -n 10 "$WORK/install.log")"
fi

# The copyright file, in Debian's format, carries the licence's text line by line, and the package
# has the same file.
copyright="$prefix/share/doc/dealerduel/copyright"
lost=""
while IFS= read -r line; do
  [ -n "$line" ] && ! grep -Fxq " $line" "$copyright" 2>/dev/null && lost+=" [$line]"
done < <(sed -n '/^Copyright (c) /,$p' "$SRC/LICENSE" | tail -n +2)
if [ -z "$lost" ] && grep -Fxq 'Copyright: 2026 the dealerduel developers' "$copyright" &&
  grep -Fxq 'License: Expat' "$copyright" &&
  cmp -s "$copyright" "$WORK/root/usr/share/doc/dealerduel/copyright"; then
  pass "the copyright file carries LICENSE as the Expat licence, in the package too"
else
  fail "the copyright file" "lines of LICENSE missing:$lost" "$(head -n 6 "$copyright" 2>&1)"
fi

summary
