#!/usr/bin/env bash
# Builds the Debian package of the game, dealerduel_<version>_<architecture>.deb: a release build
# of its own (no tests, no sanitizers, Debian's hardening flags), installed under /usr with the
# game in /usr/games, stripped, its Depends read by dpkg-shlibdeps from the libraries the binary
# links. The version is the project's, and packaging/changelog must have an entry for it.
# Usage: deb.sh [BUILD_DIR [OUT_DIR [CMAKE_ARGS...]]]   (build-deb and the checkout by default)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$top/build-deb}")
out=$(realpath -m "${2:-$top}")
shift $(($# < 2 ? $# : 2))
maintainer="dealerduel developers <developers@dealerduel.invalid>"
# Directories the install makes get 755 and files 644, whatever the caller's umask.
umask 022

for tool in dpkg-deb dpkg-shlibdeps dpkg-buildflags dpkg-parsechangelog gzip strip; do
  command -v "$tool" >/dev/null || { echo "deb.sh: $tool is missing (scripts/setup.sh deb)" >&2; exit 1; }
done

# Debian's flags, as a package build of its own would get them. The file prefix map they carry
# is the current directory's: build from the top so that it maps the sources to "."; the build
# folder is mapped too, so that where it lies does not change the binary's build ID.
cd "$top"
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDEALERDUEL_TESTS=OFF -DDEALERDUEL_BENCH=OFF -DDEALERDUEL_SANITIZE=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DDEALERDUEL_INSTALL_BINDIR=games \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS) -ffile-prefix-map=$build=build" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" "$@" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target dealerduel

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
logged=$(dpkg-parsechangelog -l "$top/packaging/changelog" -SVersion)
if [ "$version" != "$logged" ]; then
  echo "deb.sh: the project is at $version but packaging/changelog's last entry is $logged" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
# The changelog's date stands for every time stamp in the package.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$top/packaging/changelog" -STimestamp)

# The layout dpkg-shlibdeps expects: a debian/control naming the package, and the package's
# tree, with its DEBIAN folder, in debian/dealerduel.
pkg="$build/pkg"
stage="$pkg/debian/dealerduel"
rm -rf "$pkg"
mkdir -p "$pkg/debian"
printf 'Source: dealerduel\n\nPackage: dealerduel\nArchitecture: any\n' >"$pkg/debian/control"
DESTDIR="$stage" cmake --install "$build" >/dev/null
# Stripped as Debian strips its programs: no symbols, no compiler notes.
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$stage/usr/games/dealerduel"
mkdir -p "$stage/DEBIAN"
doc="$stage/usr/share/doc/dealerduel"
gzip -9n -c "$top/packaging/changelog" >"$doc/changelog.gz"
chmod 644 "$doc/changelog.gz"

depends=$(cd "$pkg" && dpkg-shlibdeps -O debian/dealerduel/usr/games/dealerduel |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "deb.sh: dpkg-shlibdeps found no libraries" >&2; exit 1; }

(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
cat >"$stage/DEBIAN/control" <<EOF
Package: dealerduel
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Section: games
Priority: optional
Description: blackjack for the terminal, one player against the house
 Blackjack in the terminal, on an 80 x 25 colour table drawn with the old PC
 line-drawing characters. Wagers are whole pounds up to 100,000; naturals pay
 3 to 2, insurance is offered when the dealer shows an ace, five cards under 21
 win outright, and the dealer hits a soft 17. The balance is kept from one run
 to the next in a file in the current directory.
 .
 A simulator plays millions of rounds of the same game without a terminal and
 reports the odds of a strategy at this table.
EOF
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

mkdir -p "$out"
deb="$out/dealerduel_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
