#!/usr/bin/env bash
# Time from process start to the first shown frame, in a real window (Xvfb when there is no display).
set -euo pipefail
source "$(dirname "$0")/common.bash"
run() {
  for i in 1 2 3 4 5; do
    start=$(date +%s%3N)
    line=$(TAVRO_REPORT_FIRST_FRAME=1 "$build/tavro" --windir win --until 500 2>&1 >/dev/null | grep "first frame")
    shown=$(echo "$line" | sed 's/first frame shown at \([0-9]*\) ms.*/\1/')
    echo "run $i: first frame $((shown - start)) ms after process start"
  done
}
run
