#!/bin/sh
# Installs the Debian packages the game needs to build, run and test; with
# the argument `game`, only what building and running the game needs; with
# `bench`, also what `make bench` needs to measure the game with a sound
# server; with `clang`, also the compiler `make clang` uses. Only missing
# packages are installed; apt-get runs directly as root, else through sudo.
set -eu

PACKAGES="
  build-essential cmake make pkg-config ccache
  qt6-base-dev libgl-dev libxcb1-dev libx11-dev
  libsdl2-dev libpulse-dev pulseaudio
  libboost-context-dev
  fonts-ipafont-gothic
"
if [ "${1:-}" != game ]; then
  PACKAGES="$PACKAGES
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils xauth
  libxcb-damage0-dev
"
fi
if [ "${1:-}" = bench ]; then
  PACKAGES="$PACKAGES pulseaudio-utils"
fi
if [ "${1:-}" = clang ]; then
  PACKAGES="$PACKAGES clang"
fi

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "Installing:$missing"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
