#!/usr/bin/env bash
# The longer run of the generated products' round trip under Wine, outside the test command:
#   RAV_GENERATED_COUNT=200 RAV_GENERATED_SEED=7 scripts/generated-roundtrip.sh
# (defaults: 100 products from seed 1). Builds them with the native tree's generator and
# packager and the i686 tree's stub and uninstaller (scripts/build.sh first), then runs the
# Wine test in the default locale and in ja_JP.UTF-8 (code page 932). A failing case prints
# its seed; RAV_GENERATED_SEED=<seed> RAV_GENERATED_COUNT=1 runs it alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/wine-env.sh"
count=${RAV_GENERATED_COUNT:-100} seed=${RAV_GENERATED_SEED:-1}
native=$root/build/native win=$WINE_TREE
out=$win/generated-long
"$root/tests/uninstall/generated-products.sh" "$native/tests/uninstall/generate_products" \
  "$native/packager/packager" "$win/bin/installer.exe" "$win/bin/uninstall.exe" "$out" "$seed" "$count"
export RAV_GENERATED="Z:${out//\//\\}"
status=0
timeout=$(( 60 + 10 * count ))
"$root/scripts/wine-test.sh" --timeout "$timeout" --name generated_long \
  "$win/bin/uninstall_generated_wine_tests.exe" || status=1
LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$root/scripts/wine-test.sh" --timeout "$timeout" \
  --name generated_long_932 "$win/bin/uninstall_generated_wine_tests.exe" || status=1
exit $status
