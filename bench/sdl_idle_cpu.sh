#!/usr/bin/env bash
# CPU used by the SDL back end while a command waits: the engine runs a script that waits, in a real window
# (Xvfb when there is no display), and the share of one core it used in a window of 20 seconds (after 2
# seconds of start-up) is printed (target: under 2 %); a window that long holds many ticks of the clock
# that counts the CPU time, so a tick more or less moves the figure by little.
# Measured for a timed wait, a text waiting at its key-wait marker (the marker keeps cycling), a click wait
# and an armed area choice, and the player's menu open over it (target: under 1 %). Each is printed as a
# RESULT line too (see scripts/run-bench).
set -euo pipefail
source "$(dirname "$0")/common.bash"
window=20
measure() {
  echo -n "$1: "
  "$build/tavro" --windir win --until $(((2 + window + 1) * 1000)) >/dev/null 2>&1 &
  pid=$!
  sleep 2
  # The player's menu opened over the waiting game (F1), when xdotool is there to press it.
  if [ "${2:-}" = menu ]; then
    w=$(xdotool search --pid "$pid" 2>/dev/null | tail -1)
    xdotool key --window "$w" F1
    sleep 0.5
  fi
  ticks=$(getconf CLK_TCK)
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$window"
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  wait $pid
  target="<2"
  [ "${2:-}" = menu ] && target="<1"
  awk -v b="$before" -v a="$after" -v t="$ticks" -v w="$window" -v what="$1" -v target="$target" 'BEGIN {
    share = 100 * (a - b) / t / w
    printf "cpu while waiting: %.2f %% of one core (%d ticks of 1/%d s in %d s)\n", share, a - b, t, w
    printf "RESULT|SDL idle CPU, %s|%.2f|%%|%s|-|-\n", what, share, target
  }'
}
measure "timed wait"
cp begin-marker.dsd begin.dsd
measure "key-wait marker"
cp begin-button.dsd begin.dsd
measure "click wait"
cp begin-choice.dsd begin.dsd
measure "area choice"
if command -v xdotool >/dev/null; then measure "menu open" menu; fi
