#!/usr/bin/env bash
# Peak memory of one run on two sizes of the benchmark tree: the maximum resident set size that
# /usr/bin/time -v reports, for a fresh copy of each tree.
#
#   bench/memory.sh [--small N] [--large N] [--files N] [--build DIR] [--trees DIR]
#
# --small, --large  megabytes (10^6 bytes) of help sources in the two trees (default 5 and 50)
# --files, --build, --trees  as for bench/run.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
small=5
large=50
files=200
build=$here/../build/release
trees=${TMPDIR:-/tmp}/foliweld-bench
while [ $# -gt 0 ]; do
  case $1 in
    --small) small=$2; shift 2 ;;
    --large) large=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --trees) trees=$2; shift 2 ;;
    *) echo "usage: $0 [--small N] [--large N] [--files N] [--build DIR] [--trees DIR]" >&2; exit 2 ;;
  esac
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package: time)" >&2; exit 1; }

mkdir -p "$trees"
work=$trees/work
for mb in "$small" "$large"; do
  tree=$trees/tree-${mb}mb-${files}f
  if [ ! -e "$tree.done" ]; then
    rm -rf "$tree"
    "$build/bench/make_tree" "$tree" --mb "$mb" --files "$files" > /dev/null
    touch "$tree.done"
  fi
  lines=$(find "$tree" -type f -name '*.TXT' ! -path "$tree/COMVIND.TXT" -print0 | xargs -0 cat | wc -l)
  rm -rf "$work"
  cp -a "$tree" "$work"
  rss=$(cd "$work" && /usr/bin/time -f '%M' "$build/foliweld" 2>&1 > /dev/null | tail -1)
  printf '%6s MB of help sources, %8d lines: peak resident set %6d KB\n' "$mb" "$lines" "$rss"
done
rm -rf "$work"
