#!/usr/bin/env bash
# Script commands per second through the real program (tavro --headless, one command a main-loop pass),
# against the instruction rate of Debian's Lua 5.4 on the same nested counting loop, in turns; the
# median of the rounds' ratios is printed with their range.
#
# The engine's loop, three commands a turn of the inner loop:
#   SetVarImm V[2], 0
#   outer: SetVarImm V[1], 0
#   inner: AddImm V[1], 1 / CompareVarImm V[1], INNER / JumpLess inner
#   AddImm V[2], 1 / CompareVarImm V[2], OUTER / JumpLess outer
#   End
# Its start-up and shutdown are taken out by also timing a run of one outer turn. Lua's instructions are
# counted with a count hook, not assumed.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
inner=30000
outer=${TAVRO_BENCH_OUTER:-3000}
runs=7
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
bash "$(dirname "$0")/make_idle_game.bash" "$dir"
cd "$dir"

now_ns() { date +%s%N; }

# The time of one run of the command, in nanoseconds.
time_ns() {
  local start end
  start=$(now_ns)
  "$@" >/dev/null
  end=$(now_ns)
  echo $((end - start))
}
min() { if [ "$1" -eq 0 ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }

# Writes the loop with the given outer count as begin.dsd.
engine_game() {
  cat >loop.src <<EOF
    SetVarImm V[2], 0
outer:
    SetVarImm V[1], 0
inner:
    AddImm V[1], 1
    CompareVarImm V[1], $inner
    JumpLess inner
    AddImm V[2], 1
    CompareVarImm V[2], $1
    JumpLess outer
    End
EOF
  "$build/tavro-script" asm loop.src -o begin.dsd --plain
}
# Commands the engine runs for an outer count: the first SetVarImm, per outer turn one SetVarImm, the
# inner turns and the outer test, then End.
engine_commands() { echo $((1 + $1 * (1 + 3 * inner + 3) + 1)); }
tavro_run() { "$build/tavro" --headless --windir win --dump-vars vars.bin; }

engine_game 1
cp begin.dsd small.dsd
engine_game "$outer"
cp begin.dsd big.dsd
tavro_small() { cp small.dsd begin.dsd && tavro_run; }
tavro_big() { cp big.dsd begin.dsd && tavro_run; }
have_lua=$(command -v lua5.4 >/dev/null && echo 1 || echo 0)
# arg[1]: outer turns; arg[2]: inner turns; arg[3]: "every" hooks every instruction, "count" every
# 1000th; either prints the count.
cat >loop.lua <<'EOF'
local outer, inner, mode = tonumber(arg[1]), tonumber(arg[2]), arg[3]
local count = 0
if mode == "every" then
  debug.sethook(function() count = count + 1 end, "", 1)
elseif mode == "count" then
  debug.sethook(function() count = count + 1 end, "", 1000)
end
local j = 0
while j < outer do
  local i = 0
  while i < inner do i = i + 1 end
  j = j + 1
end
debug.sethook()
if mode == "every" then print(count) elseif mode == "count" then print(count * 1000) end
EOF
# The engine's and Lua's runs take turns (A B A B ...), so that both meet the same load of the machine;
# each round gives one rate of each and their ratio, and the median round counts, with the range.
engine_rates=() lua_rates=() ratios=()
engine_cmds=$(($(engine_commands "$outer") - $(engine_commands 1)))
if [ "$have_lua" = 1 ]; then
  lua_instrs=$(($(lua5.4 loop.lua "$outer" "$inner" count) - $(lua5.4 loop.lua 1 "$inner" count)))
fi
rate() { awk -v n="$1" -v ns="$2" 'BEGIN { if (ns <= 0) exit 1; printf "%.1f", n / ns * 1e3 }'; }
for _ in $(seq "$runs"); do
  small_ns=$(time_ns tavro_small)
  engine_ns=$(($(time_ns tavro_big) - small_ns))
  engine_rate=$(rate "$engine_cmds" "$engine_ns") || { echo "the engine's run was too short to time" >&2; exit 1; }
  engine_rates+=("$engine_rate")
  if [ "$have_lua" = 1 ]; then
    lua_small_ns=$(time_ns lua5.4 loop.lua 1 "$inner")
    lua_ns=$(($(time_ns lua5.4 loop.lua "$outer" "$inner") - lua_small_ns))
    lua_rate=$(rate "$lua_instrs" "$lua_ns") || { echo "lua's run was too short to time" >&2; exit 1; }
    lua_rates+=("$lua_rate")
    ratios+=("$(awk -v a="$engine_rate" -v b="$lua_rate" 'BEGIN { printf "%.3f", a / b }')")
  fi
done
# The loop really ran: V[1] and V[2] end at their limits.
got=$(od -An -tu2 -j2 -N4 vars.bin | tr -s ' ' | sed 's/^ //')
if [ "$got" != "$inner $outer" ]; then
  echo "the engine's loop ended with V[1], V[2] = $got, not $inner $outer" >&2
  exit 1
fi
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
lowest() { printf '%s\n' "$@" | sort -g | head -1; }
highest() { printf '%s\n' "$@" | sort -g | tail -1; }
engine=$(median "${engine_rates[@]}")
echo "engine: $engine million commands per second, median of $runs runs ($(lowest "${engine_rates[@]}")-$(highest "${engine_rates[@]}"); $engine_cmds commands a run)"

if [ "$have_lua" != 1 ]; then
  echo "lua5.4 not installed; no comparison"
  echo "RESULT|main-loop rate (tavro --headless), median of $runs rounds|$engine|Mcmd/s|-|lua 5.4|-"
  exit 0
fi
# Instructions per inner turn, exactly: two short runs that differ by 100 inner turns.
a=$(lua5.4 loop.lua 1 100 every)
b=$(lua5.4 loop.lua 1 200 every)
per_turn=$(((b - a) / 100))
echo "lua 5.4: $per_turn instructions per turn of the inner loop (the engine: 3 commands)"
lua=$(median "${lua_rates[@]}")
echo "lua 5.4: $lua million instructions per second, median of $runs runs ($(lowest "${lua_rates[@]}")-$(highest "${lua_rates[@]}"); $lua_instrs instructions a run)"
ratio=$(median "${ratios[@]}")
echo "ratio engine/lua: $ratio, the median of the $runs rounds' ratios (range $(lowest "${ratios[@]}")-$(highest "${ratios[@]}"))"
echo "RESULT|main-loop rate (tavro --headless), median of $runs rounds|$engine|Mcmd/s|-|lua 5.4 Minstr/s, median|$lua"
echo "RESULT|main-loop rate / lua 5.4 rate, median of the rounds' ratios (range $(lowest "${ratios[@]}")-$(highest "${ratios[@]}"))|$ratio|x|>=1.0|-|-"
