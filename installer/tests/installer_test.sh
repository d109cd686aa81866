#!/usr/bin/env bash
# The installer as a knitter meets it, under Wine in a fresh prefix on a virtual display of its own:
#   1. a silent install (/S) puts every file into %LOCALAPPDATA%\Programs\Tavrin, the Start menu
#      shortcut, and the entry of the installed programs under HKCU with the tree's version;
#   2. Tavrin.exe started from the installed folder, with the D2XX stand-in offering one cable,
#      shows the panel (screenshot installed-panel.png);
#  2b. while Tavrin runs, nothing changes: the silent install and the entry's silent uninstall end
#      with exit code 2, Uninstall.exe /S leaves everything too, a second Tavrin starts beside the
#      first and leaves it announced; the pages ask to close Tavrin (screenshots running-install.png,
#      running-uninstall.png): Cancel ends them with nothing changed, Retry once Tavrin is closed
#      goes on, when they start and at the last page before the work;
#   3. the silent uninstall named by the entry removes every file of ours, the shortcut, the entry
#      and the folder, and keeps the disk image the user saved in the folder's parent and the
#      remembered port;
#   4. installed again, a disk image saved in the program's own folder outlives the uninstall; a
#      file the installer cannot write fails the install, one the uninstaller cannot remove keeps
#      the uninstaller, the shortcut and the entry;
#   5. a silent install on a German, French or Dutch system speaks the system's language and records
#      it for Tavrin's first start (InstallLanguage), which the uninstall removes;
#   6. clicked through with Return, the pages install: the language choice (screenshot
#      language-LANG.png) and the last page with the note on the cable's driver (finish-LANG.png).
# Usage: installer_test.sh BUILD_TREE INSTALLER VERSION OUT_DIR
set -euo pipefail
tree=$(cd "$1" && pwd)
installer=$2
version=$3
out=$(mkdir -p "$4" && cd "$4" && pwd)

# On failure, the windows then on the display say what the pages showed.
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    LANG=C xwininfo -root -tree 2>/dev/null | grep -E '^ *0x[0-9a-f]+ "' | grep -v '"Default IME"' >&2 || true
  fi
  exit 1
}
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
  # The caption buttons' font (scripts/wine-run says why it is copied).
  [ -f /usr/share/wine/fonts/marlett.ttf ] && cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" || true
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

# The entry's silent uninstall, as Windows would run its command line: the program in quotes, then
# the arguments ("_?=" and the folder, unquoted, last). Returns its exit code.
quiet_uninstall() {
  local line exe rest args rc=0
  line=$(reg_value "$uninstall_key" QuietUninstallString)
  exe=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$line")
  rest=${line#\"$exe\"}
  read -ra args <<<"$rest"
  "$wine" "$exe" "${args[@]}" >/dev/null 2>&1 || rc=$?
  # Run in place, it leaves the removal of Uninstall.exe and the folder to a copy that ends after it.
  wait_program_ends '\\Tavrin-uninstall\\'
  return $rc
}

# What an install or uninstall could change: every file in the program's folder (name, size, time,
# content), the entry's values and the Start menu shortcut.
snapshot() {
  if [ -d "$dir" ]; then
    (cd "$dir" && find . -type f -printf '%P %s %T@ ' -exec sha256sum {} \; | sort)
  fi
  "$wine" reg query "$uninstall_key" 2>/dev/null | tr -d '\r' || true
  if [ -f "$shortcut" ]; then sha256sum <"$shortcut"; else echo "no shortcut"; fi
}
same_as() {
  local now
  now=$(snapshot)
  [ "$now" = "$1" ] || { diff <(echo "$1") <(echo "$now") >&2 || true; fail "$2"; }
}

# Whether a process of this prefix has this pattern (grep -E, any case) in its command line, where
# Wine shows the Windows one.
program_runs() {
  local p
  for p in $(pgrep -i -f -- "$1" || true); do
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
# Waits until it runs no more. A program started by another is running once the other's start call
# returns: Uninstall.exe's copy (Un.exe) before Uninstall.exe ends, the uninstaller's finishing copy
# (under Tavrin-uninstall) before the uninstaller ends.
wait_program_ends() {
  local t0=$SECONDS
  while program_runs "$1"; do
    [ $((SECONDS - t0)) -lt 60 ] || fail "$1 did not end"
    sleep 0.1
  done
}

# ---- Windows, pages and the installed Tavrin, as a knitter meets them
# The ids of the top-level windows whose title matches this pattern (grep -E), one a line.
windows_titled() {
  LANG=C xwininfo -root -tree 2>/dev/null | grep -E "^ *0x[0-9a-f]+ \"$1\":" | awk '{print $1}' || true
}
# Waits for a top-level window whose title matches the pattern and whose id is none of the others
# given; prints its id.
wait_new_window() {
  local pattern=$1 id t0=$SECONDS
  shift
  while [ $((SECONDS - t0)) -lt 60 ]; do
    for id in $(windows_titled "$pattern"); do
      case " $* " in *" $id "*) ;; *) echo "$id"; return 0 ;; esac
    done
    sleep 0.1
  done
  return 1
}
wait_title() { wait_new_window "$1"; }
# Waits until the window is gone. The X server drops a program's windows only once it sees the
# program's connection closed, which may be after the program has ended: a window of an ended
# program is waited for, so that it is not taken for a window of the next.
wait_window_gone() {
  local t0=$SECONDS
  while LANG=C xwininfo -root -tree 2>/dev/null | grep -qE "^ *$1 "; do
    [ $((SECONDS - t0)) -lt 60 ] || fail "window $1 stayed"
    sleep 0.1
  done
}
# A key to the window, with the pointer on the middle of its title bar (the panel lies at the screen's
# left edge, clear of the middle of the pages and questions). A click there makes it Wine's active
# window; the key is sent once the X input focus is on it, or on the root window (then keys go to the
# window under the pointer). Sent while another window has the focus, the key would reach that one;
# a panel that has just opened may take the focus back after the click, so the click is repeated.
root_window=""
press() { try_press "$1" "$2" || fail "window $1 did not take the focus"; }
# The same, but a window that does not take the focus (another one holds it, such as the question a
# key just brought up) gives status 1 instead of ending the test.
try_press() {
  local id=$1 key=$2 x y w focus
  [ -n "$root_window" ] || root_window=$(LANG=C xwininfo -root | awk '/Window id:/{print $4}')
  eval "$(LANG=C xwininfo -id "$id" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4} /Width:/{print "w="$2}')"
  for _ in $(seq 20); do
    xdotool mousemove $((x + w / 2)) $((y + 8)) click 1
    for _ in $(seq 40); do
      focus=$(xdotool getwindowfocus 2>/dev/null || echo 1)
      case $((focus)) in "$((id))" | "$((root_window))" | 1) xdotool key "$key"; return 0 ;; esac
      sleep 0.05
    done
  done
  return 1
}
press_return() { press "$1" Return; }
# The pixels of this colour in a picture.
count_colour() {
  convert "$1" -fill black +opaque "rgb($2)" -fill white -opaque "rgb($2)" -format '%[fx:int(mean*w*h+0.5)]' info:
}
# Takes screenshots of the window into FILE until they show more than N pixels of the colour (with
# -N: fewer than N): the page or picture that has them is drawn (or gone).
shot_until() {
  local id=$1 file=$2 colour=$3 n=$4 got
  for _ in $(seq 300); do
    import -window "$id" "$file" 2>/dev/null || true
    got=$(count_colour "$file" "$colour" 2>/dev/null || echo -1)
    case $n in
      -*) [ "$got" -ge 0 ] && [ "$got" -lt "${n#-}" ] && return 0 ;;
      *) [ "$got" -gt "$n" ] && return 0 ;;
    esac
    sleep 0.2
  done
  return 1
}
# Presses Return on the window until the program ends: a page whose button is not enabled yet lets
# the key pass.
return_until_ended() {
  local id=$1 name=$2
  for _ in $(seq 60); do
    try_press "$id" Return 2>/dev/null || true
    for _ in $(seq 10); do program_runs "$name" || return 0; sleep 0.1; done
  done
  fail "$name did not end on Return"
}

panel_title="Tavrin - FB-100 disk drive"
tavrin_pid=""
tavrin_id=""
# Starts the installed Tavrin.exe in its folder, the D2XX stand-in (in a folder of its own on the
# path) offering one cable, and waits for its panel to be drawn: tavrin_pid and tavrin_id. The panel
# opens where the host library remembers it: at the screen's left edge, Y pixels down (default 0).
start_tavrin() {
  local before place="$WINEPREFIX/drive_c/panel-place.reg"
  printf '%s\r\n' REGEDIT4 '' '[HKEY_CURRENT_USER\Software\Velmarsh\Telo\Dialogs]' \
    '"quen.dialogs"="Emulator"' '"Emulator.x"=dword:00000000' \
    "\"Emulator.y\"=dword:$(printf %08x "${1:-0}")" >"$place"
  "$wine" regedit /s 'C:\panel-place.reg' >/dev/null 2>&1 || fail "could not place the panel"
  before=$(windows_titled "$panel_title" | tr '\n' ' ')
  (cd "$dir" && WINEPATH='C:\cable' exec "$wine" "$dir/Tavrin.exe") >>"$out/tavrin.log" 2>&1 &
  tavrin_pid=$!
  # shellcheck disable=SC2086
  tavrin_id=$(wait_new_window "$panel_title" $before) ||
    fail "the installed Tavrin.exe showed no panel (see $out/tavrin.log)"
  # Drawn (the drive's face is there): shown and made the active window before that.
  shot_until "$tavrin_id" "$out/panel.png" "225,220,206" 10000 || fail "the installed panel was not drawn"
  rm -f "$out/panel.png"
}
# Closes Tavrin as a knitter would, with Escape on its panel, and checks that it ended cleanly.
close_tavrin() {
  local pid=$1 id=$2 rc=0
  for _ in $(seq 40); do
    press "$id" Escape
    for _ in $(seq 10); do kill -0 "$pid" 2>/dev/null || break 2; sleep 0.1; done
  done
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || fail "the installed Tavrin.exe exited with $rc"
  wait_window_gone "$id"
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
# In place ("_?=" the folder), so that the caller gets the uninstall's own exit code.
check_value QuietUninstallString "\"$winpath_dir\\Uninstall.exe\" /S _?=$winpath_dir"
[ "$(unix_path "$winpath_dir")" = "$dir" ] || fail "InstallLocation $winpath_dir is not $dir"
[ "$(reg_type "$uninstall_key" EstimatedSize)" = REG_DWORD ] || fail "EstimatedSize is not a DWORD"
size_kib=$(( $(reg_value "$uninstall_key" EstimatedSize) ))
real_kib=$(( $(du -sk --apparent-size "$dir" | cut -f1) ))
[ "$size_kib" -ge $((real_kib * 9 / 10)) ] && [ "$size_kib" -le $((real_kib * 11 / 10 + 64)) ] ||
  fail "EstimatedSize $size_kib KiB, the folder holds $real_kib KiB"
echo "entry: Tavrin $version by Velmarsh, $size_kib KiB (folder $real_kib KiB)"

# ---- 2. the installed Tavrin.exe shows the panel (the D2XX stand-in offers one cable)
# The stand-in is the test's, not the installer's: it lies outside the program's folder.
cable="$WINEPREFIX/drive_c/cable"
mkdir -p "$cable"
cp "$tree/tools/ftd2xx/full/ftd2xx.dll" "$cable/"
printf 'device\ndescription=Quorstel\nport=3\n' >"$cable/ftd2xx-scenario.txt"
: >"$out/tavrin.log"
start_tavrin
pid=$tavrin_pid
id=$tavrin_id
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

# ---- 2b. while Tavrin runs. The install stands for an older one: a help file and the version
# differ from this installer's, so an install that went ahead would show.
printf 'older' >>"$dir/TavrinGe.chm"
"$wine" reg add "$uninstall_key" /v DisplayVersion /t REG_SZ /d 0.0.1 /f >/dev/null 2>&1 ||
  fail "could not set DisplayVersion"
before=$(snapshot)
rc=0
"$wine" "$installer" /S >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 2 ] || fail "the silent install beside a running Tavrin exited with $rc, not 2"
same_as "$before" "the silent install beside a running Tavrin changed the install"
rc=0
quiet_uninstall || rc=$?
[ "$rc" -eq 2 ] || fail "the entry's silent uninstall beside a running Tavrin exited with $rc, not 2"
same_as "$before" "the entry's silent uninstall beside a running Tavrin changed the install"
# Started as itself, the uninstaller hands over to its copy and ends at once with 0; the copy
# changes nothing either.
"$wine" "$dir/Uninstall.exe" /S >/dev/null 2>&1 || fail "Uninstall.exe /S did not hand over to its copy"
wait_program_ends '\\Un\.exe'
same_as "$before" "Uninstall.exe /S beside a running Tavrin changed the install"
echo "beside a running Tavrin: the silent install and uninstall end with 2 and change nothing"

# A second Tavrin starts beside the first (its panel below the first's); once it has ended, the first
# still announces itself.
start_tavrin 400
close_tavrin "$tavrin_pid" "$tavrin_id"
kill -0 "$pid" 2>/dev/null || fail "closing the second Tavrin ended the first"
rc=0
"$wine" "$installer" /S >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 2 ] || fail "with the first Tavrin still running, the silent install exited with $rc, not 2"
same_as "$before" "with the first Tavrin still running, the silent install changed the install"
echo "a second Tavrin opened its panel beside the first and ended; the first still counts as running"

# The pages. The question bears the title of the pages themselves: it is the window that is not the
# wizard. The entry's language (English) is spoken, so no language choice comes first.
v=${version//./\\.}
setup_re="Tavrin $v Setup"
uninstall_re="Tavrin $v Uninstall ?"  # the uninstaller's pages end their title with a space
# Cancel: Setup ends with exit code 1, nothing changed.
"$wine" "$installer" >/dev/null 2>&1 &
setup=$!
box=$(wait_new_window "$setup_re") || fail "no question from Setup beside a running Tavrin"
# Drawn once its exclamation mark (orange) is.
shot_until "$box" "$out/running-install.png" "245,121,0" 50 || fail "Setup's question was not drawn"
press "$box" Escape
rc=0
wait "$setup" || rc=$?
[ "$rc" -eq 1 ] || fail "Setup cancelled beside a running Tavrin exited with $rc, not 1"
wait_window_gone "$box"
same_as "$before" "Setup cancelled beside a running Tavrin changed the install"
# Retry once Tavrin is closed: the pages come. Tavrin started again before Install: Install asks
# again, and Retry once it is closed installs.
"$wine" "$installer" >/dev/null 2>&1 &
setup=$!
box=$(wait_new_window "$setup_re") || fail "no question from Setup beside a running Tavrin"
close_tavrin "$pid" "$id"
press_return "$box"
wizard=$(wait_new_window "$setup_re" "$box") || fail "Retry with Tavrin closed did not go on to the pages"
# The welcome page shows the sidebar picture; the folder page does not.
shot_until "$wizard" "$out/page.png" "0,0,128" 20000 || fail "no welcome page after Retry"
press_return "$wizard"
shot_until "$wizard" "$out/page.png" "0,0,128" -1000 || fail "no folder page after the welcome page"
start_tavrin
press_return "$wizard"
box=$(wait_new_window "$setup_re" "$wizard") || fail "Install beside a running Tavrin did not ask to close it"
same_as "$before" "Install beside a running Tavrin changed the install before it was closed"
close_tavrin "$tavrin_pid" "$tavrin_id"
press_return "$box"
t0=$SECONDS
until [ "$(reg_value "$uninstall_key" DisplayVersion)" = "$version" ] &&
      cmp -s "$dir/TavrinGe.chm" "$tree/app/TavrinGe.chm"; do
  [ $((SECONDS - t0)) -lt 120 ] || fail "Retry with Tavrin closed did not install"
  sleep 0.2
done
# The last page, with the sidebar picture again; Return closes it.
shot_until "$wizard" "$out/page.png" "0,0,128" 20000 || fail "no last page after Retry"
rm -f "$out/page.png"
press_return "$wizard"
rc=0
wait "$setup" || rc=$?
[ "$rc" -eq 0 ] || fail "Setup after Retry exited with $rc"
wait_window_gone "$wizard"
for f in "${files[@]}"; do cmp -s "$dir/$f" "$tree/app/$f" || fail "$f differs from the tree's after Retry"; done
echo "Setup beside a running Tavrin: asked to close it (running-install.png), at its start and at Install;"
echo "  Cancel changed nothing, Retry once Tavrin was closed installed"

# The uninstaller's pages, the same way. It runs from its copy (Un.exe).
start_tavrin
before=$(snapshot)
"$wine" "$dir/Uninstall.exe" >/dev/null 2>&1 || fail "Uninstall.exe did not hand over to its copy"
box=$(wait_new_window "$uninstall_re") || fail "no question from the uninstaller beside a running Tavrin"
shot_until "$box" "$out/running-uninstall.png" "245,121,0" 50 || fail "the uninstaller's question was not drawn"
press "$box" Escape
wait_program_ends '\\Un\.exe'
wait_window_gone "$box"
same_as "$before" "the uninstaller cancelled beside a running Tavrin changed the install"
"$wine" "$dir/Uninstall.exe" >/dev/null 2>&1 || fail "Uninstall.exe did not hand over to its copy"
box=$(wait_new_window "$uninstall_re") || fail "no question from the uninstaller beside a running Tavrin"
close_tavrin "$tavrin_pid" "$tavrin_id"
press_return "$box"
wizard=$(wait_new_window "$uninstall_re" "$box") ||
  fail "Retry with Tavrin closed did not go on to the uninstaller's page"
start_tavrin
# Return until the page asks: a page not ready yet lets the key pass, and once the question is up,
# the keys go to it no more (the pointer stays on the page).
box=""
for _ in $(seq 60); do
  box=$(windows_titled "$uninstall_re" | grep -vxF "$wizard" | head -1) || true
  [ -z "$box" ] || break
  try_press "$wizard" Return || true
  sleep 1
done
[ -n "$box" ] || fail "Uninstall beside a running Tavrin did not ask to close it"
same_as "$before" "Uninstall beside a running Tavrin changed the install before it was closed"
close_tavrin "$tavrin_pid" "$tavrin_id"
press_return "$box"
return_until_ended "$wizard" '\\Un\.exe'
wait_window_gone "$wizard"
[ ! -e "$dir" ] || fail "the uninstall after Retry left $dir: $(ls -A "$dir" | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the uninstall after Retry left the shortcut"
! key_exists "$uninstall_key" || fail "the uninstall after Retry left its entry"
echo "the uninstaller beside a running Tavrin: asked to close it (running-uninstall.png), at its start and"
echo "  at Uninstall; Cancel changed nothing, Retry once Tavrin was closed uninstalled"

# Closed, Tavrin is no longer announced: the silent install works again.
silent_install
[ "$(reg_value "$uninstall_key" DisplayVersion)" = "$version" ] ||
  fail "the silent install after Tavrin closed did not install"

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
rc=0
quiet_uninstall || rc=$?
[ "$rc" -eq 0 ] || fail "the entry's silent uninstall exited with $rc"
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

# A file that cannot be written or removed (a folder in its place stands for one) is never passed
# over: the install fails, and the uninstall keeps the uninstaller, the shortcut and the entry.
rm -rf "$dir"
mkdir -p "$dir/TavrinGe.chm"
rc=0
run_and_wait "$installer" /S || rc=$?
[ "$rc" -eq 2 ] || fail "an install that could not write TavrinGe.chm exited with $rc, not 2"
rmdir "$dir/TavrinGe.chm"
silent_install
rm "$dir/TavrinGe.chm"
mkdir "$dir/TavrinGe.chm"
rc=0
quiet_uninstall || rc=$?
[ "$rc" -eq 2 ] || fail "an uninstall that could not remove TavrinGe.chm exited with $rc, not 2"
[ -f "$dir/Uninstall.exe" ] || fail "an uninstall that left a file removed the uninstaller"
[ -f "$shortcut" ] || fail "an uninstall that left a file removed the shortcut"
key_exists "$uninstall_key" || fail "an uninstall that left a file removed the entry"
[ ! -e "$dir/Tavrin.exe" ] || fail "an uninstall that could not remove one file kept the others"
rmdir "$dir/TavrinGe.chm"
rc=0
quiet_uninstall || rc=$?
[ "$rc" -eq 0 ] || fail "the uninstall again exited with $rc"
[ ! -e "$dir" ] || fail "the uninstall again left $dir: $(ls -A "$dir" | tr '\n' ' ')"
! key_exists "$uninstall_key" || fail "the uninstall again left its entry"
# The copies that removed the uninstaller after the entry's silent uninstalls: at most the last.
temp=$(unix_path "$("$wine" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')")
copies=$(find "$temp/Tavrin-uninstall" -type f 2>/dev/null | wc -l)
[ "$copies" -le 1 ] || fail "$copies copies of the uninstaller left in $temp/Tavrin-uninstall"
echo "a file that could not be written failed the install (2); one that could not be removed kept the"
echo "  uninstaller, shortcut and entry (2), and the uninstall again removed everything"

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
    # Recorded beside the port for Tavrin's first start, as a number.
    want=$(printf '0x%x' "$2")
    [ "$(reg_type "$settings_key" InstallLanguage)" = REG_DWORD ] &&
      [ "$(reg_value "$settings_key" InstallLanguage)" = "$want" ] ||
      fail "installed on a $1 system, InstallLanguage is '$(reg_line "$settings_key" InstallLanguage)', not DWORD $want"
    LANG=$1 run_and_wait "$dir/Uninstall.exe" /S || fail "the uninstall on a $1 system exited with $?"
    [ ! -e "$dir" ] || fail "the uninstall on a $1 system left $dir"
    [ -z "$(reg_line "$settings_key" InstallLanguage)" ] || fail "the uninstall on a $1 system left InstallLanguage"
  done
  unset LOCPATH
  locales_built=1
  echo "languages: the system's one spoken (German, French, Dutch; English otherwise)"
else
  echo "SKIPPED the installer's languages: the locale sources (Debian package locales) are missing"
fi
# ---- 6. the pages as a knitter clicks through them (Return on each): the language choice, and the
# last page with the note on the cable's driver (screenshots language.png, finish-LANG.png)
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
