#!/usr/bin/env bash
# Writes the generated products of the Wine round trip and builds their setup programs:
#   generated-products.sh <generator> <packager> <stub> <uninstaller> <out> <seed> <count>
# A case that the packager refuses stops the run with its seed.
set -euo pipefail
abs() { realpath -m "$1"; }
gen=$(abs "$1") packager=$(abs "$2") stub=$(abs "$3") uninstaller=$(abs "$4") out=$(abs "$5")
seed=$6 count=$7
rm -rf "$out"
mkdir -p "$out"
"$gen" "$out" "$seed" "$count"
cd "$out"
for toml in case*.toml; do
  if ! "$packager" build "$toml" -o "${toml%.toml}.exe" --stub "$stub" --uninstaller "$uninstaller" \
       --fast --quiet; then
    s=${toml#case}
    echo "generated product, seed ${s%.toml}: the packager refused it" >&2
    exit 1
  fi
done
