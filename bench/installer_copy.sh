#!/usr/bin/env bash
# Copy throughput of the installer on a 100 MB game, plain and SZDD-compressed, side by side with cp and
# libmspack's own expander on the same files in the same run; prints the ratios and the longest pause
# between two window updates during the copy, then the same as RESULT lines (see scripts/run-bench).
#   bash bench/installer_copy.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
dir=$(mktemp -d "${TMPDIR:-/var/tmp}/installer-bench-XXXXXX")
trap 'rm -rf "$dir"' EXIT
files=20
mb_each=5
mkdir -p "$dir/plain" "$dir/packed" "$dir/win"
# Game-like data: compressible text and pictures mixed with noise, so that SZDD has work to do.
for i in $(seq 1 $files); do
  { head -c $((mb_each * 524288)) /dev/urandom | base64 -w 0; yes "scene $i line of script text" | head -c $((mb_each * 262144)); } \
    | head -c $((mb_each * 1048576)) > "$dir/plain/F$i.DAT" || true  # the writers end on a closed pipe
  cp "$dir/plain/F$i.DAT" "$dir/packed/F$i.DAT"
  mscompress "$dir/packed/F$i.DAT" >/dev/null && mv "$dir/packed/F$i.DAT_" "$dir/packed/F$i.DAT"
done
for kind in plain packed; do
  cp "$build/gamesetup" "$dir/$kind/gamesetup"
  { printf '[GENERAL]\nNUMDISKS=1\n[DISK1]\n'; for i in $(seq 1 $files); do printf 'F%s.DAT=i\n' "$i"; done; } \
    > "$dir/$kind/SETUP.INI"
done
now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }
sync_drop() { sync; }

install() {  # kind target
  mkdir -p "$2"
  rm -f "$dir/win/VelE.ini"
  printf 'click instBut\nset Edit %s\nclick OKButton\nanswer GameForm Cancel\n' "$2" > "$dir/script"
  TAVRO_REPORT_PAUSES=1 "$dir/$1/gamesetup" --headless --windir "$dir/win" --script "$dir/script" \
    --drive-type "$dir=fixed" x "$dir/$1/" 2> "$dir/pauses"
}

sync_drop; t0=$(now); cp -r "$dir/plain" "$dir/cp-out"; sync; t1=$(now)
cp_ms=$(ms "$t0" "$t1")
sync_drop; t0=$(now); install plain "$dir/out-plain"; sync; t1=$(now)
plain_ms=$(ms "$t0" "$t1"); plain_pause=$(grep -o '[0-9]* ms' "$dir/pauses")
sync_drop; t0=$(now); mkdir -p "$dir/ms-out"
for i in $(seq 1 $files); do "$build/bench/mspack_expand" "$dir/packed/F$i.DAT" "$dir/ms-out/F$i.DAT"; done; sync; t1=$(now)
mspack_ms=$(ms "$t0" "$t1")
sync_drop; t0=$(now); install packed "$dir/out-packed"; sync; t1=$(now)
packed_ms=$(ms "$t0" "$t1"); packed_pause=$(grep -o '[0-9]* ms' "$dir/pauses")
cmp -s "$dir/out-packed/F1.DAT" "$dir/plain/F1.DAT" || { echo "expanded file differs"; exit 1; }
total=$((files * mb_each))
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
echo "game: $files files, $total MB"
echo "cp -r:                      $cp_ms ms"
echo "gamesetup, plain files:     $plain_ms ms  ($(ratio "$plain_ms" "$cp_ms")x cp; longest pause $plain_pause)"
echo "libmspack expander:         $mspack_ms ms"
echo "gamesetup, SZDD files:      $packed_ms ms  ($(ratio "$packed_ms" "$mspack_ms")x libmspack, $(ratio "$packed_ms" "$cp_ms")x cp; longest pause $packed_pause)"
pause_ms() { echo "${1%% ms}" | grep -o '^[0-9]*' || echo -; }
echo "RESULT|installer copy of $total MB, plain files|$plain_ms|ms|-|cp -r|$cp_ms"
echo "RESULT|installer copy of $total MB, SZDD files|$packed_ms|ms|-|libmspack expander|$mspack_ms"
echo "RESULT|installer copy of $total MB, SZDD files against cp|$packed_ms|ms|-|cp -r|$cp_ms"
echo "RESULT|installer longest pause between window updates, plain|$(pause_ms "$plain_pause")|ms|-|-|-"
echo "RESULT|installer longest pause between window updates, SZDD|$(pause_ms "$packed_pause")|ms|-|-|-"
