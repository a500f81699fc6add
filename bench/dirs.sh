#!/usr/bin/env bash
# Measures runs of FOLIWELD on help trees whose cost lies in their directories, in one sitting:
# for each tree, a run of FOLIWELD and a run of the copying baseline (copy_baseline) alternate,
# and the medians of their wall times are compared. The crowded tree (1,000 includes of one
# source among 100,000 other entries of its directory) is held against FOLIWELD on the same
# includes with an empty directory instead, the two alternating likewise.
#
#   bench/dirs.sh [--runs N] [--build DIR] [--foliweld BINARY] [--trees DIR] [--only SHAPE]
#                 [--sources N]
#
# --runs      runs of each side (default 5)
# --build     build directory with foliweld and bench/ (default: build/release of the repo)
# --foliweld  the binary to measure (default: the build's); to hold two versions side by side,
#             run the script once with each in one sitting
# --trees     where the trees are kept (default: $TMPDIR/foliweld-bench)
# --only      one of flat, dirs, crowded
# --sources   the sources of the flat tree (default 10000); a file system with times of whole
#             seconds (ext4 with 128-byte inodes, say) is measured with --trees on it
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
runs=5
build=$here/../build/release
foliweld=
trees=${TMPDIR:-/tmp}/foliweld-bench
only=
sources=10000
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --foliweld) foliweld=$(realpath "$2"); shift 2 ;;
    --trees) trees=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --sources) sources=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--build DIR] [--foliweld BINARY] [--trees DIR] [--only SHAPE] [--sources N]" >&2
       exit 2 ;;
  esac
done
foliweld=${foliweld:-$build/foliweld}
baseline=$build/bench/copy_baseline
make_dir_tree=$build/bench/make_dir_tree
for tool in "$foliweld" "$baseline" "$make_dir_tree"; do
  [ -x "$tool" ] || { echo "$tool is missing: build with -DFOLIWELD_BENCH=ON" >&2; exit 1; }
done
mkdir -p "$trees"

# The tree of a shape, made once and kept.
tree_of() {
  local name=$1; shift
  local tree=$trees/dirs-$name
  if [ ! -e "$tree.done" ]; then
    rm -rf "$tree"
    "$make_dir_tree" "$tree" "$@"
    touch "$tree.done"
  fi
  echo "$tree"
}
# Puts a tree back as it was before a run: its copies removed, the disk quiet.
reset_tree() {
  find "$1" -name '*.NEW' -delete
  sync
}
seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }'; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_foliweld() {
  (cd "$1" && "$foliweld" > /dev/null) || { echo "foliweld failed in $1: exit $?" >&2; exit 1; }
}

# Alternates two commands (each given a tree) on their trees; prints the medians and the ratio.
compare() {
  local label=$1 first=$2 first_tree=$3 second=$4 second_tree=$5 second_name=$6
  local -a a b
  for ((i = 1; i <= runs; i++)); do
    reset_tree "$first_tree"
    local start=$EPOCHREALTIME
    "$first" "$first_tree"
    a+=("$(seconds_since "$start")")
    reset_tree "$second_tree"
    start=$EPOCHREALTIME
    "$second" "$second_tree"
    b+=("$(seconds_since "$start")")
  done
  local ma mb
  ma=$(median "${a[@]}")
  mb=$(median "${b[@]}")
  awk -v l="$label" -v a="$ma" -v b="$mb" -v n="$second_name" 'BEGIN {
    printf "%-8s foliweld %8.4f s   %-22s %8.4f s   ratio %.2f\n", l, a, n, b, a / b }'
}
copy_sources() { "$baseline" "$1"; }

echo "medians of $runs runs each ($foliweld)"
if [ -z "$only" ] || [ "$only" = flat ]; then
  name=flat
  [ "$sources" = 10000 ] || name=flat-$sources
  t=$(tree_of "$name" flat --sources "$sources")
  compare flat run_foliweld "$t" copy_sources "$t" "copy_baseline"
fi
if [ -z "$only" ] || [ "$only" = dirs ]; then
  t=$(tree_of dirs dirs --dirs 600 --sources 4)
  compare dirs run_foliweld "$t" copy_sources "$t" "copy_baseline"
fi
if [ -z "$only" ] || [ "$only" = crowded ]; then
  t=$(tree_of crowded crowded --includes 1000 --entries 100000)
  e=$(tree_of crowded-empty crowded --includes 1000 --entries 0)
  compare crowded run_foliweld "$t" run_foliweld "$e" "foliweld, empty dir"
fi
