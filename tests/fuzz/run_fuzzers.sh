#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for SECONDS from a scratch working directory,
# starting from the seed corpus. An input that crashes, hangs, leaks or runs out of memory
# is copied to tests/fuzz/regressions/ and the script exits non-zero.
#
#   tests/fuzz/run_fuzzers.sh SECONDS [reader] [run] [explore] [report] [prepare_vcf]
#
# explore (a run by the exploring sampler with companions) starts from the run corpus.
# report (hapfine-report's readers of a run's files) takes longer inputs: a run leaves
# several files.
# prepare_vcf (hapfine-prepare's VCF path) needs htslib and runs by default when pkg-config
# finds it.
# Environment: HAPFINE_FUZZ_BUILD (build directory, default build-fuzz), HAPFINE_FUZZ_WORK
# (a working directory to keep, with the corpus grown so far, for a later campaign to resume),
# HAPFINE_FUZZ_JOBS (parallel compile jobs, default all cores).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
fuzz_dir=$root/tests/fuzz
build=${HAPFINE_FUZZ_BUILD:-$root/build-fuzz}
# A UBSan report names the whole call chain, not only the line.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

usage() {
  echo "usage: $0 SECONDS [reader] [run] [explore] [report] [prepare_vcf]" >&2
  exit 2
}

build_targets() {
  if ! command -v clang++ >/dev/null; then
    echo "The fuzz targets need clang++ and libFuzzer (Debian: clang libclang-rt-14-dev)." >&2
    exit 2
  fi
  if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHAPFINE_FUZZ=ON -DHAPFINE_TESTS=OFF
  fi
  cmake --build "$build" -j "${HAPFINE_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "$@"
}

# Runs target $1 for $2 seconds in $3; its log, artifacts and grown corpus stay there.
# Returns non-zero when it found something, which is then kept as a regression.
run_target() {
  local t=$1 seconds=$2 dir=$3 status=0 runs found=0 start=$SECONDS seeds=$1 max_len=8192
  # The exploring sampler reads the same input files as a run.
  [ "$t" != explore ] || seeds=run
  mkdir -p "$dir/corpus" "$dir/artifacts"
  rm -f "$dir"/artifacts/*
  # The files an input may name: an annotation file and a stored genealogy.
  cp "$fuzz_dir"/workdir/* "$dir/"
  # The dictionary holds the words of hapfine's input file; a VCF has words of its own.
  local dict=-dict="$fuzz_dir/input.dict"
  [ "$t" != prepare_vcf ] || dict=-dict="$fuzz_dir/vcf.dict"
  # A run's result files have words of their own, and together are longer than an input.
  if [ "$t" = report ]; then
    dict=-dict="$fuzz_dir/report.dict"
    max_len=16384
  fi
  (cd "$dir" && "$build/tests/fuzz/fuzz_$t" corpus "$fuzz_dir/corpus/$seeds" "$dict" \
    -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=10 -artifact_prefix=artifacts/ \
    -print_final_stats=1) >"$dir/log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\).*DONE.*/\1/p' "$dir/log" | tail -1)
  echo "fuzz_$t: ${runs:-unknown} executions in $((SECONDS - start)) s"
  for a in "$dir"/artifacts/*; do
    [ -e "$a" ] || continue
    mkdir -p "$fuzz_dir/regressions"
    cp "$a" "$fuzz_dir/regressions/$t-$(basename "$a")"
    echo "fuzz_$t found $(basename "$a"): kept as tests/fuzz/regressions/$t-$(basename "$a")"
    found=1
  done
  if [ "$status" -ne 0 ]; then
    grep -E "ERROR|SUMMARY|runtime error|Broken invariant" "$dir/log" | head -20 || true
    echo "fuzz_$t stopped with status $status; its log: $dir/log"
    found=1
  fi
  return "$found"
}

main() {
  [ $# -ge 1 ] && [[ $1 =~ ^[0-9]+$ ]] && [ "$1" -ge 1 ] || usage
  local seconds=$1
  shift
  local targets=("$@")
  if [ ${#targets[@]} -eq 0 ]; then
    targets=(reader run explore report)
    if pkg-config --exists htslib 2>/dev/null; then targets+=(prepare_vcf); fi
  fi
  for t in "${targets[@]}"; do
    [ "$t" = reader ] || [ "$t" = run ] || [ "$t" = explore ] || [ "$t" = report ] || [ "$t" = prepare_vcf ] ||
      usage
  done
  build_targets "${targets[@]/#/fuzz_}"

  local work=${HAPFINE_FUZZ_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/hapfine-fuzz.XXXXXX")}
  local found=0
  for t in "${targets[@]}"; do run_target "$t" "$seconds" "$work/$t" || found=1; done
  if [ "$found" -eq 0 ] && [ -z "${HAPFINE_FUZZ_WORK:-}" ]; then rm -rf "$work"; fi
  return "$found"
}

# Everything runs from main, which bash has read whole before it starts: editing this file
# during a long campaign does not change what the running copy does.
main "$@"
