#!/usr/bin/env bash
# Measures whole runs of FOLIWELD against the copying baseline (copy_baseline), in one sitting:
# the two alternate, each on a fresh copy of the same generated help tree, and the medians of
# their wall times and processor times (user + system) are compared. With --other, a second build
# of FOLIWELD (the binary before a change, say) takes its turn between them, so that the two
# builds are held side by side in the same sitting.
#
#   bench/run.sh [--mb N] [--files N] [--runs N] [--build DIR] [--trees DIR] [--other BINARY]
#
# --mb      megabytes (10^6 bytes) of help sources in the tree (default 50)
# --files   included help sources (default 200)
# --runs    runs of each (default 5)
# --build   build directory with foliweld and bench/ (default: build/release of the repo)
# --trees   where trees and scratch copies go (default: $TMPDIR/foliweld-bench)
# --other   another FOLIWELD binary, run alternately with the build's ("other" in the output)
#
# Pinned to one processor, as containers and CI jobs often are: taskset -c 0 bench/run.sh ...
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
mb=50
files=200
runs=5
build=$here/../build/release
trees=${TMPDIR:-/tmp}/foliweld-bench
other=
while [ $# -gt 0 ]; do
  case $1 in
    --mb) mb=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --trees) trees=$2; shift 2 ;;
    --other) other=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--mb N] [--files N] [--runs N] [--build DIR] [--trees DIR] [--other BINARY]" >&2
       exit 2 ;;
  esac
done

foliweld=$build/foliweld
baseline=$build/bench/copy_baseline
make_tree=$build/bench/make_tree
timed=$build/bench/timed
for tool in "$foliweld" "$baseline" "$make_tree" "$timed" ${other:+"$other"}; do
  [ -x "$tool" ] || { echo "$tool is missing: build with -DFOLIWELD_BENCH=ON" >&2; exit 1; }
done

mkdir -p "$trees"
tree=$trees/tree-${mb}mb-${files}f
if [ ! -e "$tree.done" ]; then
  rm -rf "$tree"
  "$make_tree" "$tree" --mb "$mb" --files "$files"
  touch "$tree.done"
fi

# The help sources: every *.TXT but the index, the files that both sides read and copy.
sources() { find "$1" -type f -name '*.TXT' ! -path "$1/COMVIND.TXT"; }
read -r lines bytes < <(sources "$tree" | tr '\n' '\0' | xargs -0 cat | wc -lc)
count=$(sources "$tree" | wc -l)
echo "tree: $count help sources, $bytes bytes, $lines lines, index of" \
  "$(wc -l < "$tree/COMVIND.TXT") lines ($tree)"

work=$trees/work
fresh_copy() {
  rm -rf "$work"
  cp -a "$tree" "$work"
  sync
}

# Runs a FOLIWELD binary on a fresh copy and prints "wall user system"; checks its copies.
run_foliweld() {
  fresh_copy
  local times
  times=$(cd "$work" && "$timed" "$1") || { echo "$1 failed: exit $?" >&2; exit 1; }
  local copies
  copies=$(find "$work" -type f -name '*.NEW' | wc -l)
  [ "$copies" -eq "$count" ] || { echo "$1 wrote $copies copies of $count" >&2; exit 1; }
  echo "$times"
}
run_baseline() {
  fresh_copy
  "$timed" "$baseline" "$work"
}

declare -a tool_wall tool_cpu other_wall other_cpu base_wall base_cpu
cpu_of() { awk '{ printf "%.4f", $2 + $3 }' <<< "$1"; }
wall_of() { awk '{ printf "%.4f", $1 }' <<< "$1"; }
printf '%-4s %19s %19s %19s   (seconds, wall / user + system)\n' run foliweld \
  "${other:+other}" baseline
for ((i = 1; i <= runs; i++)); do
  t=$(run_foliweld "$foliweld")
  tool_wall+=("$(wall_of "$t")"); tool_cpu+=("$(cpu_of "$t")")
  o_shown=
  if [ -n "$other" ]; then
    o=$(run_foliweld "$other")
    other_wall+=("$(wall_of "$o")"); other_cpu+=("$(cpu_of "$o")")
    o_shown="${other_wall[-1]} / ${other_cpu[-1]}"
  fi
  b=$(run_baseline)
  base_wall+=("$(wall_of "$b")"); base_cpu+=("$(cpu_of "$b")")
  printf '%-4s %19s %19s %19s\n' "$i" "${tool_wall[-1]} / ${tool_cpu[-1]}" "$o_shown" \
    "${base_wall[-1]} / ${base_cpu[-1]}"
done
rm -rf "$work"

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
report() {  # name, wall median, processor median
  awk -v n="$1" -v t="$2" -v c="$3" -v bytes="$bytes" -v lines="$lines" 'BEGIN {
    printf "median %-8s %8.4f s wall  %8.4f s processor  %8.1f MB/s  %6.2f M lines/s\n", n, t, c,
      bytes / t / 1e6, lines / t / 1e6
  }'
}
tw=$(median "${tool_wall[@]}"); tc=$(median "${tool_cpu[@]}")
bw=$(median "${base_wall[@]}"); bc=$(median "${base_cpu[@]}")
report foliweld "$tw" "$tc"
if [ -n "$other" ]; then
  ow=$(median "${other_wall[@]}"); oc=$(median "${other_cpu[@]}")
  report other "$ow" "$oc"
fi
report baseline "$bw" "$bc"
awk -v t="$tw" -v b="$bw" 'BEGIN { printf "ratio foliweld/baseline %.2f (wall)\n", t / b }'
if [ -n "$other" ]; then
  awk -v t="$tw" -v o="$ow" -v tc="$tc" -v oc="$oc" 'BEGIN {
    printf "ratio foliweld/other %.2f (wall) %.2f (processor)\n", t / o, tc / oc
  }'
fi
