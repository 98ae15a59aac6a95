#!/bin/sh
# Starts a local visit with the demo configuration. The game's files stay in
# demo/run/ between visits; the drop file is made fresh each time (the call
# beginning now, an hour to play), for a caller named after the login user.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
run=$top/demo/run
mkdir -p "$run"
cp "$top/demo/ringmarch.cfg" "$run/ringmarch.cfg"
[ -f "$run/PLAYER.HLP" ] || cp "$top/demo/PLAYER.HLP" "$run/PLAYER.HLP"

user=${USER:-$(id -un 2>/dev/null || echo sysop)}
name=$(printf '%s' "$user" | tr '[:lower:]' '[:upper:]')
now=$(date +%H:%M)
today=$(date +%m/%d/%y)
# DOOR.SYS: 52 lines; COM0: makes the visit local.
printf '%s\r\n' \
  "COM0:" "0" "8" "1" "0" "Y" "N" "N" "N" "$name" "Demo City" "555-0100" "555-0101" "" \
  "100" "1" "$today" "3600" "60" "GR" "24" "N" "1" "1" "12/31/99" "2" "Z" "0" "0" "0" \
  "1024" "01/01/70" "." "." "Demo Sysop" "$name" "00:00" "Y" "Y" "Y" "7" "0" "$today" \
  "$now" "$now" "32768" "0" "0" "0" "" "0" "0" > "$run/DOOR.SYS"
cd "$run"
exec "$build/ringmarch" ringmarch.cfg
