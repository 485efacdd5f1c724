#!/usr/bin/env bash
# The PO round trip on every script of the demo game: tavro-script po extract, then po apply of the
# template, through the real program (best of five runs each). Target: under 1 s for both together.
# Peer: gettext's own msgfmt --check reading the same template, in the same run.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
game="$build/games/demo"
if [ ! -f "$game/stage/story_e.dsd" ]; then
  echo "not measured: PO extract and apply of the demo's scripts (the demo game is not built)"
  exit 0
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
scripts=("$game"/stage/*.dsd)
now_ns() { date +%s%N; }
best() {
  local best=0 start end t
  for _ in 1 2 3 4 5; do
    start=$(now_ns)
    "$@" >/dev/null 2>&1
    end=$(now_ns)
    t=$((end - start))
    if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}
extract() { "$build/tavro-script" po extract "${scripts[@]}" --config "$game/win-VELE/VELE.INI" --source-maps "$game" -o "$dir/demo.pot"; }
apply() { "$build/tavro-script" po apply --po "$dir/demo.pot" "${scripts[@]}" --config "$game/win-VELE/VELE.INI" --source-maps "$game" -o "$dir/out"; }
extract
e=$(best extract)
a=$(best apply)
m=$(best msgfmt --check -o "$dir/demo.mo" "$dir/demo.pot")
entries=$(grep -c '^msgctxt' "$dir/demo.pot")
echo "PO round trip of ${#scripts[@]} scripts, $entries entries"
awk -v e="$e" -v a="$a" -v m="$m" 'BEGIN {
  printf "RESULT|PO extract and apply, the demo'"'"'s scripts|%.1f|ms|<1000|msgfmt --check of the template|%.1f\n", (e + a) / 1e6, m / 1e6
}'
