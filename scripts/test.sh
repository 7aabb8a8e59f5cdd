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
# still printed): on a machine shared by several builds a program can hit its time bound
# for reasons of the machine, not of the code. A program that passed only on its rerun is
# named in the summary, so that an intermittent failure is still seen. (ctest writes its
# own copy of the output: a pipe would be inherited by the wineservers.)
wine_log=$(mktemp)
rm -f "$WINE_FAULTS"
ctest --test-dir "$WINE_TREE" --output-on-failure --output-log "$wine_log" \
  --repeat until-pass:2 -j"${WINE_JOBS:-2}" "$@" || status=1
rerun=$(awk '/Test +#[0-9]+: / { name = $0; sub(/.*Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
               if (/\*\*\*/) failed[name] = 1; else if (/ Passed /) passed[name] = 1 }
             END { for (n in failed) if (n in passed) printf "%s ", n }' "$wine_log")
rm -f "$wine_log"
[ -z "$rerun" ] || echo "[test] passed only when run again (intermittent failure, see its first output above): $rerun"
wine_faults_summary
wine_road_line
exit $status
