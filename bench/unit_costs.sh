#!/usr/bin/env bash
# unit_costs.sh UNIT COMPILER LEVEL [REPEATS]
#   e.g. bench/unit_costs.sh build/gcc/des3_enc.cpp g++ -O1 3
# Compiles the generated unit as the build does (LEVEL -g0 -Wall -Wextra
# -std=c++20) REPEATS times and prints, on one line: each compile's wall time
# and peak memory, des3_enc's stack frame from -fstack-usage, and the
# instructions one call of des3_enc executes, counted by callgrind.
set -euo pipefail

if (($# < 3 || $# > 4)); then
  echo "usage: bench/unit_costs.sh UNIT COMPILER LEVEL [REPEATS]" >&2
  echo "  e.g. bench/unit_costs.sh build/gcc/des3_enc.cpp g++ -O1 3" >&2
  exit 2
fi
unit=$1 cxx=$2 level=$3 repeats=${4:-1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

times=() rss=()
for ((r = 0; r < repeats; ++r)); do
  /usr/bin/time -v -o "$work/time" \
    "$cxx" "$level" -g0 -Wall -Wextra -std=c++20 -fstack-usage -c "$unit" -o "$work/unit.o"
  times+=("$(awk -F': ' '/Elapsed \(wall clock\)/ {
    n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i]; printf "%.1f", s }' "$work/time")")
  rss+=("$(awk -F': ' '/Maximum resident set size/ { printf "%d", $2 / 1024 }' "$work/time")")
done

# GCC writes the frame as "file:line:col:des3_enc(...)\tBYTES\tstatic",
# Clang as "file:line:des3_enc(...)\tBYTES\tstatic" or with the mangled name.
stack=$(awk -F'\t' '/des3_enc|_Z8des3_enc/ && !/main/ { print $2 " B (" $3 ")" }' "$work"/unit.su | head -1)

objcopy --redefine-sym main=des3_enc_main "$work/unit.o" "$work/renamed.o"
g++ -O2 -std=c++20 -I"$here/../src" -I"$here/../src/testing" "$here/des3_calls.cc" "$work/renamed.o" -o "$work/calls"
calls=1000
collected=$(valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
    --toggle-collect='des3_enc*' "$work/calls" "$calls" 2>&1 |
  awk '/Collected :/ { print $NF }')

echo "$cxx $level: compile ${times[*]} s, peak ${rss[*]} MiB, frame ${stack:-?}," \
  "$((collected / calls)) instructions per call"
