#!/usr/bin/env bash
# Script commands per second through the real program (tavro --headless, one command a main-loop pass),
# against the instruction rate of Debian's Lua 5.4 on the same nested counting loop. Target: at least
# half of Lua's rate.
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
runs=5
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
# The engine's and Lua's runs take turns, so that both meet the same load of the machine; the fastest
# run of each counts.
small_ns=0 big_ns=0 lua_small_ns=0 lua_big_ns=0
for _ in $(seq "$runs"); do
  small_ns=$(min "$small_ns" "$(time_ns tavro_small)")
  big_ns=$(min "$big_ns" "$(time_ns tavro_big)")
  if [ "$have_lua" = 1 ]; then
    lua_small_ns=$(min "$lua_small_ns" "$(time_ns lua5.4 loop.lua 1 "$inner")")
    lua_big_ns=$(min "$lua_big_ns" "$(time_ns lua5.4 loop.lua "$outer" "$inner")")
  fi
done
# The loop really ran: V[1] and V[2] end at their limits.
got=$(od -An -tu2 -j2 -N4 vars.bin | tr -s ' ' | sed 's/^ //')
if [ "$got" != "$inner $outer" ]; then
  echo "the engine's loop ended with V[1], V[2] = $got, not $inner $outer" >&2
  exit 1
fi
engine_cmds=$(($(engine_commands "$outer") - $(engine_commands 1)))
engine_ns=$((big_ns - small_ns))
if [ "$engine_ns" -le 0 ]; then
  echo "the engine's run was too short to time" >&2
  exit 1
fi
engine=$(awk -v n="$engine_cmds" -v ns="$engine_ns" 'BEGIN { printf "%.1f", n / ns * 1e3 }')
echo "engine: $engine million commands per second ($engine_cmds commands in $((engine_ns / 1000000)) ms)"

if [ "$have_lua" != 1 ]; then
  echo "lua5.4 not installed; no comparison"
  echo "RESULT|main-loop rate (tavro --headless)|$engine|Minstr/s|>=0.5x|lua 5.4|-"
  exit 0
fi
# Instructions per inner turn, exactly: two short runs that differ by 100 inner turns.
a=$(lua5.4 loop.lua 1 100 every)
b=$(lua5.4 loop.lua 1 200 every)
per_turn=$(((b - a) / 100))
echo "lua 5.4: $per_turn instructions per turn of the inner loop (the engine: 3 commands)"
lua_instrs=$(($(lua5.4 loop.lua "$outer" "$inner" count) - $(lua5.4 loop.lua 1 "$inner" count)))
lua_ns=$((lua_big_ns - lua_small_ns))
lua=$(awk -v n="$lua_instrs" -v ns="$lua_ns" 'BEGIN { printf "%.1f", n / ns * 1e3 }')
echo "lua 5.4: $lua million instructions per second ($lua_instrs instructions in $((lua_ns / 1000000)) ms)"
awk -v a="$engine" -v b="$lua" 'BEGIN { printf "ratio engine/lua: %.2f\n", a / b }'
echo "RESULT|main-loop rate (tavro --headless)|$engine|Minstr/s|>=0.5x|lua 5.4|$lua"
