#!/usr/bin/env bash
# Drives scripts/setup.sh against stand-ins for dpkg-query, id, sudo and apt-get, so that each
# way through it (all present, installed as root, installed through sudo, refused without a
# way to install, an unknown profile) is checked without touching the machine's packages.
set -uo pipefail
setup=$(cd "$(dirname "$0")/../.." && pwd)/scripts/setup.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# stubs/ holds the stand-ins; INSTALLED lists the packages dpkg-query reports as installed,
# USER_ID is what id -u prints, and apt-get and sudo append their arguments to calls.log.
make_stubs() {
  rm -rf "$work/bin" && mkdir -p "$work/bin"
  ln -s "$(command -v awk)" "$work/bin/awk"
  cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/bash
pkg=${!#}
for p in $INSTALLED; do [ "$p" = "$pkg" ] && { printf 'install ok installed'; exit 0; }; done
exit 1
STUB
  printf '#!/bin/bash\necho "$USER_ID"\n' >"$work/bin/id"
  printf '#!/bin/bash\necho "apt-get $*" >>"$CALLS"\n' >"$work/bin/apt-get"
  if [ "$1" = with-sudo ]; then
    printf '#!/bin/bash\n[ "$1" = -n ] && shift\n[ "$1" = true ] && exit 0\necho "sudo $*" >>"$CALLS"\n"$@"\n' \
      >"$work/bin/sudo"
  fi
  chmod +x "$work"/bin/*
}

# check NAME EXPECTED_STATUS EXPECTED_CALLS EXPECTED_TEXT PROFILE...
check() {
  local name=$1 want_status=$2 want_calls=$3 want_text=$4
  shift 4
  : >"$work/calls.log"
  out=$(PATH="$work/bin" CALLS="$work/calls.log" /bin/bash "$setup" "$@" 2>&1)
  status=$?
  calls=$(tr '\n' ';' <"$work/calls.log")
  if [ "$status" != "$want_status" ] || [ "$calls" != "$want_calls" ] || [[ "$out" != *"$want_text"* ]]; then
    echo "FAIL $name: status $status (want $want_status), calls '$calls' (want '$want_calls')"
    echo "  output: $out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

run_pkgs="g++ make cmake pkg-config libhts-dev"
test_pkgs="libgtest-dev python3 chromium"

make_stubs no-sudo
export USER_ID=0 INSTALLED="$run_pkgs $test_pkgs"
check "everything present: nothing to do" 0 "" "" test
export INSTALLED="g++ make cmake pkg-config"
check "root installs what is missing" 0 \
  "apt-get update -qq;apt-get install -y -qq --no-install-recommends libhts-dev;" "installing libhts-dev" run
check "the test profile adds the run profile" 0 \
  "apt-get update -qq;apt-get install -y -qq --no-install-recommends libhts-dev libgtest-dev python3 chromium;" \
  "" test
export USER_ID=1000
check "no way to install: prints the command" 1 "" \
  "sudo apt-get update && sudo apt-get install -y libhts-dev" run
make_stubs with-sudo
check "sudo without a password installs" 0 \
  "sudo apt-get update -qq;apt-get update -qq;sudo apt-get install -y -qq --no-install-recommends libhts-dev;apt-get install -y -qq --no-install-recommends libhts-dev;" \
  "" run
check "an unknown profile is a usage error" 2 "" "usage:" nonsense
HAPFINE_SKIP_SETUP=1 check "HAPFINE_SKIP_SETUP skips every check" 0 "" "" run

[ "$failures" -eq 0 ] && echo "setup script: all cases pass" || exit 1
