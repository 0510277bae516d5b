#!/usr/bin/env bash
# Builds hapfine with ThreadSanitizer (in build-tsan) and runs the exploring sampler with more
# threads than chains, so that chains and companions move side by side, on inputs that reach
# every move: haplotypes with missing alleles, both genotype models, and sporadic chromosomes
# with --founders. Any race ThreadSanitizer reports fails the check.
#   scripts/thread-sanitizer-check.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(pwd)/${1:-build-tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHAPFINE_TSAN=ON -DHAPFINE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target hapfine >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
run() {  # NAME INPUT OPTIONS...
  local name=$1 input=$2
  shift 2
  mkdir -p "$work/$name"
  cp "$input" "$work/$name/input.txt"
  if ! (cd "$work/$name" && "$build/hapfine" "$@" input.txt >out 2>err); then
    echo "ThreadSanitizer check failed: $name ($*)" >&2
    cat "$work/$name/err" >&2
    exit 1
  fi
  echo "  $name: no race"
}
run haplotypes-missing tests/e2e/cases/haplotypes_missing_flipall/input.txt --explore --threads 8 --companions 3
run genotypes-model0 tests/e2e/cases/genotypes_model0/input.txt --explore --threads 8 --companions 3
run genotypes-model1 tests/e2e/cases/genotypes_model1/input.txt --explore --threads 8 --companions 3
run founders tests/e2e/fixtures/founders_sporadic.txt --explore --founders --threads 8
