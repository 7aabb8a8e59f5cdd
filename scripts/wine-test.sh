#!/usr/bin/env bash
# Runs one Windows test program in a fresh copy of the pristine prefix, bounded in time.
#   wine-test.sh [--timeout s] [--unprivileged] [--name n] program.exe [args...]
# Each test gets its own virtual display: Wine's virtual desktops of tests running side by
# side would otherwise overlap on one screen and spoil each other's screenshots and mouse
# input. The road (scripts/wine-env.sh; the CTest registration passes the road of its tree)
# chooses the loader and the pristine prefix. Keeps the prefix copy and the logs under
# build/wine/runs/<road>/<name> when the test fails, for a post-mortem.
set -uo pipefail
source "$(dirname "$0")/wine-env.sh" || exit 2
source "$(dirname "$0")/xvfb.sh"
timeout_s=300 unpriv=0 name=
while [ $# -gt 0 ]; do
  case $1 in
    --timeout) timeout_s=$2; shift 2 ;;
    --unprivileged) unpriv=1; shift ;;
    --name) name=$2; shift 2 ;;
    *) break ;;
  esac
done
prog=$1; shift
[ -n "$name" ] || name=$(basename "$prog" .exe)

run=$WINE_RUNS/$name
rm -rf "$run"; mkdir -p "$run"
cp -a "$WINE_PRISTINE" "$run/prefix"
# The prefix names the folder of its server's socket, which belongs to whoever made it.
rm -f "$run/prefix/wineserver"
# The user folders of a prefix (Desktop, Documents...) are links into the HOME it was made
# with, which every copy shares: shortcuts and documents of one test would show up in the
# next. Each copy gets folders of its own.
for link in "$run"/prefix/drive_c/users/*/*; do
  [ -L "$link" ] && rm -f "$link" && mkdir -p "$link"
done
start_display "$run/xvfb.log" || exit 2
export WINEPREFIX=$run/prefix HOME=$WINE_HOME
bin_unix=$(cd "$(dirname "$prog")" && pwd)
export RAV_BIN="Z:${bin_unix//\//\\}"
export RAV_RUN="Z:${run//\//\\}"
# Screenshots that people look at outlive the run folder.
shots=$WINE_SHOTS; mkdir -p "$shots"
export RAV_SHOTS="Z:${shots//\//\\}"

as_user=()
if [ "$unpriv" = 1 ]; then
  chown -R ravtest "$run"
  chmod o+rx "$wine_root/build" "$wine_root/build/wine" "$wine_root/build/wine/runs" "$WINE_RUNS" 2>/dev/null
  chmod o+rx "$(dirname "$shots")" 2>/dev/null
  chmod 1777 "$shots"
  export HOME=$run/home; mkdir -p "$HOME"; chown ravtest "$HOME"
  as_user=(runuser -u ravtest -- env "WINEPREFIX=$WINEPREFIX" "HOME=$HOME" "DISPLAY=$DISPLAY"
           "RAV_BIN=$RAV_BIN" "RAV_RUN=$RAV_RUN" "RAV_SHOTS=$RAV_SHOTS" "WINEARCH=$WINEARCH" "WINEDEBUG=$WINEDEBUG"
           "WINEDLLOVERRIDES=$WINEDLLOVERRIDES" "RAV_TIME_SCALE=$RAV_TIME_SCALE")
  # Through qemu-user: the namespace is entered as root (the test user could not map
  # itself), then the user switched inside.
  if [ "$WINE_ROAD" = win32-qemu ]; then
    as_user=("$WINE" --run "${as_user[@]}" "WINELOADER=$WINELOADER" "WINESERVER=$WINESERVER")
  fi
fi

# The program's own output goes to a file: a pipe would be inherited by the wineserver.
timeout -k 5 "$timeout_s" "${as_user[@]}" "$WINE" "$prog" "$@" >"$run/out.log" 2>&1 </dev/null
rc=$?
"${as_user[@]}" "$WINESERVER" -k >/dev/null 2>&1
"${as_user[@]}" "$WINESERVER" -w >/dev/null 2>&1
stop_display
cat "$run/out.log"
if [ $rc -eq 124 ]; then echo "wine-test: $name timed out after $timeout_s s" >&2; fi
# qemu-user reports its own failures (a guest killed by a signal the emulator could not
# deliver, a fatal error of its own) on lines of its name; the namespace helper, on lines of
# its own: such a run failed because of the road, not of the test.
if [ $rc -ne 0 ] && [ "$WINE_ROAD" = win32-qemu ]; then
  fault=$(grep -a -m 1 -E '^(qemu|qemu-i386|wine-qemu): ' "$run/out.log")
  if [ -n "$fault" ]; then
    echo "wine-test: $name: qemu-user itself failed, not the test (status $rc): $fault" >&2
    echo "$name (status $rc): $fault" >>"$WINE_FAULTS"
  fi
fi
if [ $rc -eq 0 ]; then rm -rf "$run"; else echo "wine-test: kept $run" >&2; fi
exit $rc
