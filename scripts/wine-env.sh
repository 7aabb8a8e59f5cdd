# Sourced by the Wine scripts: the environment of every Wine command of the bench.
#
# This machine's kernel runs 64-bit user code only: no 32-bit Linux program and no 32-bit
# code segment, so neither Wine's 32-bit loader nor its wow64 mode can run here. The Wine
# tests therefore run the x86_64 build of the same sources (tree win64) in a 64-bit prefix
# with Debian's wine64; the shipped programs are the i686 build (tree win32), whose size and
# imports are checked by native tests.
wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko prompts, no .desktop files spilled by winemenubuilder.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
# Another checkout (a git worktree) may share one pristine prefix through these two.
WINE_PRISTINE=${WINE_PRISTINE:-$wine_root/build/wine/pristine}
WINE_HOME=${WINE_HOME:-$wine_root/build/wine/home}
