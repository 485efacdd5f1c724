#!/usr/bin/env bash
# The web page (make web) against the desktop engine: the engine's download compressed, the first picture
# after the page starts loading, the nested counting loop of script_vs_lua.sh run in the page (a game
# opened in it) against tavro --headless, and the page's CPU while the demo waits for a click. Measured
# only when build/web exists and the browser tests' packages are installed (make web-check).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
web=$build/web
if [ ! -f "$web/tavro.wasm" ] || [ ! -d "$root/tests/web/node_modules/puppeteer-core" ]; then
  echo "the web page is not built (make web, and make web-check for the browser's packages): not measured"
  exit 0
fi
inner=30000
outer=${TAVRO_BENCH_WEB_OUTER:-300}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The download: what the page loads before it can play, without the game's data and the SoundFont.
download=0
for f in index.html web_page.js tavro.js tavro.wasm js-synthesizer.min.js js-synthesizer.worklet.min.js libfluidsynth.js; do
  [ -f "$web/$f" ] && download=$((download + $(gzip -9 -c "$web/$f" | wc -c)))
done
download_mb=$(awk -v b="$download" 'BEGIN { printf "%.2f", b / 1048576 }')
wasm_mb=$(awk -v b="$(gzip -9 -c "$web/tavro.wasm" | wc -c)" 'BEGIN { printf "%.2f", b / 1048576 }')

# The loop game, with one outer turn and with many, each in a folder of its own with its configuration.
for game in small big; do
  n=1
  [ "$game" = big ] && n=$outer
  bash "$root/bench/make_idle_game.bash" "$dir/$game" >/dev/null
  cat >"$dir/$game.src" <<SRC
    SetVarImm V[2], 0
outer:
    SetVarImm V[1], 0
inner:
    AddImm V[1], 1
    CompareVarImm V[1], $inner
    JumpLess inner
    AddImm V[2], 1
    CompareVarImm V[2], $n
    JumpLess outer
    End
SRC
  "$build/tavro-script" asm "$dir/$game.src" -o "$dir/$game/begin.dsd" --plain
  cp "$dir/$game/win/VELE.INI" "$dir/$game/VELE.INI"
done
now_ns() { date +%s%N; }
desk_ns=0
for _ in 1 2 3; do
  for game in small big; do
    start=$(now_ns)
    (cd "$dir/$game" && "$build/tavro" --headless --windir win >/dev/null)
    eval "t_$game=\$((\$(now_ns) - start))"
  done
  d=$((t_big - t_small))
  if [ "$desk_ns" -eq 0 ] || [ "$d" -lt "$desk_ns" ]; then desk_ns=$d; fi
done
desk_ms=$(awk -v ns="$desk_ns" 'BEGIN { printf "%.0f", ns / 1e6 }')
# The desktop's first frame, headless, as first_frame.sh measures it.
start_ms=$(($(now_ns) / 1000000))
frame_ms=$(cd "$dir/small" && TAVRO_REPORT_FIRST_FRAME=1 "$build/tavro" --headless --windir win --until 200 2>&1 >/dev/null |
  sed -n 's/^first frame shown at \([0-9]*\) ms$/\1/p' | head -1)
headless_first=$(( ${frame_ms:-$start_ms} - start_ms ))

chromium_path=${TAVRO_CHROMIUM:-$(command -v chromium || echo /usr/bin/chromium)}
json=$(cd "$root" && TAVRO_CHROMIUM=$chromium_path node bench/web_page.mjs "$web" "$dir/small" "$dir/big")
echo "$json"
get() { node -e "const r = JSON.parse(process.argv[1]); console.log(r[process.argv[2]])" "$json" "$1"; }
page_first=$(get firstPictureMs)
page_loop=$(get loopMs)
idle=$(get idleCpuPercent)
# Commands the outer turns beyond the first run: per turn one SetVarImm, the inner turns and the outer test.
commands=$(((outer - 1) * (1 + 3 * inner + 3)))
page_rate=$(awk -v n="$commands" -v ms="$page_loop" 'BEGIN { printf "%.1f", n / ms / 1e3 }')
desk_rate=$(awk -v n="$commands" -v ms="$desk_ms" 'BEGIN { printf "%.1f", n / (ms > 0 ? ms : 1) / 1e3 }')
echo "loop of $commands commands: page $page_loop ms, tavro --headless $desk_ms ms"
echo "RESULT|web download, compressed (engine and page, no game or SoundFont)|$download_mb|MB|<1.5|the WebAssembly alone|$wasm_mb"
echo "RESULT|web first picture after the page starts loading|$(printf '%.0f' "$page_first")|ms|<1000|tavro --headless|$headless_first"
echo "RESULT|web counting loop, script commands a second|$page_rate|Mcmd/s|>=0.5x|tavro --headless|$desk_rate"
echo "RESULT|web CPU while the demo waits for a click|$(printf '%.2f' "$idle")|% of a core|<2|-|-"
