#!/usr/bin/env bash
# Builds everything: runs the setup (quick when done), configures and builds the native tree
# ($BUILD_DIR/native) and the Windows tree ($BUILD_DIR/win32), and makes the pristine Wine
# prefix. BUILD_DIR defaults to build/ in the checkout; the mingw dependencies and the Wine
# prefix always live in build/ of the checkout and are shared by every build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}

"$root/scripts/setup.sh"

mkdir -p "$build"
cmake -S "$root" -B "$build/native" -DCMAKE_BUILD_TYPE=Release -DWIN32_BIN_DIR="$build/win32/bin" >"$build/native-configure.log" 2>&1 \
  || { cat "$build/native-configure.log"; exit 1; }
cmake --build "$build/native" -j"$jobs" >"$build/native-build.log" 2>&1 \
  || { grep -E -B2 -A8 "error|Error" "$build/native-build.log" | head -n 80; exit 1; }

cmake -S "$root" -B "$build/win32" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DDEPS_PREFIX="$root/build/deps/mingw" >"$build/win32-configure.log" 2>&1 \
  || { cat "$build/win32-configure.log"; exit 1; }
cmake --build "$build/win32" -j"$jobs" >"$build/win32-build.log" 2>&1 \
  || { grep -E -B2 -A8 "error|Error" "$build/win32-build.log" | head -n 80; exit 1; }

"$root/scripts/wine-prefix.sh" || true
echo "[build] done: $build/native, $build/win32/bin"
