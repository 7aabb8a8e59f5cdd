#!/usr/bin/env bash
# The test command: installs what is missing, builds both trees, runs the native unit tests,
# then the Wine tests, each in its own prefix copy on its own virtual display. Extra arguments go to both ctest runs, e.g.
#   scripts/test.sh -R Effaceur
# Exit status is non-zero when any test fails. Every background process it starts (Xvfb,
# wineservers) is ended before it returns.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
source "$root/scripts/wine-env.sh"

cleanup() {
  local p
  for p in "$root"/build/wine/runs/*/prefix; do
    [ -d "$p" ] && WINEPREFIX=$p "$WINESERVER" -k >/dev/null 2>&1
  done
}
trap cleanup EXIT

t0=$(date +%s)
"$root/scripts/build.sh" || exit 1
t1=$(date +%s)
echo "[test] build took $((t1 - t0)) s"

status=0
echo "[test] native unit tests"
ctest --test-dir "$build/native" --output-on-failure -j"$(nproc)" "$@" || status=1

echo "[test] native tests took $(( $(date +%s) - t1 )) s; Wine tests (each on a virtual display of its own)"
ctest --test-dir "$build/win64" --output-on-failure -j"${WINE_JOBS:-2}" "$@" || status=1
exit $status
