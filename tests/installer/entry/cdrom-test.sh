#!/usr/bin/env bash
# Runs a Wine test in a prefix where drive D: is a CD-ROM holding a setup program:
#   cdrom-test.sh SETUP.EXE wine-test.sh [its arguments...]
# Wine takes a drive's type from HKLM\Software\Wine\Drives when its server starts, so the
# drive is made in a copy of the pristine prefix before any Wine process runs: a dosdevices
# link to a folder holding the setup program, and the value written into system.reg.
# wine-test.sh then copies this prepared prefix for the run as it copies the pristine one.
set -euo pipefail
setup=$1; shift
source "$(dirname "$0")/../../../scripts/wine-env.sh"
# A folder of its own: the tests of the plain and the signed setup run side by side, and the
# one that ends first removes its folder.
mkdir -p "$wine_root/build/wine"
base=$(mktemp -d "$wine_root/build/wine/entry-cdrom.XXXXXX")
mkdir -p "$base/disc"
cp "$setup" "$base/disc/setup.exe"
cp -a "$WINE_PRISTINE" "$base/prefix"
rm -f "$base/prefix/wineserver"
ln -sfn "$base/disc" "$base/prefix/dosdevices/d:"
printf '\n[Software\\\\Wine\\\\Drives] 1700000000\n"d:"="cdrom"\n' >>"$base/prefix/system.reg"
status=0
WINE_PRISTINE=$base/prefix "$@" || status=$?
rm -rf "$base"
exit $status
