#!/usr/bin/env bash
# Checks that our own C and C++ sources follow .clang-format: runs clang-format in dry-run
# mode over the installer, the uninstaller, the packager, Ravelin, the forms library and
# the tests (never build folders or dependencies) and fails on the first file it would
# change, listing what it would change. CLANG_FORMAT names another binary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "[format] $format not found (scripts/setup.sh installs it)"; exit 1; }

mapfile -t files < <(git ls-files -- 'installer/*.cpp' 'installer/*.h' 'uninstall/*.cpp' 'uninstall/*.h' \
  'packager/*.cpp' 'packager/*.h' 'ravelin/*.cpp' 'ravelin/*.h' 'forms/*.cpp' 'forms/*.h' \
  'tests/*.cpp' 'tests/*.h')
[ ${#files[@]} -gt 0 ] || { echo "[format] no sources found"; exit 1; }
if "$format" --dry-run -Werror --style=file "${files[@]}"; then
  echo "[format] ${#files[@]} files follow .clang-format"
else
  echo "[format] some files do not follow .clang-format (clang-format -i --style=file <file> fixes one)"
  exit 1
fi
