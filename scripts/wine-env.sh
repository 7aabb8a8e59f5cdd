# Sourced by the Wine scripts: which build the Wine tests run (the road), and the environment
# of every Wine command of the bench. Everything that differs between the roads is here.
#
# We ship i686 programs, so they are what the tests run wherever the host allows it. Some
# kernels refuse 32-bit code (their IA-32 emulation is off: no 32-bit Linux program, no
# 32-bit code segment, so neither Wine's 32-bit loader nor its wow64 mode can run). The setup
# (scripts/setup.sh) finds out once by running a tiny i386 program and records the answer
# in build/wine-road:
#   win32      : the i686 build (tree win32, Wine tests on) in a 32-bit prefix with Debian's
#                wine32 loader;
#   win32-qemu : where the host refuses 32-bit code: the same i686 build and 32-bit prefix,
#                with the 32-bit loader's i386 code executed by qemu-user (scripts/wine-qemu.sh;
#                the emulator and the loader are fetched by the setup into build/qemu-road);
#   win64      : the x86_64 build of the same sources (tree win64) in a 64-bit prefix with
#                wine64, where the qemu-user road could not be built.
# RAV_WINE_ROAD=win32|win32-qemu|win64 in the environment forces a road (for example the
# x86_64 road on a host that runs 32-bit code). WINE_ROAD_WHY says in words why this road was
# taken.
#
# Exports: WINE_ROAD, WINE_ROAD_WHY, WINEARCH, WINE (the command that runs the loader),
# WINESERVER, WINE_TREE_NAME and WINE_TREE (the build tree of the programs tested and its
# folder), WINE_PRISTINE (the pristine prefix), WINE_HOME, WINE_RUNS (per-test prefix copies
# and logs), WINE_SHOTS (screenshots), WINEDEBUG, WINEDLLOVERRIDES, RAV_TIME_SCALE (by how
# much the UI robot of the tests stretches its waits: 4 through qemu-user, else 1, unless
# set already); on the win32-qemu road
# also WINELOADER (the 32-bit loader, which Wine starts for new processes).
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
    WINEARCH=win32 WINE_TREE_NAME=win32
    WINE=/usr/lib/wine/wine
    WINE_BUILD_NAME="i686 build (the shipped programs)"
    pristine_default=$wine_root/build/wine/pristine32 ;;
  win32-qemu)
    # The loader taken out of Debian's wine32 package: installing the package would take
    # /usr/bin/wine over for every program. It finds Wine's i386 libraries (libwine:i386)
    # and data through the links the setup put beside it. The server is the 64-bit one: a
    # native program, which serves 32-bit clients alike.
    WINEARCH=win32 WINE_TREE_NAME=win32
    WINE=$wine_root/scripts/wine-qemu.sh
    WINELOADER=$wine_root/build/qemu-road/usr/lib/wine/wine
    export WINELOADER WINESERVER
    WINE_BUILD_NAME="i686 build (the shipped programs) through qemu-user"
    # Programs run 3 to 6 times slower on the emulated CPU: the UI robot stretches its waits.
    RAV_TIME_SCALE=${RAV_TIME_SCALE:-4}
    pristine_default=$wine_root/build/wine/pristine32 ;;
  win64)
    WINEARCH=win64 WINE_TREE_NAME=win64
    WINE=/usr/lib/wine/wine64
    WINE_BUILD_NAME="x86_64 build of the same sources"
    pristine_default=$wine_root/build/wine/pristine ;;
  *)
    echo "wine-env: unknown road '$WINE_ROAD' (RAV_WINE_ROAD is win32, win32-qemu or win64)" >&2
    return 1 2>/dev/null || exit 1 ;;
esac
RAV_TIME_SCALE=${RAV_TIME_SCALE:-1}
export WINE_ROAD WINE_ROAD_WHY WINEARCH RAV_TIME_SCALE
WINESERVER=/usr/lib/wine/wineserver
# The tree whose programs the Wine tests run; BUILD_DIR moves every tree.
WINE_TREE=${BUILD_DIR:-$wine_root/build}/$WINE_TREE_NAME
# Another checkout (a git worktree) may share one pristine prefix through these two.
WINE_PRISTINE=${WINE_PRISTINE:-$pristine_default}
WINE_HOME=${WINE_HOME:-$wine_root/build/wine/home}
WINE_RUNS=$wine_root/build/wine/runs/$WINE_ROAD
WINE_SHOTS=$wine_root/build/shots/$WINE_ROAD
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko prompts, no .desktop files spilled by winemenubuilder.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Failures of the emulator itself (qemu-user, or the namespace it runs in), as opposed to
# failures of a test: scripts/wine-test.sh adds a line per failed run here.
WINE_FAULTS=${WINE_FAULTS:-$WINE_RUNS/emulator-faults.log}
# Prints the emulator's failures of this run of the tests, if any.
wine_faults_summary() {
  [ -s "$WINE_FAULTS" ] || return 0
  echo "[wine] qemu-user itself failed (not the tests) in $(wc -l <"$WINE_FAULTS") run(s):"
  sed 's/^/  /' "$WINE_FAULTS"
}

# One line for the test output: which build is tested, and why.
wine_road_line() {
  echo "[wine] testing the $WINE_BUILD_NAME ($WINE_ROAD, $WINE_TREE/bin) in a $WINEARCH prefix: $WINE_ROAD_WHY"
}
