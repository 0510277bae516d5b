#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for SECONDS from a scratch working directory,
# starting from the seed corpus. An input that crashes, hangs, leaks or runs out of memory
# is copied to tests/fuzz/regressions/ and the script exits non-zero.
#
#   tests/fuzz/run_fuzzers.sh SECONDS [reader] [run]
#
# Environment: HAPFINE_FUZZ_BUILD (build directory, default build-fuzz), HAPFINE_FUZZ_WORK
# (a working directory to keep, with the corpus grown so far, for a later campaign to resume).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
fuzz_dir=$root/tests/fuzz
build=${HAPFINE_FUZZ_BUILD:-$root/build-fuzz}

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ]; then
  echo "usage: $0 SECONDS [reader] [run]" >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(reader run)
for t in "${targets[@]}"; do
  [ "$t" = reader ] || [ "$t" = run ] || { echo "unknown fuzz target: $t" >&2; exit 2; }
done

if ! command -v clang++ >/dev/null; then
  echo "The fuzz targets need clang++ and libFuzzer (Debian: clang libclang-rt-14-dev)." >&2
  exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHAPFINE_FUZZ=ON -DHAPFINE_TESTS=OFF
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]/#/fuzz_}"

keep_work=${HAPFINE_FUZZ_WORK:+1}
work=${HAPFINE_FUZZ_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/hapfine-fuzz.XXXXXX")}
mkdir -p "$work"
found=0

# Runs one target; its log, artifacts and grown corpus stay in $work/<target>.
run_target() {
  local t=$1 dir=$work/$1 status=0
  mkdir -p "$dir/corpus" "$dir/artifacts"
  # The files an input may name: an annotation file and a stored genealogy.
  cp "$fuzz_dir"/workdir/* "$dir/"
  (cd "$dir" && "$build/tests/fuzz/fuzz_$t" corpus "$fuzz_dir/corpus/$t" -dict="$fuzz_dir/input.dict" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -artifact_prefix=artifacts/ \
    -print_final_stats=1) >"$dir/log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\).*DONE.*/\1/p' "$dir/log" | tail -1)
  echo "fuzz_$t: ${runs:-unknown} executions in ${seconds} s"
  local artifacts=("$dir"/artifacts/*)
  if [ -e "${artifacts[0]}" ]; then
    for a in "${artifacts[@]}"; do
      cp "$a" "$fuzz_dir/regressions/$t-$(basename "$a")"
      echo "fuzz_$t found $(basename "$a"): kept as tests/fuzz/regressions/$t-$(basename "$a")"
    done
    found=1
  fi
  if [ "$status" -ne 0 ]; then
    grep -E "ERROR|SUMMARY|Broken invariant|==[0-9]+==" "$dir/log" | head -20 || true
    echo "fuzz_$t stopped with status $status; its log: $dir/log"
    found=1
  fi
}

for t in "${targets[@]}"; do run_target "$t"; done

if [ "$found" -eq 0 ] && [ -z "$keep_work" ]; then rm -rf "$work"; fi
exit "$found"
