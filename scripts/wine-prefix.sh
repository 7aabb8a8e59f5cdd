#!/usr/bin/env bash
# Makes the pristine Wine prefix of the road (scripts/wine-env.sh: 32-bit on the win32 road,
# 64-bit on the win64 road) once; tests work on copies of it. Virtual desktop on (faster
# window operations, title bars), HOME kept inside build/.
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
[ -f "$WINE_PRISTINE/.ready-2" ] && exit 0
# Two builds at once must not make (and remove) the same prefix.
mkdir -p "$(dirname "$WINE_PRISTINE")"
exec 9>"$WINE_PRISTINE.lock"
flock 9
[ -f "$WINE_PRISTINE/.ready-2" ] && exit 0
rm -rf "$WINE_PRISTINE"
mkdir -p "$WINE_PRISTINE" "$WINE_HOME"
export WINEPREFIX=$WINE_PRISTINE HOME=$WINE_HOME
start=$(date +%s)
"$WINE" wineboot -i >"$WINE_PRISTINE.log" 2>&1
"$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$WINE_PRISTINE.log" 2>&1
"$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >>"$WINE_PRISTINE.log" 2>&1
"$WINESERVER" -w
# wine64 does not find the fonts of its data folder (fonts-wine): without them dialogs fall
# back to DejaVu and caption buttons lose their Marlett glyphs. Put them in the Fonts folder
# (harmless for the 32-bit loader, which finds them anyway).
cp /usr/share/wine/fonts/* "$WINE_PRISTINE/drive_c/windows/Fonts/"
touch "$WINE_PRISTINE/.ready-2"
echo "[wine] pristine $WINEARCH prefix made in $(( $(date +%s) - start )) s"
