#!/usr/bin/env bash
# Tavrin.exe in its four languages on a virtual display of its own, as a knitter uses it:
#   - started in English with one cable, the panel and the language choice are captured, and the
#     language is switched from the panel to Dutch, French and German in turn, each panel and each
#     language choice captured; the profiles must then name German;
#   - started again, the panel opens in German, the language remembered;
#   - without the cable's library, the cable-not-found dialog in each language;
#   - with the simulated knitting machine on a pseudo-terminal mapped as the cable's port (and the
#     modem-line library preloaded into Wine, so that the port powers up): a disk loaded, the drive
#     switched on, and while the machine formats, writes and reads back the disk, the language is
#     switched from English to Dutch, French and German: each reopened panel must show the switch
#     on, the disk in and the lamp as before, the machine must get every sector back as it wrote it, and the disk ejected
#     afterwards must hold what the machine wrote.
# Every window's title is checked against its language. Screenshots (PNG) go to OUT_DIR:
#   panel-XX.png, language-XX.png, cable-XX.png (XX: nl, en, fr, ge), panel-remembered.png,
#   panel-on-XX.png (on, a disk in, while the machine writes: English, then after each switch),
#   panel-switched.png (the Dutch panel right after the first switch).
# Usage: language_screens.sh BUILD_TREE OUT_DIR MACHINE MODEMSHIM_DIR
#   MACHINE: the simulated knitting machine for this host (tavrin-machine); MODEMSHIM_DIR: the folder
#   of the modem-line library (its lib/<arch>/libtavrin_modemshim.so).
set -euo pipefail
tree=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
machine=${3:-}
shim=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
winerun="$here/../../scripts/wine-run"
app="$tree/app"
probe="$tree/help/window_probe.exe"

fail() { echo "FAIL: $*" >&2; exit 1; }

# A display and a Wine prefix of this script's own, so that no other test's window covers ours
# and no other test's profiles change under us.
export TAVRIN_WINEPREFIX="$tree/wineprefix-language-screens"
xvfb_pid=""
stop() {
  [ -n "${tavrin_pid:-}" ] && kill "$tavrin_pid" 2>/dev/null || true
  [ -n "${machine_pid:-}" ] && kill "$machine_pid" 2>/dev/null || true
  rm -f "$TAVRIN_WINEPREFIX/dosdevices/com3"
  WINEPREFIX="$TAVRIN_WINEPREFIX" wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap stop EXIT
displayfile=$(mktemp)
Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp 8>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$displayfile")"
rm -f "$displayfile"
"$winerun" cmd /c exit 0 >/dev/null 2>&1 || true
windows="$TAVRIN_WINEPREFIX/drive_c/windows"
# A run that failed with a changed disk in the drive leaves its safety copy, which the next start
# would offer back before the panel can be worked: every run starts without one.
rm -rf "$TAVRIN_WINEPREFIX"/drive_c/users/*/AppData/Local/Tavrin/Recovery

codes=(en nl fr ge)
declare -A package=([en]=TavrinEn [nl]=TavrinNl [fr]=TavrinFr [ge]=TavrinGe)
declare -A language=([en]=English [nl]=Dutch [fr]=French [ge]=German)
declare -A button=([nl]=1101 [en]=1102 [fr]=1103 [ge]=1104)
declare -A panel_title=([en]="Tavrin - FB-100 disk drive" [nl]="Tavrin - diskettestation FB-100"
  [fr]="Tavrin - lecteur de disquettes FB-100" [ge]="Tavrin - Diskettenlaufwerk FB-100")
declare -A choice_title=([en]="Language" [nl]="Taal" [fr]="Langue" [ge]="Sprache")
declare -A cable_title=([en]="Tavrin - cable not found" [nl]="Tavrin - kabel niet gevonden"
  [fr]="Tavrin - câble introuvable" [ge]="Tavrin - Kabel nicht gefunden")

probe() { "$winerun" "$probe" "$@" 2>/dev/null | tr -d '\r'; }

# Waits until the dialog holding control $1 shows the title $2.
wait_title() {
  local id=$1 want=$2 t0=$SECONDS got=""
  while [ $((SECONDS - t0)) -lt 40 ]; do
    got=$(probe title "$id" || true)
    [ "$got" = "$want" ] && return 0
    sleep 0.2
  done
  fail "no window \"$want\" (last seen: \"$got\")"
}

click() {
  local at
  at=$(probe centre "$1" "$2") || fail "no control $2 in the window of $1"
  # shellcheck disable=SC2086
  xdotool mousemove $at click 1
}

shoot() {
  local x y w h
  read -r x y w h < <(probe rect "$1") || fail "no window of $1 to capture"
  sleep 0.7  # the pictures are painted once the dialog is idle
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/$2"
  echo "$2: $(identify -format '%wx%h' "$out/$2")"
}

# The name field of Wine's file dialogs: the combo box cmb13 (1148), or the edit edt1 (1152); it names
# the open dialog or the save dialog that shows, if one does.
file_field() {
  local id
  for id in 1148 1152; do
    probe title "$id" >/dev/null && { echo "$id"; return 0; }
  done
  return 1
}

# Waits for the open or save dialog, types the path $1 into its name field as a knitter would and
# presses Return; the dialog must close. Keys reach the window under the pointer, sometimes late: the
# field's text shows when they have arrived, and selecting the whole text first makes typing it again
# harmless.
answer_file_dialog() {
  local path=$1 field="" t0=$SECONDS attempt
  while [ $((SECONDS - t0)) -lt 90 ]; do
    field=$(file_field) && break
    sleep 0.2
  done
  [ -n "$field" ] || fail "no file dialog opened for $path"
  for attempt in 1 2 3; do
    click "$field" "$field"
    xdotool key End shift+Home
    xdotool type --delay 15 "$path"
    t0=$SECONDS
    while [ $((SECONDS - t0)) -lt 15 ]; do
      [ "$(probe text "$field" "$field")" = "$path" ] && break 2
      sleep 0.2
    done
    [ "$attempt" -lt 3 ] || fail "the name $path did not arrive in the file dialog"
  done
  xdotool key Return
  t0=$SECONDS
  while probe title "$field" >/dev/null; do
    [ $((SECONDS - t0)) -lt 60 ] || fail "the file dialog did not close after $path"
    sleep 0.2
  done
}

profiles() {
  printf '[Package Maps]\r\nTavrinRes=%s\r\n' "$1" >"$windows/quen.ini"
  printf '[Settings]\r\nLanguage=%s\r\n' "$2" >"$windows/Tavrin.ini"
}

profile_value() { tr -d '\r' <"$windows/$1" | sed -n "s/^$2=//p"; }

stage() {
  local dir=$1
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$app/Tavrin.exe" "$app"/Tavrin??.dll "$app/TELO32.dll" "$dir/"
  cp "$app"/*.bmp "$dir/" 2>/dev/null || true
}

start_tavrin() {
  (cd "$1" && exec "$winerun" "$1/Tavrin.exe") >"$1/wine.log" 2>&1 &
  tavrin_pid=$!
}

end_tavrin() {
  local rc=0
  for _ in $(seq 40); do
    kill -0 "$tavrin_pid" 2>/dev/null || break
    probe close "$1" >/dev/null || true
    for _ in $(seq 10); do kill -0 "$tavrin_pid" 2>/dev/null || break; sleep 0.1; done
  done
  kill -0 "$tavrin_pid" 2>/dev/null && fail "Tavrin did not end"
  wait "$tavrin_pid" || rc=$?
  tavrin_pid=""
  [ "$rc" -eq 0 ] || fail "Tavrin exited with $rc"
}

# ---- With one cable: the panel in English, then switched from the panel to each language ----
dir="$out/with-cable"; stage "$dir"
cp "$tree/tools/ftd2xx/full/ftd2xx.dll" "$dir/"
printf 'device\ndescription=Quorstel\nport=3\n' >"$dir/ftd2xx-scenario.txt"
profiles TavrinEn English
start_tavrin "$dir"
wait_title 1016 "${panel_title[en]}"
shoot 1016 panel-en.png
previous=en
for code in nl fr ge; do
  click 1016 1016
  wait_title 1101 "${choice_title[$previous]}"
  shoot 1101 "language-$previous.png"
  click 1101 "${button[$code]}"
  wait_title 1016 "${panel_title[$code]}"
  shoot 1016 "panel-$code.png"
  previous=$code
done
# The choice in German, left with Cancel: the panel comes back in German.
click 1016 1016
wait_title 1101 "${choice_title[ge]}"
shoot 1101 language-ge.png
click 1101 2
wait_title 1016 "${panel_title[ge]}"
[ "$(profile_value quen.ini TavrinRes)" = TavrinGe ] || fail "quen.ini does not name TavrinGe"
[ "$(profile_value Tavrin.ini Language)" = German ] || fail "Tavrin.ini does not name German"
end_tavrin 1016

# ---- Started again: the language chosen last ----
start_tavrin "$dir"
wait_title 1016 "${panel_title[ge]}"
shoot 1016 panel-remembered.png
end_tavrin 1016

# ---- Without the cable's library: the cable-not-found dialog in each language ----
dir="$out/no-cable"; stage "$dir"
for code in "${codes[@]}"; do
  profiles "${package[$code]}" "${language[$code]}"
  start_tavrin "$dir"
  wait_title 2 "${cable_title[$code]}"
  shoot 2 "cable-$code.png"
  end_tavrin 2
done
# ---- A switch while the drive serves: the machine on a pseudo-terminal mapped as Com3 ----
[ -x "$machine" ] || fail "no simulated knitting machine: $machine"
[ -f "$shim/lib/i386-linux-gnu/libtavrin_modemshim.so" ] || fail "no modem-line library in: $shim"
dir="$out/serving"; stage "$dir"
cp "$tree/tools/ftd2xx/full/ftd2xx.dll" "$dir/"
printf 'device\ndescription=Quorstel\nport=3\n' >"$dir/ftd2xx-scenario.txt"
# The disk in a folder of the prefix's drive C:, as a knitter would keep it.
disk="$TAVRIN_WINEPREFIX/drive_c/Knitting/Patterns.bpd"
mkdir -p "$(dirname "$disk")"
head -c 84160 /dev/zero >"$disk"
sectors=30
"$machine" --pty --path-file "$dir/pty.txt" --sectors "$sectors" --wait 120 >"$dir/machine.log" 2>&1 &
machine_pid=$!
for _ in $(seq 100); do [ -s "$dir/pty.txt" ] && break; sleep 0.05; done
[ -s "$dir/pty.txt" ] || fail "the machine made no pseudo-terminal"
ln -sf "$(cat "$dir/pty.txt")" "$TAVRIN_WINEPREFIX/dosdevices/com3"
profiles TavrinEn English
LD_PRELOAD="$shim/\$LIB/libtavrin_modemshim.so" start_tavrin "$dir"
wait_title 1016 "${panel_title[en]}"
# The cable's port from the list, the disk into the slot, then the power on.
read -r lx ly lw lh < <(probe crect 1016 1010) || fail "no port list"
xdotool mousemove $((lx + lw / 2)) $((ly + 7)) click 1
click 1016 1004
answer_file_dialog 'C:\Knitting\Patterns.bpd'
click 1016 1001
wait_status() {
  local t0=$SECONDS got=""
  while [ $((SECONDS - t0)) -lt 60 ]; do
    got=$(probe text 1016 1008 || true)
    case "$got" in $1) return 0 ;; esac
    sleep 0.2
  done
  fail "the status line never showed $1 (last: \"$got\")"
}
# The machine writes: the status line says so in words (English), with the command after them.
wait_status "Writing sector*(W*)"
shoot 1016 panel-on-en.png
for c in 1001 1002 1003; do
  read -r x y w h < <(probe crect 1016 $c)
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$dir/before-$c.png"
done
# Three switches while the machine writes and reads: to Dutch, French and German.
previous=en
for code in nl fr ge; do
  kill -0 "$machine_pid" 2>/dev/null || fail "the machine finished before the switch to ${language[$code]}"
  click 1016 1016
  wait_title 1101 "${choice_title[$previous]}"
  click 1101 "${button[$code]}"
  wait_title 1016 "${panel_title[$code]}"
  shoot 1016 "panel-on-$code.png"
  [ "$code" = nl ] && cp "$out/panel-on-nl.png" "$out/panel-switched.png"
  # The switch and the slot look as they did; the lamp is lit (bright or dark red).
  for c in 1001 1002 1003; do
    read -r x y w h < <(probe crect 1016 $c)
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$dir/after-$c.png"
    d=$(compare -metric AE "$dir/before-$c.png" "$dir/after-$c.png" null: 2>&1 || true)
    [ "$d" = 0 ] || fail "control $c looks different after the switch to ${language[$code]} ($d pixels)"
  done
  read -r x y w h < <(probe crect 1016 1007)
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$dir/lamp.png"
  lamp=$(convert "$dir/lamp.png" -format '%[pixel:p{8,4}]' info:)
  case "$lamp" in "srgb(255,0,0)"|"srgb(64,0,0)"|red) ;; *) fail "the lamp is not lit after the switch: $lamp" ;; esac
  echo "after the switch to ${language[$code]}: lamp $lamp, status \"$(probe text 1016 1008)\""
  previous=$code
done
kill -0 "$machine_pid" 2>/dev/null || fail "the machine finished before the last switch was done"
# The machine finishes its session on the German panel; then the disk is ejected and saved.
rc=0
wait "$machine_pid" || rc=$?
machine_pid=""
[ "$rc" -eq 0 ] || { cat "$dir/machine.log" >&2; fail "the machine's session failed across the switch ($rc)"; }
tail -1 "$dir/machine.log"
click 1016 1005
# The machine changed the disk: Eject asks first whether to save the changes (Yes is IDYES, 6).
t0=$SECONDS
until probe title 6 >/dev/null; do
  [ $((SECONDS - t0)) -lt 60 ] || fail "Eject did not ask whether to save the changes"
  sleep 0.2
done
click 6 6
answer_file_dialog 'C:\Knitting\Patterns.bpd'
# The save replaces the file whole once the dialog has closed: until then the file holds the blank disk.
t0=$SECONDS
until "$machine" --verify "$disk" --sectors "$sectors" >"$dir/verify.log" 2>&1; do
  [ $((SECONDS - t0)) -lt 60 ] || { cat "$dir/verify.log" >&2; fail "the saved disk does not hold what the machine wrote"; }
  sleep 0.2
done
click 1016 1002
end_tavrin 1016
echo "screenshots in $out"
