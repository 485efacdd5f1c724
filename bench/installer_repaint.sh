#!/usr/bin/env bash
# How often the installer's main form repaints while it copies a 100 MB SZDD game in the real window, on a
# virtual display of its own with openbox: the longest gap between two repaints of the form during the copy
# (at most 100 ms: ten repaints a second). Side by side, in the same run, the longest pause between two
# window updates that the copy itself leaves (the same copy, headless), and how long each copy took; then
# the same as RESULT lines (see scripts/run-bench).
#   bash bench/installer_repaint.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
dir=$(mktemp -d "${TMPDIR:-/var/tmp}/installer-repaint-XXXXXX")
trap 'rm -rf "$dir"' EXIT
source "$here/installer_medium.bash"
files=20
mb_each=5
make_installer_medium "$dir/med" packed "$files" "$mb_each" "$build/gamesetup"
now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }
figure() { grep -o "$1: [0-9]*" "$2" | grep -o '[0-9]*$' || echo -; }

# The window: Install, Browse, OK, the copy and "Play now?", clicked on the real form.
t0=$(now)
TAVRO_REPORT_REPAINTS=1 TAVRO_REPORT_PAUSES=1 bash "$here/../tests/installer/desktop_flow.sh" wm "$dir" "$dir/out" \
  || { echo "the window run failed: $(cat "$dir/out/failure.txt" 2>/dev/null)"; exit 1; }
t1=$(now)
window_ms=$(ms "$t0" "$t1")
gap=$(figure "longest gap between repaints of the form during the copy" "$dir/out/stderr.txt")
window_pause=$(figure "longest pause between window updates" "$dir/out/stderr.txt")
cmp -s "$dir/Quorvane/F1.DAT" "$dir/plain-F1.DAT" || { echo "expanded file differs"; exit 1; }

# The same copy headless.
mkdir -p "$dir/win2" "$dir/out2"
printf 'click instBut\nset Edit %s\nclick OKButton\nanswer GameForm Cancel\n' "$dir/out2" > "$dir/script"
t0=$(now)
TAVRO_REPORT_PAUSES=1 "$dir/med/gamesetup" --headless --windir "$dir/win2" --script "$dir/script" \
  --drive-type "$dir=fixed" x "$dir/med/" 2> "$dir/pauses"
t1=$(now)
headless_ms=$(ms "$t0" "$t1")
headless_pause=$(figure "longest pause between window updates" "$dir/pauses")

total=$((files * mb_each))
echo "game: $files SZDD files, $total MB"
echo "window (openbox), whole run by clicks: $window_ms ms; longest gap between repaints of the form: $gap ms;"
echo "  longest pause between window updates: $window_pause ms"
echo "headless, the same copy:              $headless_ms ms; longest pause between window updates: $headless_pause ms"
echo "RESULT|installer form's longest gap between repaints, $total MB SZDD copy (openbox)|$gap|ms|<=100|longest pause between updates, headless|$headless_pause"
