#!/bin/sh
# Makes sure the Debian packages the build and the tests need are installed.
# As root the missing ones are installed with apt-get; otherwise the exact
# apt-get line is printed and the build stops.
set -eu
# Extra package names given as arguments are checked too (clang-format for
# the format check).
packages="cmake ninja-build g++ make pkg-config libgtest-dev libncurses-dev libbenchmark-dev libvterm-dev ncurses-base telnet socat $*"
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing missing packages:$missing"
  DEBIAN_FRONTEND=noninteractive apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
else
  echo "These Debian packages are missing. Install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
