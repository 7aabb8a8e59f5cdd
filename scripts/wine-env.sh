# Sourced by the Wine scripts: which build the Wine tests run (the road), and the environment
# of every Wine command of the bench. Everything that differs between the two roads is here.
#
# We ship i686 programs, so they are what the tests run wherever the host allows it. Some
# kernels refuse 32-bit code (their IA-32 emulation is off: no 32-bit Linux program, no
# 32-bit code segment, so neither Wine's 32-bit loader nor its wow64 mode can run). The setup
# (scripts/setup.sh) finds out once by running a tiny i386 program and records the answer
# in build/wine-road:
#   win32 : the i686 build (tree win32, Wine tests on) in a 32-bit prefix with Debian's
#           wine32 loader;
#   win64 : the x86_64 build of the same sources (tree win64) in a 64-bit prefix with wine64.
# RAV_WINE_ROAD=win32|win64 in the environment forces a road (for example the x86_64 road on
# a host that runs 32-bit code). WINE_ROAD_WHY says in words why this road was taken.
#
# Exports: WINE_ROAD, WINE_ROAD_WHY, WINEARCH, WINE (loader), WINESERVER, WINE_TREE (the
# build folder of the programs tested), WINE_PRISTINE (the pristine prefix), WINE_HOME,
# WINE_RUNS (per-test prefix copies and logs), WINE_SHOTS (screenshots), WINEDEBUG,
# WINEDLLOVERRIDES.
wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WINE_ROAD_FILE=$wine_root/build/wine-road

if [ -n "${RAV_WINE_ROAD:-}" ]; then
  WINE_ROAD=$RAV_WINE_ROAD
  WINE_ROAD_WHY="forced by RAV_WINE_ROAD"
elif [ -s "$WINE_ROAD_FILE" ]; then
  read -r WINE_ROAD WINE_ROAD_WHY <"$WINE_ROAD_FILE"
else
  WINE_ROAD=win64
  WINE_ROAD_WHY="no road recorded yet (scripts/setup.sh records it)"
fi

case $WINE_ROAD in
  win32)
    WINEARCH=win32
    WINE=/usr/lib/wine/wine
    WINE_BUILD_NAME="i686 build (the shipped programs)"
    pristine_default=$wine_root/build/wine/pristine32 ;;
  win64)
    WINEARCH=win64
    WINE=/usr/lib/wine/wine64
    WINE_BUILD_NAME="x86_64 build of the same sources"
    pristine_default=$wine_root/build/wine/pristine ;;
  *)
    echo "wine-env: unknown road '$WINE_ROAD' (RAV_WINE_ROAD is win32 or win64)" >&2
    return 1 2>/dev/null || exit 1 ;;
esac
export WINE_ROAD WINE_ROAD_WHY WINEARCH
WINESERVER=/usr/lib/wine/wineserver
# The tree whose programs the Wine tests run; BUILD_DIR moves every tree.
WINE_TREE=${BUILD_DIR:-$wine_root/build}/$WINE_ROAD
# Another checkout (a git worktree) may share one pristine prefix through these two.
WINE_PRISTINE=${WINE_PRISTINE:-$pristine_default}
WINE_HOME=${WINE_HOME:-$wine_root/build/wine/home}
WINE_RUNS=$wine_root/build/wine/runs/$WINE_ROAD
WINE_SHOTS=$wine_root/build/shots/$WINE_ROAD
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko prompts, no .desktop files spilled by winemenubuilder.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# One line for the test output: which build is tested, and why.
wine_road_line() {
  echo "[wine] testing the $WINE_BUILD_NAME ($WINE_ROAD, $WINE_TREE/bin) in a $WINEARCH prefix: $WINE_ROAD_WHY"
}
