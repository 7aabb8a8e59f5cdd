# Sourced by the Wine scripts: the environment of every Wine command of the bench.
# No Mono/Gecko prompts, no .desktop files spilled by winemenubuilder, no debug noise.
wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WINE_PRISTINE=$wine_root/build/wine/pristine
WINE_HOME=$wine_root/build/wine/home
# Temporary notice while the Wine bench moves (32-bit Linux binaries cannot run on this machine).
if [ ! -f "$wine_root/build/wine/BENCH_READY" ]; then
  echo "NOTICE FROM THE LEAD: the Wine bench is being rebuilt (this machine cannot run 32-bit Linux binaries, so Wine moves to a wow64 setup). Wine tests cannot run for the next ~20 minutes. Keep writing code and native tests; retry later. This message disappears when the bench is ready." >&2
  exit 2
fi
