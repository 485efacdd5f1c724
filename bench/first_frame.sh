#!/usr/bin/env bash
# Time from process start to the first shown frame, in a real window (Xvfb when there is no display).
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"; fi
build=$(cd "${1:-build}" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
bash "$(dirname "$0")/make_idle_game.sh" "$dir"
cd "$dir"
run() {
  for i in 1 2 3 4 5; do
    start=$(date +%s%3N)
    line=$(TAVRO_REPORT_FIRST_FRAME=1 "$build/tavro" --windir win --until 500 2>&1 >/dev/null | grep "first frame")
    shown=$(echo "$line" | sed 's/first frame shown at \([0-9]*\) ms.*/\1/')
    echo "run $i: first frame $((shown - start)) ms after process start"
  done
}
run
