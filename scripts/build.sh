#!/usr/bin/env bash
# Builds everything: runs the setup (quick when done), configures and builds the native tree
# ($BUILD_DIR/native), the shipped i686 programs ($BUILD_DIR/win32) and the x86_64 programs
# ($BUILD_DIR/win64), and makes the pristine Wine prefix. The tree of the Wine road
# (scripts/wine-env.sh: win32 where the host runs 32-bit code, natively or through qemu-user,
# else win64) is configured with the Wine test programs and the UI robot. BUILD_DIR defaults
# to build/ in the checkout; the
# mingw dependencies and the Wine prefix always live in build/ of the checkout and are shared
# by every build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}

"$root/scripts/setup.sh"
source "$root/scripts/wine-env.sh"

mkdir -p "$build"
# A compiler cache, when the machine has one, makes the builds of several checkouts cheap.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the checkout, so that two clones in other folders share the cache.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
fi
# Each step prints its time, so that a slow first build shows where it went.
step_start=$(date +%s)
step_done() {
  local now
  now=$(date +%s)
  echo "[build] $1: $((now - step_start)) s"
  step_start=$now
}

cmake -S "$root" -B "$build/native" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release -DWIN32_BIN_DIR="$build/win32/bin" >"$build/native-configure.log" 2>&1 \
  || { cat "$build/native-configure.log"; exit 1; }
cmake --build "$build/native" -j"$jobs" >"$build/native-build.log" 2>&1 \
  || { grep -E -B2 -A8 "error|Error" "$build/native-build.log" | head -n 80; exit 1; }
step_done "native tree"

# win32: the shipped i686 programs. win64: the x86_64 programs, built only where they stand
# in for the i686 ones on the Wine road, or when RAV_BUILD_ALL=1 asks for every tree (a third
# tree costs a first build minutes and tests nothing the road does not). The Wine road's tree
# also holds the Wine test programs.
trees=(win32:i686)
if [ "$WINE_TREE_NAME" = win64 ] || [ "${RAV_BUILD_ALL:-0}" = 1 ]; then
  trees+=(win64:x86_64)
fi
for tree in "${trees[@]}"; do
  IFS=: read -r name arch <<<"$tree"
  tests=OFF road=
  # The road's tree runs its Wine tests on the road (the i686 tree may be tested natively
  # or through qemu-user).
  [ "$name" = "$WINE_TREE_NAME" ] && tests=ON road=$WINE_ROAD
  cmake -S "$root" -B "$build/$name" "${launcher[@]}" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" -DWINE_TESTS=$tests -DWINE_TEST_ROAD=$road \
    -DDEPS_PREFIX="$root/build/deps/mingw-$arch" >"$build/$name-configure.log" 2>&1 \
    || { cat "$build/$name-configure.log"; exit 1; }
  cmake --build "$build/$name" -j"$jobs" >"$build/$name-build.log" 2>&1 \
    || { grep -E -B2 -A8 "error|Error" "$build/$name-build.log" | head -n 80; exit 1; }
  step_done "$name tree"
done

"$root/scripts/wine-prefix.sh"
step_done "Wine prefix"
echo "[build] done: $build/native, $build/win32/bin (shipped), $WINE_TREE/bin (Wine tests, $WINE_ROAD road)"
