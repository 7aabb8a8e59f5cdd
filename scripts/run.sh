#!/usr/bin/env bash
# The main job: builds everything, shows Ravelin's configuration window on the virtual
# display and saves a screenshot, then builds the example product's setup.exe with the
# packager and prints what it holds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
source "$root/scripts/xvfb.sh"

"$root/scripts/build.sh"
source "$root/scripts/wine-env.sh"   # after the setup has recorded the road

out=$build/main-job
rm -rf "$out"; mkdir -p "$out"
cp -a "$WINE_PRISTINE" "$out/prefix"
export WINEPREFIX=$out/prefix HOME=$WINE_HOME
cleanup() { "$WINESERVER" -k >/dev/null 2>&1 || true; stop_display; }
trap cleanup EXIT
start_display "$out/xvfb.log"

# Ravelin of the Wine road: the shipped i686 build where the host runs 32-bit code, else the
# x86_64 build of the same sources.
wine_road_line
"$WINE" "$WINE_TREE/bin/Ravelin.exe" >"$out/ravelin.log" 2>&1 &
for i in $(seq 60); do
  sleep 0.5
  xwininfo -root -tree 2>/dev/null | grep -q '"Ravelin"' && break
done
sleep 2
import -window root "$out/ravelin.png"
echo "[run] Ravelin's window: $out/ravelin.png"

# The example product, built with the packager from its manifest, then inspected and verified.
"$build/native/packager/packager" build "$root/examples/carnet/carnet.toml" \
  -o "$out/carnet/setup.exe" --stub "$build/win32/bin/installer.exe"
"$build/native/packager/packager" inspect "$out/carnet/setup.exe"
"$build/native/packager/packager" verify "$out/carnet/setup.exe"
echo "[run] example setup: $out/carnet/setup.exe"
