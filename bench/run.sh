#!/usr/bin/env bash
# Measures whole runs of FOLIWELD against the copying baseline (copy_baseline), in one sitting:
# the two alternate, each on a fresh copy of the same generated help tree, and the medians of
# their wall times are compared.
#
#   bench/run.sh [--mb N] [--files N] [--runs N] [--build DIR] [--trees DIR]
#
# --mb      megabytes (10^6 bytes) of help sources in the tree (default 50)
# --files   included help sources (default 200)
# --runs    runs of each (default 5)
# --build   build directory with foliweld and bench/ (default: build/release of the repo)
# --trees   where trees and scratch copies go (default: $TMPDIR/foliweld-bench)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
mb=50
files=200
runs=5
build=$here/../build/release
trees=${TMPDIR:-/tmp}/foliweld-bench
while [ $# -gt 0 ]; do
  case $1 in
    --mb) mb=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --trees) trees=$2; shift 2 ;;
    *) echo "usage: $0 [--mb N] [--files N] [--runs N] [--build DIR] [--trees DIR]" >&2; exit 2 ;;
  esac
done

foliweld=$build/foliweld
baseline=$build/bench/copy_baseline
make_tree=$build/bench/make_tree
for tool in "$foliweld" "$baseline" "$make_tree"; do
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
seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }'; }

declare -a tool_times base_times
printf '%-4s %10s %10s   (seconds)\n' run foliweld baseline
for ((i = 1; i <= runs; i++)); do
  fresh_copy
  start=$EPOCHREALTIME
  (cd "$work" && "$foliweld" > /dev/null) || { echo "foliweld failed: exit $?" >&2; exit 1; }
  tool_times+=("$(seconds_since "$start")")
  copies=$(find "$work" -type f -name '*.NEW' | wc -l)
  [ "$copies" -eq "$count" ] || { echo "foliweld wrote $copies copies of $count" >&2; exit 1; }

  fresh_copy
  start=$EPOCHREALTIME
  "$baseline" "$work"
  base_times+=("$(seconds_since "$start")")
  printf '%-4s %10s %10s\n' "$i" "${tool_times[-1]}" "${base_times[-1]}"
done
rm -rf "$work"

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
tool=$(median "${tool_times[@]}")
base=$(median "${base_times[@]}")
awk -v t="$tool" -v b="$base" -v bytes="$bytes" -v lines="$lines" 'BEGIN {
  printf "median foliweld %8.4f s  %8.1f MB/s  %6.2f M lines/s\n", t, bytes / t / 1e6, lines / t / 1e6
  printf "median baseline %8.4f s  %8.1f MB/s  %6.2f M lines/s\n", b, bytes / b / 1e6, lines / b / 1e6
  printf "ratio foliweld/baseline %.2f\n", t / b
}'
