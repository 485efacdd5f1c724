#!/usr/bin/env bash
# Immediate script commands per second through whole main-loop passes (headless), against the instruction
# rate of Debian's Lua 5.4 virtual machine on the same kind of loop. Target: at least 100 million commands
# a second, about a third of Lua's instruction rate.
set -euo pipefail
build=${1:-build}
rate=$("$build/bench/main_loop_bench" --benchmark_filter=BM_ArithmeticLoop --benchmark_min_time=1 \
  --benchmark_format=json | sed -n 's/.*"items_per_second": \([0-9.e+]*\).*/\1/p' | head -1)
echo "engine: $(awk -v r="$rate" 'BEGIN { printf "%.1f", r / 1e6 }') million commands per second"
if ! command -v lua5.4 >/dev/null; then
  echo "lua5.4 not installed; no comparison"
  exit 0
fi
# The loop body compiles to three instructions (ADDI, LT, JMP) per turn.
n=200000000
start=$(date +%s%N)
lua5.4 -e "local i = 0 while i < $n do i = i + 1 end"
end=$(date +%s%N)
lua=$(awk -v n="$n" -v ns="$((end - start))" 'BEGIN { printf "%.0f", 3 * n / (ns / 1e9) }')
echo "lua 5.4: $(awk -v r="$lua" 'BEGIN { printf "%.1f", r / 1e6 }') million instructions per second"
awk -v a="$rate" -v b="$lua" 'BEGIN { printf "ratio engine/lua: %.2f\n", a / b }'
