#!/usr/bin/env bash
# The front desk on the benchmark hotel with 1, 2 and 4 years of history, each
# figure the median of five fresh processes: first load, longest event-loop
# stall, peak memory, private memory after the load (the process's own pages,
# not the mapped database file's), and the raw SQLite read of the same documents.
# Usage: bench/desk_figures.sh [build folder, default build/bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
probe="$build/bin/vel_desk_probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
field() { sed -n "s/.*\"$1\": \([0-9]*\).*/\1/p"; }
printf '%-6s %10s %10s %10s %10s %12s %10s\n' years load_ms open_ms stall_ms peak_MiB private_MiB raw_ms
for years in 1 2 4; do
  dir="$work/y$years"
  mkdir -p "$dir"
  QT_QPA_PLATFORM=offscreen "$probe" make "$dir" "$years" >/dev/null
  loads=(); opens=(); stalls=(); peaks=(); privs=(); raws=()
  for _ in 1 2 3 4 5; do
    out=$(QT_QPA_PLATFORM=offscreen "$probe" load "$dir")
    loads+=("$(echo "$out" | field load_ms)")
    opens+=("$(echo "$out" | field open_ms)")
    stalls+=("$(echo "$out" | field longest_stall_ms)")
    peaks+=("$(echo "$out" | field peak_kib)")
    privs+=("$(echo "$out" | field private_kib)")
    raws+=("$(QT_QPA_PLATFORM=offscreen "$probe" raw "$dir" | field raw_ms)")
  done
  printf '%-6s %10s %10s %10s %10s %12s %10s\n' "$years" \
    "$(printf '%s\n' "${loads[@]}" | median)" "$(printf '%s\n' "${opens[@]}" | median)" \
    "$(printf '%s\n' "${stalls[@]}" | median)" \
    "$(( $(printf '%s\n' "${peaks[@]}" | median) / 1024 ))" \
    "$(( $(printf '%s\n' "${privs[@]}" | median) / 1024 ))" \
    "$(printf '%s\n' "${raws[@]}" | median)"
done
