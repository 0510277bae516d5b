#!/usr/bin/env bash
# Installs the Debian packages that hapfine needs, and nothing else: the one place that names
# them. `make run`, `make test` and `.ci/run` call it before they build.
#
#   scripts/setup.sh PROFILE...
#
# Profiles, each adding to the ones before it:
#   run    build and run the programs: hapfine, hapfine-report and hapfine-prepare
#   test   run every test of `make test` (GoogleTest, the report's browser check)
#   ci     what .ci/run adds: benchmarks, the sanitizer runtime and the fuzzers (clang, libFuzzer)
#   study  the calibration workflow and its coalescent simulator
#
# A missing package is installed with apt-get when this user may (root, or sudo without a
# password); otherwise the script prints the one command that installs everything missing and
# exits 1. HAPFINE_SKIP_SETUP=1 skips every check (a machine without apt, say, where the
# packages were installed another way).
set -euo pipefail

packages_for() {
  case "$1" in
    run) echo "g++ make cmake pkg-config libhts-dev" ;;
    test) echo "libgtest-dev python3 chromium" ;;
    ci) echo "ninja-build libbenchmark-dev clang libclang-rt-14-dev" ;;
    study) echo "snakemake scrm" ;;
    *) return 1 ;;
  esac
}

usage() {
  echo "usage: $0 run|test|ci|study ..." >&2
  exit 2
}

[ $# -gt 0 ] || usage
[ "${HAPFINE_SKIP_SETUP:-0}" = 1 ] && exit 0

wanted=()
for profile in "$@"; do
  list=$(packages_for "$profile") || usage
  # A profile includes the ones listed before it above.
  case "$profile" in
    test) list="$(packages_for run) $list" ;;
    ci) list="$(packages_for run) $(packages_for test) $list" ;;
  esac
  for p in $list; do wanted+=("$p"); done
done

if ! command -v dpkg-query >/dev/null; then
  echo "setup: this is not a Debian-like system; install the equivalents of: ${wanted[*]}" >&2
  echo "setup: then run with HAPFINE_SKIP_SETUP=1 to skip this check." >&2
  exit 1
fi

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++'); do
  state=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$state" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "setup: hapfine needs these Debian packages, which are not installed: ${missing[*]}" >&2
  echo "setup: install them with" >&2
  echo "    sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
