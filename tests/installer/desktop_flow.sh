#!/usr/bin/env bash
# Drives the installer's real windows on a virtual display of its own, with openbox or with no window
# manager, by pointer clicks and keys as a user would: Install, Browse, OK in the chooser, OK on the panel,
# the confirmation, the create-directory question, the copy, "Play now?" (Cancel) and Exit. Each window is
# captured as it comes up. With "errors", a file of the medium is missing, so the copy asks whether to go
# on (Yes), and "Play now?" is answered OK for a game that cannot be started, which ends the installer.
# With "installed", the game is installed already and names no program: Uninstall is opened and cancelled
# with Esc, then "Start game" warns and ends the installer.
#   desktop_flow.sh wm|bare ROOT OUT [errors|installed]
# ROOT holds the medium (med/ with gamesetup and SETUP.INI); OUT receives the pictures, the window list,
# the main form's state and status.txt (the installer's exit code).
set -u
mode=$1 root=$2 out=$3 variant=${4:-}
mkdir -p "$out"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; }
trap cleanup EXIT
fail() {
  { echo "$*"; echo "windows:"; xwininfo -root -tree 2>&1 | grep -v "has no name" | head -20; } >"$out/failure.txt"
  exit 1
}

exec 5>"$out/display.txt"
# -noreset: the server must not reset while the probes below come and go as its only clients.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$out/display.txt" ] && break; sleep 0.05; done
exec 5>&-
[ -s "$out/display.txt" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$out/display.txt")"
if [ "$mode" = wm ]; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #" && break; sleep 0.05; done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #" || fail "openbox did not start"
fi

cd "$root" || fail "no $root"
HOME="$root" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" TAVRO_DRIVES= \
  "$root/med/gamesetup" --windir "$root/win" --trace "$root/trace.jsonl" unused "$root/med/" \
  >"$out/stderr.txt" 2>&1 &
installer=$!
pids+=($installer)

# The window named exactly NAME, other than the ones given after it.
window() {
  local name=$1 w
  shift
  for _ in $(seq 1 100); do
    for w in $(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null); do
      local other=0
      for skip in "$@"; do [ "$w" = "$skip" ] && other=1; done
      [ $other = 0 ] && { echo "$w"; return 0; }
    done
    sleep 0.05
  done
  return 1
}
gone() { for _ in $(seq 1 100); do xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0; sleep 0.05; done; }
settle() { sleep 0.4; }
# A window's picture once it has stopped changing (two captures alike), so that a busy machine's slow
# repaint is not caught half done.
grab() {
  local previous=""
  for _ in $(seq 1 20); do
    import -window "$1" "$out/$2.next.png" || return 1
    if [ -n "$previous" ] && cmp -s "$out/$2.next.png" "$out/$2.png"; then break; fi
    mv "$out/$2.next.png" "$out/$2.png"
    previous=1
    sleep 0.1
  done
  rm -f "$out/$2.next.png"
}
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
# Waits for the installer to end by itself and keeps its exit code.
finish() {
  for _ in $(seq 1 100); do kill -0 "$installer" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$installer" 2>/dev/null && fail "the installer did not end"
  wait "$installer"
  echo $? >"$out/status.txt"
  exit 0
}

backdrop=$(window "Quorvane Mirethal for Windows95") || fail "no backdrop"
main=$(window "tallowin Installer") || fail "no main form"
settle
import -window root "$out/desktop.png"
grab "$main" main
xprop -id "$main" _NET_WM_STATE _NET_WM_WINDOW_TYPE >"$out/main_state.txt" 2>&1
xprop -id "$backdrop" _NET_WM_STATE _NET_WM_WINDOW_TYPE >"$out/backdrop_state.txt" 2>&1
[ "$mode" = wm ] && wmctrl -l >"$out/window_list.txt"
# A click on the backdrop and Esc on the form change nothing.
xdotool mousemove 40 900 click 1
settle
xdotool key Escape
settle
import -window root "$out/desktop_after_click.png"

if [ "$variant" = installed ]; then
  click 410 138   # Uninstall
  uninstall=$(window "Uninstall") || fail "no uninstall question"
  settle
  grab "$uninstall" uninstall
  xdotool key Escape
  gone "Uninstall"
  settle
  click 410 162   # Start game
  warning=$(window "Warning") || fail "no warning"
  settle
  grab "$warning" warning
  xdotool key Return
  finish
fi
click 410 114   # Install
settle
grab "$main" main_panel
click 307 323   # Browse
chooser=$(window "Serach Directory") || fail "no chooser"
settle
grab "$chooser" chooser
xdotool key Return
gone "Serach Directory"
settle
grab "$main" main_chosen
click 412 315   # OK on the panel
kaku=$(window "Install") || fail "no confirmation"
settle
grab "$kaku" confirmation
xdotool key Return
question=$(window "Question") || fail "no create-directory question"
settle
grab "$question" question
xdotool key Return
if [ "$variant" = errors ]; then
  failure=$(window "Error") || fail "no copy-failure question"
  settle
  grab "$failure" copy_failure
  xdotool key Return   # Yes: go on
  gone "Error"
fi
game=$(window "Quorvane Mirethal for Windows95" "$backdrop") || fail "no Play now?"
settle
grab "$game" play_now
import -window root "$out/desktop_play_now.png"
if [ "$variant" = errors ]; then
  xdotool key Return   # OK: the game cannot be started
  error=$(window "Error") || fail "no error dialog"
  settle
  grab "$error" error_dialog
  xdotool key Return
else
  xdotool key Escape
  gone "Question"
  settle
  grab "$main" main_installed
  click 410 186   # Exit
fi
finish
