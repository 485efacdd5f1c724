#!/usr/bin/env bash
# Time from process start to the first shown frame, in a real window (Xvfb when there is no display), and
# the resident memory at its peak (the largest resident set, from GNU time); the headless run of the
# same game is the peer. Each way runs nine times; the figures are the medians. Then the demo game, whose
# title starts its music before the first picture, twenty times each with the machine's sound as it is
# (a machine without a sound device fails to open one), with SDL's dummy sound device, and headless as
# the peer; the figure is the 19th best of the 20 runs (goal: under 50 ms).
set -euo pipefail
source "$(dirname "$0")/common.bash"
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# run NAME ARGS...: prints one line a run; leaves the medians in $frame_ms and $memory_mb ($runs runs,
# 9 unless set; with pick=N the Nth best instead of the median, in $frame_ms).
runs=9
pick=
run() {
  local name=$1 frames=() memory=()
  shift
  for i in $(seq "$runs"); do
    # The clock is read by the shell that then becomes the measured program (through GNU time, whose
    # start is counted too), so that no other program's start is.
    lines=$(TAVRO_REPORT_FIRST_FRAME=1 bash -c 'echo "started at $EPOCHREALTIME" >&2; exec "$@"' - \
      /usr/bin/time -o "$dir/rss" -f %M "$build/tavro" "$@" --windir "$windir" --until 500 2>&1 >/dev/null || true)
    line=$(echo "$lines" | grep "first frame" || true)
    if [ -z "$line" ]; then
      echo "$name run $i: no frame reported" >&2
      exit 1
    fi
    start=$(echo "$lines" | sed -n 's/^started at \([0-9]*\)[.,]\([0-9][0-9][0-9]\).*/\1\2/p')
    shown=$(echo "$line" | sed 's/first frame shown at \([0-9]*\) ms.*/\1/')
    kb=$(tail -n 1 "$dir/rss")
    echo "$name run $i: first frame $((shown - start)) ms after process start, resident at most $((kb / 1024)) MB"
    frames+=("$((shown - start))")
    memory+=("$kb")
  done
  if [ -n "$pick" ]; then
    frame_ms=$(printf '%s\n' "${frames[@]}" | sort -n | sed -n "${pick}p")
  else
    frame_ms=$(printf '%s\n' "${frames[@]}" | median)
  fi
  memory_mb=$(printf '%s\n' "${memory[@]}" | median | awk '{ printf "%.1f", $1 / 1024 }')
}
windir=win
run headless --headless
headless_ms=$frame_ms headless_mb=$memory_mb
run "SDL (screen as chosen)"
sdl_ms=$frame_ms sdl_mb=$memory_mb
TAVRO_SDL_SCREEN=renderer run "SDL (renderer forced)"
renderer_ms=$frame_ms renderer_mb=$memory_mb

# The demo game from its build folder, with a configuration folder of its own.
demo=$build/games/demo
if [ -f "$demo/LIB0.LST" ]; then
  windir=$dir/demo-win
  mkdir -p "$windir"
  cp "$demo/win-VELE/VELE.INI" "$windir/VELE.INI"
  cd "$demo"
  runs=20 pick=19
  run "demo headless" --headless
  demo_headless_ms=$frame_ms
  run "demo SDL (the machine's sound)"
  demo_sdl_ms=$frame_ms
  SDL_AUDIODRIVER=dummy run "demo SDL (dummy sound device)"
  demo_dummy_ms=$frame_ms
  cd "$dir"
fi
echo "RESULT|first frame after process start (tavro, SDL)|$sdl_ms|ms|<50|tavro --headless|$headless_ms"
echo "RESULT|resident memory at its peak (tavro, SDL)|$sdl_mb|MB|<40|tavro --headless|$headless_mb"
echo "RESULT|first frame after process start (tavro, SDL renderer forced)|$renderer_ms|ms|-|tavro --headless|$headless_ms"
echo "RESULT|resident memory at its peak (tavro, SDL renderer forced)|$renderer_mb|MB|-|tavro --headless|$headless_mb"
if [ -n "${demo_sdl_ms:-}" ]; then
  echo "RESULT|demo's first frame, 19th best of 20 (SDL, the machine's sound)|$demo_sdl_ms|ms|<50|tavro --headless|$demo_headless_ms"
  echo "RESULT|demo's first frame, 19th best of 20 (SDL, dummy sound device)|$demo_dummy_ms|ms|<50|tavro --headless|$demo_headless_ms"
else
  echo "not measured: the demo's first frame (the demo game is not built)"
fi
