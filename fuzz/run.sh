#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset) and runs each for SECONDS seconds (default 60).
#
#   bash fuzz/run.sh [SECONDS]
#
# The targets and the longest input of each are listed in fuzz/targets.txt. Each target fuzzes
# from its seeds in fuzz/corpus/<target>/, several at a time. The run fails on any crash, leak,
# sanitizer report, input that takes more than 5 seconds, or memory beyond the limit; the input
# that did it is kept in the build directory's artifacts/<target>/. Saved under
# fuzz/regressions/<target>/, it becomes a case that the tests replay (fuzz_replay_<target>, see
# fuzz/CMakeLists.txt); so are the seeds. The script also fails, saying why, where clang++ or its
# fuzzer runtime is missing: the fuzzing is never skipped.
#
# Environment: FUZZ_CXX (the compiler, default clang++), FUZZ_BUILD_DIR (default build/fuzz),
# FUZZ_JOBS (targets at a time, default the number of processors, at least 2), FUZZ_RSS_LIMIT_MB
# (default 2048).
set -euo pipefail

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
rss_limit=${FUZZ_RSS_LIMIT_MB:-2048}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
((jobs >= 2)) || jobs=2

targets=()
declare -A max_len=()
while read -r name length rest; do
  [[ -z $name || $name == \#* ]] && continue
  if ! [[ $name =~ ^[a-z0-9_]+$ && $length =~ ^[0-9]+$ && -z $rest ]]; then
    echo "fuzz: fuzz/targets.txt: not a name and a length: $name $length $rest" >&2
    exit 1
  fi
  targets+=("$name")
  max_len[$name]=$length
done <"$here/targets.txt"
if ((${#targets[@]} == 0)); then
  echo "fuzz: FAILED: fuzz/targets.txt lists no target" >&2
  exit 1
fi

compiler=${FUZZ_CXX:-clang++}
if ! command -v "$compiler" >/dev/null 2>&1; then
  echo "fuzz: FAILED: $compiler not found; the fuzz targets need clang with its libFuzzer" \
    "(Debian package clang), or FUZZ_CXX naming such a compiler" >&2
  exit 1
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  >"$probe/probe.cc"
if ! "$compiler" -fsanitize=fuzzer,address,undefined "$probe/probe.cc" -o "$probe/probe" \
  >"$probe/log" 2>&1; then
  echo "fuzz: FAILED: $compiler cannot build with the fuzzer runtime (-fsanitize=fuzzer);" \
    "the fuzz targets need clang with its libFuzzer (Debian package clang)" >&2
  sed 's/^/  /' "$probe/log" | head -5 >&2
  exit 1
fi

# Configured afresh each time, so that a change of FUZZ_CXX always takes effect.
mkdir -p "$build/logs"
build=$(cd "$build" && pwd)
cmake -S "$root" --preset fuzz --fresh -B "$build" -DCMAKE_CXX_COMPILER="$compiler" \
  >"$build/logs/configure.log" 2>&1 ||
  { cat "$build/logs/configure.log"; exit 1; }
cmake --build "$build" --parallel "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
common=(-timeout=5 -rss_limit_mb="$rss_limit" -detect_leaks=1 -print_final_stats=1)
failed=()

# Fuzzing, up to $jobs targets at a time. New inputs go to the build directory, never into the
# source tree.
declare -A pids=()
run_target() {
  local target=$1
  local work=$build/corpus/$target artifacts=$build/artifacts/$target/
  mkdir -p "$work" "$artifacts" "$build/logs"
  exec "$build/${target}_fuzzer" "${common[@]}" -max_total_time="$seconds" \
    -max_len="${max_len[$target]}" -artifact_prefix="$artifacts" \
    "$work" "$here/corpus/$target" >"$build/logs/$target.log" 2>&1
}
finish() {
  local target=$1 status=$2
  if ((status == 0)); then
    echo "fuzz: $target: $(grep -o 'stat::number_of_executed_units: [0-9]*' \
      "$build/logs/$target.log" | awk '{print $2}') runs in ${seconds}s, no finding"
  else
    echo "fuzz: $target: FAILED (exit $status); see $build/logs/$target.log"
    grep -E 'ERROR|SUMMARY|property failed|Test unit written' "$build/logs/$target.log" | head -n 10
    failed+=("$target")
  fi
}
for target in "${targets[@]}"; do
  while ((${#pids[@]} >= jobs)); do
    wait -n || true
    for t in "${!pids[@]}"; do
      if ! kill -0 "${pids[$t]}" 2>/dev/null; then
        status=0
        wait "${pids[$t]}" || status=$?
        finish "$t" "$status"
        unset "pids[$t]"
      fi
    done
  done
  run_target "$target" &
  pids[$target]=$!
done
for t in "${!pids[@]}"; do
  status=0
  wait "${pids[$t]}" || status=$?
  finish "$t" "$status"
done

if ((${#failed[@]} > 0)); then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: every target ran ${seconds}s without a finding"
