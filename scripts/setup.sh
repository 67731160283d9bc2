#!/usr/bin/env bash
# Installs the Debian packages a goal needs, and only those that are missing:
#   setup.sh play    building and playing the game
#   setup.sh test    that, and the tools the tests use
#   setup.sh bench   that, and the benchmark library
#   setup.sh deb     building the game and its Debian package
#   setup.sh survey  the tests' tools, and the terminal emulators the survey runs the game in
#                    and the desktops' window managers it runs them under
set -euo pipefail
goal=${1:-test}
play=(cmake g++ make pkg-config libncurses-dev ncurses-term libasound2-dev libspeechd-dev)
test=(libgtest-dev tmux strace locales alsa-utils sox clang libclang-rt-14-dev valgrind python3
      clang-format dpkg-dev lintian man-db screen xvfb xterm xfonts-base x11-apps imagemagick
      xdotool dbus-daemon lxterminal bindfs speech-dispatcher)
bench=(libbenchmark-dev)
deb=(dpkg-dev)
survey=(rxvt-unicode stterm mlterm xfce4-terminal gnome-terminal konsole kitty alacritty screen
        libgl1-mesa-dri xfwm4 xfconf libxfce4ui-common mutter openbox openbox-lxde-session
        x11-utils)
case $goal in
  play) packages=("${play[@]}") ;;
  test) packages=("${play[@]}" "${test[@]}") ;;
  bench) packages=("${play[@]}" "${test[@]}" "${bench[@]}") ;;
  deb) packages=("${play[@]}" "${deb[@]}") ;;
  survey) packages=("${play[@]}" "${test[@]}" "${survey[@]}") ;;
  *) echo "usage: $0 play|test|bench|deb|survey" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
