#!/usr/bin/env bash
# Two failing runs through scripts/wine-test.sh on the win32-qemu road:
#   - qemu-user asked for a CPU model it does not have fails before the program starts: the
#     run is reported as the emulator's failure, and listed for the test command's summary;
#   - a program that ends with a non-zero code under a working emulator (Wine's cmd with
#     "exit 3") is a test failure like any other: reported as such, listed nowhere.
#   emulator-fault-test.sh ANY.EXE
set -u
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
# Failures listed in a file of this test's own, not the one the test command summarises.
export WINE_FAULTS
WINE_FAULTS=$(mktemp)
source "$scripts/wine-env.sh" || exit 1
trap 'rm -f "$WINE_FAULTS"' EXIT
failed=0
check() { if ! eval "$2"; then echo "FAILED: $1"; failed=1; else echo "ok: $1"; fi; }

out=$(QEMU_CPU=no-such-cpu "$scripts/wine-test.sh" --timeout 120 --name road_fault_emulator "$1" 2>&1)
rc=$?
echo "$out"
check "the run with a broken emulator fails" '[ $rc -ne 0 ]'
check "it is reported as the emulator's failure" \
  'grep -q "road_fault_emulator: qemu-user itself failed, not the test" <<<"$out"'
check "it is listed for the summary" 'grep -q "^road_fault_emulator (status $rc): qemu-i386: " "$WINE_FAULTS"'

out=$("$scripts/wine-test.sh" --timeout 200 --name road_fault_test cmd /c exit 3 2>&1)
rc=$?
echo "$out"
check "the failing program's code comes through the emulator" '[ $rc -eq 3 ]'
check "it is not reported as the emulator's failure" '! grep -q "qemu-user itself failed" <<<"$out"'
check "it is not listed for the summary" '! grep -q road_fault_test "$WINE_FAULTS"'

rm -rf "$WINE_RUNS"/road_fault_*   # the runs kept for a post-mortem
exit $failed
