#!/usr/bin/env bash
# Tavrin.exe started as a knitter starts it, under Wine on the tree's virtual display:
#   - with the D2XX stand-in offering one cable, the panel opens: screenshot panel.png;
#   - without it, the "cable not found" dialog: screenshot cable.png;
# each is checked for what must be on it and closed with Esc, and Tavrin must then exit with 0.
# With --bench it prints how long the panel takes from the start of the process to its first paint.
# Usage: panel_screens.sh BUILD_TREE OUT_DIR [--bench N]
set -euo pipefail
tree=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
bench=0
if [ "${3:-}" = "--bench" ]; then bench=${4:-5}; fi
here=$(cd "$(dirname "$0")" && pwd)
winerun="$here/../../scripts/wine-run"
app="$tree/app"

fail() { echo "FAIL: $*" >&2; exit 1; }

# A display and a Wine prefix of its own, so that no other test's window covers the screenshots.
export TAVRIN_WINEPREFIX="$tree/wineprefix-screens"
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  WINEPREFIX="$TAVRIN_WINEPREFIX" wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$displayfile"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.05; done
[ -s "$displayfile" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$displayfile")"
"$winerun" cmd /c exit 0 >/dev/null 2>&1 || true

# A folder laid out as the installed program: the executable, its package and pictures.
stage() {
  local dir=$1
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$app/Tavrin.exe" "$app/TavrinEn.dll" "$dir/"
  [ -f "$app/TELO32.dll" ] && cp "$app/TELO32.dll" "$dir/"
  find "$tree" -name TELO32.dll -not -path "*/screens/*" -exec cp {} "$dir/" \; -quit
  cp "$app"/*.bmp "$dir/" 2>/dev/null || true
}

# Waits for a top-level window with exactly this title; prints its X window id.
wait_window() {
  local title=$1 limit=${2:-120}
  local t0=$SECONDS
  while [ $((SECONDS - t0)) -lt "$limit" ]; do
    local id
    id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\":" | awk '{print $1}' | head -1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.05
  done
  return 1
}

# How many pixels of the picture have exactly this colour.
count_colour() {
  convert "$1" -fill black +opaque "rgb($2)" -fill white -opaque "rgb($2)" -format '%[fx:int(mean*w*h+0.5)]' info:
}

close_and_wait() {
  local id=$1 pid=$2
  eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4}')"
  xdotool mousemove $((x + 40)) $((y + 60))
  for _ in $(seq 40); do
    xdotool key Escape
    for _ in $(seq 10); do kill -0 "$pid" 2>/dev/null || break 2; sleep 0.1; done
  done
  local rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || fail "Tavrin exited with $rc"
}

# Starts Tavrin.exe from its folder in the background; its process id goes to $pid.
start_tavrin() {
  local dir=$1
  (cd "$dir" && exec "$winerun" "$dir/Tavrin.exe") >"$dir/wine.log" 2>&1 &
  pid=$!
}

panel_title="Tavrin - FB-100 disk drive"
cable_title="Tavrin - cable not found"

if [ "$bench" -gt 0 ]; then
  # The prefix is ready and its Wine server stays up between the starts, as on a desktop where
  # Wine already runs: the figure is Tavrin's own start.
  WINEPREFIX="$TAVRIN_WINEPREFIX" wineserver -k 2>/dev/null || true
  WINEPREFIX="$TAVRIN_WINEPREFIX" wineserver -p
  "$winerun" cmd /c exit 0 >/dev/null 2>&1 || true
  dir="$out/bench"; stage "$dir"
  cp "$tree/tools/ftd2xx/full/ftd2xx.dll" "$dir/"
  printf 'device\ndescription=Quorstel\nport=3\n' >"$dir/ftd2xx-scenario.txt"
  for i in $(seq "$bench"); do
    t0=$(date +%s%N)
    start_tavrin "$dir"
    id=$(wait_window "$panel_title") || fail "no panel"
    t1=$(date +%s%N)
    # Painted once the Eject button shows its colour.
    while :; do
      import -window "$id" "$dir/first.png" 2>/dev/null || true
      n=$(count_colour "$dir/first.png" "0,128,192" 2>/dev/null || echo 0)
      [ "$n" -gt 50 ] && break
    done
    t2=$(date +%s%N)
    echo "panel start $i: window $(( (t1 - t0) / 1000000 )) ms, painted $(( (t2 - t0) / 1000000 )) ms"
    close_and_wait "$id" "$pid"
  done
  exit 0
fi

# With one cable: the panel.
dir="$out/with-cable"; stage "$dir"
cp "$tree/tools/ftd2xx/full/ftd2xx.dll" "$dir/"
printf 'device\ndescription=Quorstel\nport=3\n' >"$dir/ftd2xx-scenario.txt"
start_tavrin "$dir"
id=$(wait_window "$panel_title") || fail "the panel did not open"
sleep 1
import -window "$id" "$out/panel.png"
echo "panel.png: $(identify -format '%wx%h' "$out/panel.png")"
eject=$(count_colour "$out/panel.png" "0,128,192")
face=$(count_colour "$out/panel.png" "225,220,206")
echo "Eject colour pixels: $eject; drive face pixels: $face"
[ "$eject" -gt 100 ] || fail "the Eject button does not show its colour"
[ "$face" -gt 10000 ] || fail "the drive's face is not drawn"
close_and_wait "$id" "$pid"

# Without the D2XX library: no cable.
dir="$out/no-cable"; stage "$dir"
start_tavrin "$dir"
id=$(wait_window "$cable_title") || fail "the cable-not-found dialog did not open"
sleep 1
import -window "$id" "$out/cable.png"
echo "cable.png: $(identify -format '%wx%h' "$out/cable.png")"
close_and_wait "$id" "$pid"
# The panel while another thread writes the worker's fields (Access 255, status W5).
live="$tree/screens-live"
if [ -f "$live/panel_live.exe" ]; then
  (cd "$live" && "$winerun" "$live/panel_live.exe") || fail "the lamp or the status line did not follow"
  convert "$live/panel-access.bmp" "$out/panel-access.png"
  lit=$(count_colour "$out/panel-access.png" "255,0,0")
  echo "panel-access.png: lamp pixels lit: $lit"
  [ "$lit" -gt 50 ] || fail "the lit lamp is not on the screenshot"
else
  fail "panel_live.exe is missing"
fi
echo "screenshots in $out"
