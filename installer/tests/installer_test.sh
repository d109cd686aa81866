#!/usr/bin/env bash
# The installer as a knitter meets it, under Wine in a fresh prefix on a virtual display of its own:
#   1. a silent install (/S) puts every file into %LOCALAPPDATA%\Programs\Tavrin, the Start menu
#      shortcut, and the entry of the installed programs under HKCU with the tree's version;
#   2. Tavrin.exe started from the installed folder, with the D2XX stand-in beside it offering one
#      cable, shows the panel (screenshot installed-panel.png);
#   3. the silent uninstall named by the entry removes every file of ours, the shortcut, the entry
#      and the folder, and keeps the disk image the user saved in the folder's parent and the
#      remembered port;
#   4. installed again, a disk image saved in the program's own folder outlives the uninstall;
#   5. a silent install on a German, French or Dutch system speaks the system's language;
#   6. clicked through with Return, the pages install: the language choice (screenshot
#      language-LANG.png) and the last page with the note on the cable's driver (finish-LANG.png).
# Usage: installer_test.sh BUILD_TREE INSTALLER VERSION OUT_DIR
set -euo pipefail
tree=$(cd "$1" && pwd)
installer=$2
version=$3
out=$(mkdir -p "$4" && cd "$4" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$installer" ] || fail "no installer at $installer"
# No administrator: the installer's manifest asks to run with the rights of whoever starts it.
grep -aq 'requestedExecutionLevel level="asInvoker"' "$installer" ||
  fail "the installer's manifest does not ask to run as the user who starts it"

files=(Tavrin.exe TELO32.dll TavrinNl.dll TavrinEn.dll TavrinFr.dll TavrinGe.dll
       TavrinNl.chm TavrinEn.chm TavrinFr.chm TavrinGe.chm
       open.bmp closed.bmp sw-top_on.bmp sw-bot_on.bmp sw-top_off.bmp sw-bot_off.bmp)
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrin'
settings_key='HKCU\Software\Velmarsh\Tavrin\Settings'

wine=$(command -v wine || echo /usr/lib/wine/wine)
export WINEDEBUG=-all
export WINEARCH=win32
# No Mono or Gecko offers; no menu entries on the host for the shortcuts the installer makes.
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
export WINEPREFIX="$out/wineprefix"
unset LC_ALL
export LANG=en_US.UTF-8

displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$displayfile"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.05; done
[ -s "$displayfile" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$displayfile")"

# A fresh prefix, as on a machine that never had Tavrin.
new_prefix() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 || true
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /t REG_SZ /d 'Liberation Serif' /f >/dev/null 2>&1 || true
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || true
  wineserver -w
}

# Runs a Windows program and waits for every process of the prefix to end (the uninstaller runs
# from a copy of itself that outlives the process started).
run_and_wait() {
  local rc=0
  "$wine" "$@" >/dev/null 2>&1 || rc=$?
  wineserver -w
  return $rc
}

# A value of a registry key as `reg query` prints it ("" when absent), and its type. The lines are
# "    NAME    TYPE    VALUE"; names may hold spaces.
reg_line() {
  local text
  text=$("$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r') || true
  grep -F "    $2    REG_" <<<"$text" | head -1 || true
}
reg_value() { reg_line "$1" "$2" | sed -n 's/^    .*    REG_[A-Z_]*    //p'; }
reg_type() { reg_line "$1" "$2" | sed -n 's/^    .*    \(REG_[A-Z_]*\)    .*/\1/p'; }
key_exists() { "$wine" reg query "$1" >/dev/null 2>&1; }

unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }

silent_install() {
  run_and_wait "$installer" /S || fail "the silent install exited with $?"
}

new_prefix
local_appdata=$(unix_path "$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
start_menu=$(unix_path "$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")/Microsoft/Windows/Start\ Menu/Programs
dir="$local_appdata/Programs/Tavrin"
parent=$(dirname "$dir")
[ -d "$local_appdata" ] || fail "no %LOCALAPPDATA% in the prefix ($local_appdata)"

# ---- 1. silent install: files, shortcut, entry
silent_install
[ -d "$dir" ] || fail "nothing installed in $dir"
for f in "${files[@]}"; do
  [ -f "$dir/$f" ] || fail "$f is not installed"
  cmp -s "$dir/$f" "$tree/app/$f" || fail "$f differs from the tree's app/$f"
done
[ -f "$dir/Uninstall.exe" ] || fail "no Uninstall.exe"
extra=$(cd "$dir" && ls -A | grep -vxF -e Uninstall.exe "${files[@]/#/-e}" || true)
[ -z "$extra" ] || fail "files installed that are not the program's: $extra"
echo "installed into $dir: ${#files[@]} files and Uninstall.exe"

shortcut="$start_menu/Tavrin.lnk"
[ -f "$shortcut" ] || fail "no Start menu shortcut at $shortcut"
# A shell link holds its target's path and its working folder, in ANSI or UTF-16.
link_strings=$( { strings -a "$shortcut"; strings -a -el "$shortcut"; } | tr -d '\r')
grep -qiE '(^|[^A-Za-z])C:.*\\Programs\\Tavrin\\Tavrin\.exe$' <<<"$link_strings" ||
  fail "the shortcut does not point at the installed Tavrin.exe"
grep -qiE '(^|[^A-Za-z])C:.*\\Programs\\Tavrin$' <<<"$link_strings" ||
  fail "the shortcut does not start Tavrin.exe in its own folder"

key_exists "$uninstall_key" || fail "no entry $uninstall_key"
if key_exists 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrin'; then
  fail "an entry under HKLM: the install is meant for the current user alone"
fi
winpath_dir=$(reg_value "$uninstall_key" InstallLocation)
check_value() {
  local name=$1 want=$2 got
  got=$(reg_value "$uninstall_key" "$name")
  [ "$got" = "$want" ] || fail "entry $name is '$got', not '$want'"
}
check_value DisplayName "Tavrin"
check_value DisplayVersion "$version"
check_value Publisher "Velmarsh"
check_value DisplayIcon "$winpath_dir\\Tavrin.exe,0"
check_value UninstallString "\"$winpath_dir\\Uninstall.exe\""
check_value QuietUninstallString "\"$winpath_dir\\Uninstall.exe\" /S"
[ "$(unix_path "$winpath_dir")" = "$dir" ] || fail "InstallLocation $winpath_dir is not $dir"
[ "$(reg_type "$uninstall_key" EstimatedSize)" = REG_DWORD ] || fail "EstimatedSize is not a DWORD"
size_kib=$(( $(reg_value "$uninstall_key" EstimatedSize) ))
real_kib=$(( $(du -sk --apparent-size "$dir" | cut -f1) ))
[ "$size_kib" -ge $((real_kib * 9 / 10)) ] && [ "$size_kib" -le $((real_kib * 11 / 10 + 64)) ] ||
  fail "EstimatedSize $size_kib KiB, the folder holds $real_kib KiB"
echo "entry: Tavrin $version by Velmarsh, $size_kib KiB (folder $real_kib KiB)"

# ---- 2. the installed Tavrin.exe shows the panel (the D2XX stand-in offers one cable)
cp "$tree/tools/ftd2xx/full/ftd2xx.dll" "$dir/"
printf 'device\ndescription=Quorstel\nport=3\n' >"$dir/ftd2xx-scenario.txt"
panel_title="Tavrin - FB-100 disk drive"
(cd "$dir" && exec "$wine" "$dir/Tavrin.exe") >"$out/tavrin.log" 2>&1 &
pid=$!
id=""
t0=$SECONDS
while [ $((SECONDS - t0)) -lt 120 ]; do
  id=$(LANG=C xwininfo -root -tree 2>/dev/null | grep -F "\"$panel_title\":" | awk '{print $1}' | head -1 || true)
  [ -n "$id" ] && break
  kill -0 "$pid" 2>/dev/null || fail "Tavrin.exe ended before its panel opened (see $out/tavrin.log)"
  sleep 0.1
done
[ -n "$id" ] || fail "the installed Tavrin.exe showed no panel"
count_colour() {
  convert "$1" -fill black +opaque "rgb($2)" -fill white -opaque "rgb($2)" -format '%[fx:int(mean*w*h+0.5)]' info:
}
# Drawn once the Eject button shows its colour and the drive's face is there.
for _ in $(seq 100); do
  import -window "$id" "$out/installed-panel.png" 2>/dev/null || true
  eject=$(count_colour "$out/installed-panel.png" "0,128,192" 2>/dev/null || echo 0)
  face=$(count_colour "$out/installed-panel.png" "225,220,206" 2>/dev/null || echo 0)
  [ "$eject" -gt 100 ] && [ "$face" -gt 10000 ] && break
  sleep 0.2
done
echo "installed-panel.png: $(identify -format '%wx%h' "$out/installed-panel.png"), Eject pixels $eject, face pixels $face"
[ "$eject" -gt 100 ] || fail "the installed panel does not show the Eject button's colour"
[ "$face" -gt 10000 ] || fail "the installed panel does not show the drive's face"
eval "$(LANG=C xwininfo -id "$id" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4}')"
xdotool mousemove $((x + 40)) $((y + 60))
for _ in $(seq 40); do
  xdotool key Escape
  for _ in $(seq 10); do kill -0 "$pid" 2>/dev/null || break 2; sleep 0.1; done
done
rc=0
wait "$pid" || rc=$?
[ "$rc" -eq 0 ] || fail "the installed Tavrin.exe exited with $rc"
wineserver -w
# The stand-in is the test's, not the installer's.
rm -f "$dir/ftd2xx.dll" "$dir/ftd2xx-scenario.txt"

# ---- 3. silent uninstall through the entry's own command; the user's things stay
disk="$parent/my patterns.bpd"
head -c 84160 /dev/urandom >"$disk"
cp "$disk" "$out/disk.expected"
"$wine" reg add "$settings_key" /v Port1 /t REG_SZ /d Com3 /f >/dev/null 2>&1 || fail "could not set Port1"
# What Tavrin writes beside itself on switching on, so that the uninstall meets it as it would.
printf 'trace\r\n' >"$dir/DuzEvi.txt"
quiet=$(reg_value "$uninstall_key" QuietUninstallString)
uninstaller=$(unix_path "$(echo "$quiet" | sed -n 's/^"\([^"]*\)".*/\1/p')")
[ -f "$uninstaller" ] || fail "the entry's uninstaller $uninstaller does not exist"
run_and_wait "$uninstaller" /S || fail "the silent uninstall exited with $?"
[ ! -e "$dir" ] || fail "the uninstall left $dir: $(ls -A "$dir" | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the uninstall left the Start menu shortcut"
! key_exists "$uninstall_key" || fail "the uninstall left its entry"
cmp -s "$disk" "$out/disk.expected" || fail "the user's disk image in $parent was changed or removed"
[ "$(reg_value "$settings_key" Port1)" = Com3 ] || fail "the uninstall removed the remembered port"
echo "uninstalled: no file, shortcut or entry left; the disk image beside the folder and Port1 kept"

# ---- 4. a disk image saved in the program's own folder outlives the uninstall, and only it
silent_install
[ -f "$dir/Tavrin.exe" ] || fail "the second install did not install"
inner="$dir/saved here.bpd"
cp "$out/disk.expected" "$inner"
run_and_wait "$dir/Uninstall.exe" /S || fail "the second silent uninstall exited with $?"
left=$(cd "$dir" && ls -A)
[ "$left" = "saved here.bpd" ] || fail "after the uninstall the folder holds: $left"
cmp -s "$inner" "$out/disk.expected" || fail "the disk image in the program's folder was changed"
! key_exists "$uninstall_key" || fail "the second uninstall left its entry"
rm -f "$disk" "$inner"
echo "a disk image in the program's folder: kept, and nothing else left there"

# ---- 5. the system's language first. Wine takes the system's language from the Unix locale, which
# this machine may not have generated: the test builds the three it needs into a folder of its own
# (from the sources of Debian's locales package).
if [ -f /usr/share/i18n/locales/de_DE ] && [ -d /usr/share/i18n/charmaps ]; then
  export LOCPATH="$out/locales"
  mkdir -p "$LOCPATH"
  for l in de_DE fr_FR nl_NL; do
    [ -d "$LOCPATH/$l.UTF-8" ] || localedef -i "$l" -f UTF-8 "$LOCPATH/$l.UTF-8" >/dev/null 2>&1 ||
      fail "localedef could not build $l.UTF-8"
  done
  for case in "de_DE.UTF-8 1031" "fr_FR.UTF-8 1036" "nl_NL.UTF-8 1043" "C.UTF-8 1033"; do
    set -- $case
    LANG=$1 silent_install
    got=$(reg_value "$uninstall_key" "Installer Language")
    [ "$got" = "$2" ] || fail "installed on a $1 system, the installer spoke language '$got', not $2"
    LANG=$1 run_and_wait "$dir/Uninstall.exe" /S || fail "the uninstall on a $1 system exited with $?"
    [ ! -e "$dir" ] || fail "the uninstall on a $1 system left $dir"
  done
  unset LOCPATH
  locales_built=1
  echo "languages: the system's one spoken (German, French, Dutch; English otherwise)"
else
  echo "SKIPPED the installer's languages: the locale sources (Debian package locales) are missing"
fi
# ---- 6. the pages as a knitter clicks through them (Return on each): the language choice, and the
# last page with the note on the cable's driver (screenshots language.png, finish-LANG.png)
# Waits for a top-level window whose title matches this pattern (grep -E); prints its id.
wait_title() {
  local pattern=$1 id t0=$SECONDS
  while [ $((SECONDS - t0)) -lt 60 ]; do
    id=$(LANG=C xwininfo -root -tree 2>/dev/null | grep -E "^ *0x[0-9a-f]+ \"$pattern\":" | awk '{print $1}' | head -1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}
# Return to the window, with the pointer over it (keys reach the window under the pointer).
press_return() {
  local id=$1 x y
  eval "$(LANG=C xwininfo -id "$id" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4}')"
  xdotool mousemove $((x + 200)) $((y + 100)) key Return
}
gui_langs=("C.UTF-8 en")
[ -n "${locales_built:-}" ] && gui_langs+=("de_DE.UTF-8 de")
# The setup window's title, in the language of the system: it shows which language the pages speak.
v=${version//./\\.}
declare -A setup_title=([en]="Tavrin $v Setup" [de]="Installation von Tavrin $v")
for case in "${gui_langs[@]}"; do
  set -- $case
  (export LANG=$1; [ "$1" = C.UTF-8 ] || export LOCPATH="$out/locales"; exec "$wine" "$installer") >/dev/null 2>&1 &
  setup=$!
  id=$(wait_title "Installer Language") || fail "no language choice on a $1 system"
  sleep 0.5
  import -window "$id" "$out/language-$2.png"
  press_return "$id"
  id=$(wait_title "${setup_title[$2]}") || fail "no window '${setup_title[$2]}' after the language choice"
  # Welcome, then the folder page (its Return installs).
  press_return "$id"
  sleep 2
  press_return "$id"
  t0=$SECONDS
  until key_exists "$uninstall_key" && [ -f "$dir/Uninstall.exe" ]; do
    [ $((SECONDS - t0)) -lt 120 ] || fail "the pages did not install (on a $1 system)"
    sleep 0.2
  done
  # The last page shows the sidebar picture again, as the welcome page did.
  for _ in $(seq 300); do
    import -window "$id" "$out/finish-$2.png" 2>/dev/null || true
    navy=$(count_colour "$out/finish-$2.png" "0,0,128" 2>/dev/null || echo 0)
    [ "$navy" -gt 20000 ] && break
    sleep 0.2
  done
  [ "$navy" -gt 20000 ] || fail "the last page did not show (on a $1 system)"
  press_return "$id"
  rc=0
  wait "$setup" || rc=$?
  [ "$rc" -eq 0 ] || fail "the installer clicked through exited with $rc"
  wineserver -w
  for f in "${files[@]}"; do [ -f "$dir/$f" ] || fail "$f not installed through the pages"; done
  run_and_wait "$dir/Uninstall.exe" /S || fail "the uninstall after the pages exited with $?"
  [ ! -e "$dir" ] || fail "the uninstall after the pages left $dir"
  echo "pages ($1): language-$2.png, finish-$2.png"
done

rm -f "$out/disk.expected"
echo "screenshots in $out"
