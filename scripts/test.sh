#!/usr/bin/env bash
# The test command: installs what is missing, builds both trees, checks the code style
# (.clang-format), runs the native unit tests, then the Wine tests of the road
# (scripts/wine-env.sh: the shipped i686 programs, natively where the host runs 32-bit code,
# else through qemu-user, else the x86_64 build; RAV_WINE_ROAD forces one), each in its own
# prefix copy on its own virtual display. Extra arguments go to both ctest runs, e.g.
#   scripts/test.sh -R Effaceur
# Exit status is non-zero when any test fails. Every background process it starts (Xvfb,
# wineservers) is ended before it returns.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

cleanup() {
  local p
  for p in "$WINE_RUNS"/*/prefix; do
    [ -d "$p" ] && WINEPREFIX=$p "$WINESERVER" -k >/dev/null 2>&1
  done
}

t0=$(date +%s)
"$root/scripts/build.sh" || exit 1
# After the build: a fresh machine's setup has just recorded the road.
source "$root/scripts/wine-env.sh" || exit 1
trap cleanup EXIT
t1=$(date +%s)
echo "[test] build took $((t1 - t0)) s"

status=0
echo "[test] code style"
"$root/scripts/check-format.sh" || status=1
# The build above made the Windows programs: their guards must find them, not skip.
export RAV_REQUIRE_WINDOWS_BUILD=1
echo "[test] native unit tests"
ctest --test-dir "$build/native" --output-on-failure -j"$(nproc)" "$@" || status=1

echo "[test] native tests took $(( $(date +%s) - t1 )) s; Wine tests (each on a virtual display of its own)"
wine_road_line
# A Wine test program that fails runs once more in a fresh prefix (its first output is
# still printed): one intermittent failure of the uninstaller's held-file case, seen twice
# under load and not reproduced in a dozen runs on its own, must not hide the rest.
rm -f "$WINE_FAULTS"
ctest --test-dir "$WINE_TREE" --output-on-failure --repeat until-pass:2 -j"${WINE_JOBS:-2}" "$@" || status=1
wine_faults_summary
wine_road_line
exit $status
