#!/usr/bin/env bash
# The main job: builds everything, shows Ravelin's configuration window on the virtual
# display and saves a screenshot, then builds the example products' setup programs with the
# packager, prints what they hold, and installs each under Wine through every page of its
# wizard (the UI robot answering as a user would), saving a screenshot of each page and
# showing what was installed; at the end, removes each with the uninstaller it registered.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
source "$root/scripts/xvfb.sh"

"$root/scripts/build.sh"
source "$root/scripts/wine-env.sh"   # after the setup has recorded the road

out=$build/main-job
rm -rf "$out"; mkdir -p "$out"
cp -a "$WINE_PRISTINE" "$out/prefix"
# The user folders of the pristine prefix (Desktop, Documents...) are links into the HOME it
# was made with, which the tests and the bench share: the tour gets folders of its own, so
# that what it lists is what these installations wrote.
for link in "$out"/prefix/drive_c/users/*/*; do
  [ -L "$link" ] && rm -f "$link" && mkdir -p "$link"
done
export WINEPREFIX=$out/prefix HOME=$WINE_HOME
cleanup() { "$WINESERVER" -k >/dev/null 2>&1 || true; stop_display; }
trap cleanup EXIT
start_display "$out/xvfb.log"

# Ravelin of the Wine road: the shipped i686 build (natively where the host runs 32-bit code,
# else through qemu-user where it can), else the x86_64 build of the same sources.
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
# The shipped setup.exe carries the i686 stub and uninstaller; the tour installs it wherever
# the road runs the i686 programs (natively or through qemu-user). On the win64 road it
# installs setup-x64.exe instead, which carries the x86_64 stub and uninstaller of the same
# sources: the uninstaller the tour runs at the end must be one this host can run.
packager=$build/native/packager/packager
setup_name=setup.exe
[ "$WINE_TREE_NAME" = win32 ] || setup_name=setup-x64.exe
for product in carnet relais; do
  mkdir -p "$out/$product"   # the packager does not create its output folder
  "$packager" build "$root/examples/$product/$product.toml" \
    -o "$out/$product/setup.exe" --stub "$build/win32/bin/installer.exe"
  "$packager" inspect "$out/$product/setup.exe" --no-controls
  "$packager" verify "$out/$product/setup.exe"
  echo "[run] example setup: $out/$product/setup.exe"
  if [ "$setup_name" = setup-x64.exe ]; then
    "$packager" build "$root/examples/$product/$product.toml" -o "$out/$product/setup-x64.exe" \
      --stub "$build/win64/bin/installer.exe" --uninstaller "$build/win64/bin/uninstall.exe" --fast --quiet
  fi
done

# Each product installed through its wizard: a screenshot per page under $out. (Output goes
# through a file: a pipe would be inherited by the wineserver.)
win_out="Z:${out//\//\\}"
echo "[run] the tour installs $setup_name of each product with the $WINE_BUILD_NAME"
tour() {
  "$WINE" "$WINE_TREE/bin/pages_tour.exe" "$win_out\\$1\\$setup_name" "$win_out" "$1" \
    "$2" "$3" >"$out/$1-tour.log" 2>&1 || echo "[run] the tour of $1 failed (see $out/$1-tour.log)"
  # The tour prints the installed names as Windows writes them (ANSI, code page 1252).
  grep -a -v '^[0-9a-f]*:\(fixme\|err\|warn\)' "$out/$1-tour.log" | iconv -f CP1252 -t UTF-8 || true
}
tour carnet 'Software\Carnet' Dossier
tour relais 'Software\Relais' InstallDir
echo "[run] page screenshots:"
ls -1 "$out"/carnet-*.png "$out"/relais-*.png

# Then each product is removed by the uninstaller its installation registered (under
# HKLM\...\Uninstall), unattended (/S), and what is left of it is shown.
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
"$WINE" reg query "$uninstall_key" /s >"$out/uninstall-keys.log" 2>&1 || true
tr -d '\r' <"$out/uninstall-keys.log" | iconv -f CP1252 -t UTF-8 |
  sed -n 's/^ *UninstallString *REG_SZ *//p' >"$out/uninstallers.txt"
[ -s "$out/uninstallers.txt" ] || echo "[run] no uninstaller was registered (see $out/uninstall-keys.log)"
while IFS= read -r uninstaller; do
  # The command is quoted, as the list of installed programs runs it.
  uninstaller=${uninstaller#\"}
  uninstaller=${uninstaller%\"}
  folder=${uninstaller%\\*}
  unix_folder=$("$WINE" winepath -u "$folder" </dev/null 2>/dev/null | tr -d '\r')
  unix_program=$("$WINE" winepath -u "$uninstaller" </dev/null 2>/dev/null | tr -d '\r')
  echo "[run] uninstall: $uninstaller /S"
  code=0
  "$WINE" "$uninstaller" /S >>"$out/uninstall.log" 2>&1 </dev/null || code=$?
  echo "[run] the uninstaller ended with exit code $code"
  # It hands the removal of its own file to a copy of itself: that one is given some time.
  # Its folder goes last, once empty.
  for _ in $(seq 80); do
    if [ -n "$unix_program" ] && [ -e "$unix_program" ]; then :
    elif [ -n "$unix_folder" ] && [ -d "$unix_folder" ] && [ -z "$(ls -A "$unix_folder")" ]; then :
    else break
    fi
    sleep 0.5
  done
  if [ -n "$unix_folder" ] && [ -d "$unix_folder" ]; then
    echo "[run] left in $folder:"
    (cd "$unix_folder" && find . -mindepth 1 | sed 's/^\./  /')
    [ -n "$(ls -A "$unix_folder")" ] || echo "  (nothing: the empty folder stays)"
  else
    echo "[run] $folder is gone"
  fi
done <"$out/uninstallers.txt"
"$WINE" reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | iconv -f CP1252 -t UTF-8 |
  grep -q UninstallString && echo "[run] an uninstall entry is still registered" ||
  echo "[run] no uninstall entry is left in the registry"
