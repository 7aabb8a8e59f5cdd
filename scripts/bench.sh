#!/usr/bin/env bash
# The benchmark command (the test command does not run it). Prints, in one run, figures
# measured side by side and their ratios:
#   - the size of each shipped program against its budget (installer.exe 112 KB,
#     uninstall.exe 48 KB);
#   - `packager build` of a reference payload (about 100 MB of files found on any Debian
#     machine: text, shared libraries, fonts, files that are already compressed) against
#     per-file gzip -9, per-file bzip2 -9 and a solid xz -9 of the same files; its time with
#     and without --fast, and its peak memory;
#   - the installation of that payload under Wine through the engine against a plain decode
#     of the same streams in the same process, and the longest gap between two dispatched
#     messages (tests/installer/engine/large_wine_test.cpp, Large.ReferencePayloadAgainstAPlainDecode),
#     and against the bench's plain writer (tests/bench/plain_writer.cpp) of the same files in
#     the same prefix, with and without a flush of each file;
#   - the installation of 500, 2,000 and 10,000 small files against the plain writer, spread
#     in folders of 100 and all in one folder: the time per file should stay flat;
#   - Ravelin's erase of a 256 MB file against a plain zero overwrite of the same size with
#     dd conv=fsync;
#   - the packager's time and peak memory, for `build` and for `verify`, at 10, 50 and 100 MB
#     of the payload and with 10,000 small files: the time should grow linearly, the memory
#     follow the largest file rather than the payload;
#   - against NSIS (Debian's nsis package, installed here when missing: a dependency of the
#     bench only): the reference payload and the 10,000 small files built by makensis (zlib,
#     its default, and /SOLID lzma) and by the packager (default), their sizes, build times
#     and peak memory, and their quiet installations (/S /D= for NSIS, /Q /D= for ours: the
#     real programs, end to end) in one Wine prefix, runs alternated, best of 3.
# Builds what is missing first (BENCH_NO_BUILD=1 skips that). Work files go to build/bench;
# the payload is assembled once and kept there. Times are wall-clock seconds of one run on
# a machine that may be shared: read the ratios rather than the absolute figures.
#   BENCH_PAYLOAD_MB (100): size of the payload assembled from this machine's files
#   BENCH_REFERENCE_MB (the payload's size): how much of it the coding comparison and the
#       installation take (50 gives a shorter run: xz -9 is slow)
#   BENCH_SCALE_FLAGS (--fast): packager options of the growth series ("" for the default)
#   BENCH_PARTS (sizes coding wine files erase growth nsis): the parts to run (wine needs
#       coding)
#   BENCH_NSIS_RUNS (3): installations of each setup in the nsis part (the best one counts)
#   BENCH_WORK (build/bench): the folder of the work files (two runs side by side)
#   BENCH_FILES (500 2000 10000): the counts of the small-file series
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
payload_mb=${BENCH_PAYLOAD_MB:-100}
reference_mb=${BENCH_REFERENCE_MB:-$payload_mb}
scale_flags=${BENCH_SCALE_FLAGS---fast}
parts=" ${BENCH_PARTS:-sizes coding wine files erase growth nsis} "
want() { [[ $parts == *" $1 "* ]]; }

if [ -z "${BENCH_NO_BUILD:-}" ]; then
  "$root/scripts/build.sh" >"$build/bench-build.log" 2>&1 || { cat "$build/bench-build.log"; exit 1; }
fi
source "$root/scripts/wine-env.sh" || exit 1

work=${BENCH_WORK:-$build/bench}
mkdir -p "$work"
packager=$build/native/packager/packager
stub=$build/win32/bin/installer.exe
[ -x "$packager" ] || { echo "bench: no packager at $packager" >&2; exit 1; }

say() { printf '%s\n' "$*"; }
# ratio A B: A/B with two decimals ("-" when B is 0 or missing).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0) print "-"; else printf "%.2f", a / b }'; }
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
size_of() { stat -c %s "$1"; }

# timed LOG CMD...: runs CMD under GNU time; sets T_WALL (s), T_RSS (MB), T_STATUS.
timed() {
  local log=$1; shift
  local start; start=$(now)
  /usr/bin/time -v -o "$log.time" "$@" >"$log" 2>&1
  T_STATUS=$?
  T_WALL=$(since "$start")
  T_RSS=$(awk -F: '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$log.time")
}

say "[bench] $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(uname -r); the Wine figures measure the $(wine_road_line | sed 's/^\[wine\] testing the //')"

# ---- the shipped programs against their budgets ------------------------------------------
if want sizes; then
say ""
say "== Shipped programs (i686) against their budgets"
printf '%-16s %12s %12s %8s\n' program bytes budget ratio
for entry in installer.exe:114688 uninstall.exe:49152; do
  name=${entry%%:*} budget=${entry##*:}
  if [ -f "$build/win32/bin/$name" ]; then
    bytes=$(size_of "$build/win32/bin/$name")
    printf '%-16s %12s %12s %8s\n' "$name" "$bytes" "$budget" "$(ratio "$bytes" "$budget")"
  else
    printf '%-16s %12s %12s %8s\n' "$name" absent "$budget" -
  fi
done
fi

# ---- the reference payload ---------------------------------------------------------------
# Files of this machine in four kinds, in a fixed order, up to a share of the payload each;
# copied under payload/<kind>/ with their paths. The list interleaves the kinds, so that
# every prefix of it (the growth series) has the same mix.
payload=$work/payload
multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
kind_files() {   # "size<TAB>path" of the candidates of one kind
  case $1 in
    text) find /usr/include /usr/share/common-licenses -type f \( -name '*.h' -o -path '*common-licenses*' \) -printf '%s\t%p\n' ;;
    lib) find "/usr/lib/$multiarch" -maxdepth 1 -type f -name '*.so.*' -printf '%s\t%p\n' ;;
    font) find /usr/share/fonts /usr/share/wine/fonts -type f \( -name '*.ttf' -o -name '*.otf' -o -name '*.pfb' \) -printf '%s\t%p\n' ;;
    packed) find /usr/share/doc /usr/share/man -type f -name '*.gz' -printf '%s\t%p\n' ;;
  esac 2>/dev/null | LC_ALL=C sort -t "$(printf '\t')" -k2
}
make_payload() {
  rm -rf "$payload"; mkdir -p "$payload"
  local kind share limit
  for kind in text:38 lib:38 font:11 packed:13; do
    share=${kind##*:} kind=${kind%%:*}
    limit=$(( payload_mb * share * 1048576 / 100 ))
    mkdir -p "$payload/$kind"
    # No single file may dominate; paths stay plain ASCII for the archive's code page and
    # differ in more than case, as Windows file names must.
    kind_files "$kind" | awk -F '\t' -v limit="$limit" '
      $1 > 0 && $1 <= 8388608 && $2 ~ /^[A-Za-z0-9._+\/-]+$/ && !seen[tolower($2)]++ &&
      total + $1 <= limit { total += $1; print $2 }' >"$payload/$kind.sources"
    tar -cf - -T "$payload/$kind.sources" 2>/dev/null | tar -xf - -C "$payload/$kind"
    (cd "$payload" && find "$kind" -type f | LC_ALL=C sort) >"$payload/$kind.list"
  done
  # All files, the kinds interleaved by their share of the bytes: each next file comes from
  # the kind that is furthest behind its share.
  for kind in text lib font packed; do
    (cd "$payload" && tr '\n' '\0' <"$kind.list" | xargs -0 stat -c "$kind %s %n")
  done | awk '{ k = $1; q[k, ++n[k]] = $2 " " $3 }
    END {
      share["text"] = 38; share["lib"] = 38; share["font"] = 11; share["packed"] = 13
      for (;;) {
        best = ""
        for (k in share)
          if (next_[k] < n[k] && (best == "" || taken[k] / share[k] < taken[best] / share[best]))
            best = k
        if (best == "") break
        split(q[best, ++next_[best]], f, " ")
        taken[best] += f[1]
        print f[2]
      }
    }' >"$payload/all.list"
  echo "$payload_mb v3" >"$payload/.ready"
}
[ "$(cat "$payload/.ready" 2>/dev/null)" = "$payload_mb v3" ] || make_payload

# manifest LIST TOML: a manifest with every file of LIST (paths relative to the payload).
manifest() {
  {
    printf '[product]\nname = "Banc"\ntitle = "Banc"\n\n[destination]\nfolder = "#Program Files#\\\\Banc"\n\n'
    printf '[[language]]\ncode = "fr"\n'
    awk '{ printf "\n[[file]]\nsource = \"%s\"\nname = \"%s\"\n", $0, $0 }' "$1"
  } >"$2"
}
# list_upto MB: the first files of the interleaved list that make up MB megabytes.
list_upto() {
  (cd "$payload" && tr '\n' '\0' <all.list | xargs -0 stat -c '%s %n' 2>/dev/null) \
    | awk -v limit=$(( $1 * 1048576 )) 'total >= limit { exit } { total += $1; sub(/^[0-9]+ /, ""); print }'
}

list_upto "$reference_mb" >"$work/reference.list"
ref=$work/reference.list
if want coding; then
files=$(wc -l <"$ref")
payload_bytes=$(cd "$payload" && tr '\n' '\0' <"$ref" | du -cb --files0-from=- | tail -n 1 | cut -f1)
say ""
say "== Reference payload: $files files, $(mb "$payload_bytes") MB ($(for k in text lib font packed; do
  printf '%s %s, ' "$k" "$(grep -c "^$k/" "$ref")"; done | sed 's/, $//') files)"
manifest "$ref" "$payload/reference.toml"

mkdir -p "$work/full" "$work/fast"
timed "$work/full.log" "$packager" build "$payload/reference.toml" -o "$work/full/setup.exe" --stub "$stub" --quiet
full_wall=$T_WALL full_rss=$T_RSS full_status=$T_STATUS
timed "$work/fast.log" "$packager" build "$payload/reference.toml" -o "$work/fast/setup.exe" --stub "$stub" --fast --quiet
fast_wall=$T_WALL fast_rss=$T_RSS fast_status=$T_STATUS
[ "$full_status" = 0 ] || { say "packager build failed ($full_status):"; tail -n 5 "$work/full.log"; }
[ "$fast_status" = 0 ] || { say "packager build --fast failed ($fast_status):"; tail -n 5 "$work/fast.log"; }
full_bytes=$(size_of "$work/full/setup.exe" 2>/dev/null || echo 0)
fast_bytes=$(size_of "$work/fast/setup.exe" 2>/dev/null || echo 0)

per_file() {   # per_file TOOL SUFFIX: the sum of the sizes of TOOL -9 of each file by itself
  (cd "$payload" && tr '\n' '\0' <"$ref" | xargs -0 "$1" -9 -k -f -q \
    && sed "s/\$/$2/" "$ref" | tr '\n' '\0' | xargs -0 stat -c %s | awk '{ s += $1 } END { print s }' \
    && sed "s/\$/$2/" "$ref" | tr '\n' '\0' | xargs -0 rm -f)
}
start=$(now); gzip_bytes=$(per_file gzip .gz); gzip_wall=$(since "$start")
start=$(now); bzip2_bytes=$(per_file bzip2 .bz2); bzip2_wall=$(since "$start")
start=$(now)
xz_bytes=$(cd "$payload" && tar -cf - -T "$ref" | xz -9 -T1 -c | wc -c)
xz_wall=$(since "$start")

printf '%-22s %10s %8s %14s %10s %9s\n' coding MB "B/input" "vs packager" seconds "peak MB"
row() { printf '%-22s %10s %8s %14s %10s %9s\n' "$1" "$(mb "$2")" "$(ratio "$2" "$payload_bytes")" "$(ratio "$2" "$full_bytes")" "$3" "$4"; }
row "packager build" "$full_bytes" "$full_wall" "$full_rss"
row "packager build --fast" "$fast_bytes" "$fast_wall" "$fast_rss"
row "gzip -9 per file" "$gzip_bytes" "$gzip_wall" -
row "bzip2 -9 per file" "$bzip2_bytes" "$bzip2_wall" -
row "xz -9 solid" "$xz_bytes" "$xz_wall" -
say "packager build against gzip -9 per file: time $(ratio "$full_wall" "$gzip_wall") x (target 1.5 x at most), size $(ratio "$full_bytes" "$gzip_bytes") x (target 0.97 x at most)"
say "packager time, default / --fast: $(ratio "$full_wall" "$fast_wall") x; peak memory $full_rss MB / $fast_rss MB"
say "(setup sizes include the ${stub##*/} stub of $(size_of "$stub") bytes)"
fi

# ---- the installation under Wine ---------------------------------------------------------
# bench_install TAG SETUP SOURCE LIST: the engine's installation of SETUP in a Wine test
# program, after the bench's plain writer (tests/bench/plain_writer.cpp) has copied the same
# files (LIST, relative to SOURCE) in the same prefix, without a flush, with a flush of each
# file, and with the installation's flush policy (small files flushed in groups).
# Sets B_FILES B_INSTALL B_DECODE B_GAP B_TICKS B_WRITE B_WRITE_EACH B_WRITE_FLUSH ("" when
# absent); B_WRITE_FLUSH is the writer under the installation's policy.
bench_install() {
  local tag=$1 setup=$2 source=$3 list=$4 line
  B_FILES= B_INSTALL= B_DECODE= B_GAP= B_TICKS= B_WRITE= B_WRITE_EACH= B_WRITE_FLUSH=
  RAV_BENCH_SETUP="Z:${setup//\//\\}" RAV_BENCH_SOURCE="Z:${source//\//\\}" \
    RAV_BENCH_LIST="Z:${list//\//\\}" RAV_WINE_ROAD=$WINE_ROAD \
    "$root/scripts/wine-test.sh" --name "bench_$tag" --timeout 1800 "$tests_exe" \
    --gtest_filter=Large.ReferencePayloadAgainstAPlainDecode >"$work/$tag.log" 2>&1
  line=$(grep -a -h '\[ bench    \]' "$WINE_RUNS/bench_$tag/out.log" "$work/$tag.log" 2>/dev/null | tr -d '\r' | tail -n 1)
  [ -n "$line" ] || return 1
  get() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$line"; }
  B_FILES=$(get files) B_INSTALL=$(get install_s) B_DECODE=$(get decode_s) B_GAP=$(get gap_ms) B_TICKS=$(get ticks)
  local writer
  writer=$(grep -a -h '\[ writer   \]' "$WINE_RUNS/bench_$tag/out.log" "$work/$tag.log" 2>/dev/null | tr -d '\r')
  B_WRITE=$(sed -n 's/.*flush=0 .* seconds=\([0-9.]*\) failed=0.*/\1/p' <<<"$writer" | tail -n 1)
  B_WRITE_EACH=$(sed -n 's/.*flush=1 .* seconds=\([0-9.]*\) failed=0.*/\1/p' <<<"$writer" | tail -n 1)
  B_WRITE_FLUSH=$(sed -n 's/.*flush=g .* seconds=\([0-9.]*\) failed=0.*/\1/p' <<<"$writer" | tail -n 1)
}
minus() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "") print "-"; else printf "%.2f", a - b }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "") print ""; else printf "%.3f", a + b }'; }
tests_exe=$WINE_TREE/bin/engine_wine_tests.exe

if want wine; then
say ""
say "== Installation of the payload under Wine ($WINE_ROAD road) against a plain decode in the same process"
if [ -f "$tests_exe" ] && [ -f "$work/full/setup.exe" ]; then
  if bench_install install "$work/full/setup.exe" "$payload" "$ref"; then
    inst=$B_INSTALL dec=$B_DECODE
    printf '%-50s %10s\n' "engine installation (s)" "$inst" "plain decode in memory (s)" "$dec" \
      "plain writer, the installation's flush (s)" "${B_WRITE_FLUSH:--}" \
      "plain writer, each file flushed on its own (s)" "${B_WRITE_EACH:--}" \
      "plain writer, no flush (s)" "${B_WRITE:--}"
    say "installation / plain decode: $(ratio "$inst" "$dec") x (target 1.15 x at most)"
    say "installation / (plain writer + plain decode): $(ratio "$inst" "$(sum "$B_WRITE_FLUSH" "$dec")") x with the installation's flush policy (target 1.5 x at most), $(ratio "$inst" "$(sum "$B_WRITE" "$dec")") x against the writer without flush"
    say "the flush costs the plain writer $(minus "$B_WRITE_FLUSH" "$B_WRITE") s in groups, $(minus "$B_WRITE_EACH" "$B_WRITE") s file by file ($B_FILES files)"
    say "longest gap between two dispatched messages: $B_GAP ms ($B_TICKS ticks of a 10 ms timer)"
  else
    say "the Wine run gave no figures:"; tail -n 15 "$work/install.log"
  fi
else
  say "absent: $tests_exe (the Wine tests' tree) or the setup program"
fi
fi

# ---- many small files under Wine ---------------------------------------------------------
# 10,000 small files of text and noise, 1 to 4 KB each, made once (also the packager's
# growth below), in two layouts: f/ holds them all in one folder; g/ holds the same files
# (hard links) in folders of 100, as a product spreads its files.
small=$work/small
make_small() {
  [ -f "$small/.ready" ] && return
  rm -rf "$small"; mkdir -p "$small/f"
  awk 'BEGIN { srand(7); for (i = 0; i < 10000; i++) {
      f = sprintf("'"$small"'/f/p%05d.txt", i); n = 1024 + int(rand() * 3072); s = "";
      while (length(s) < n) s = s sprintf("ligne %d de %d : %x\n", length(s), i, int(rand() * 2^31));
      printf "%s", substr(s, 1, n) > f; close(f) } }'
  (cd "$small" && find f -type f | LC_ALL=C sort) >"$small/all.list"
  for ((i = 0; i < 10000; i++)); do
    [ $((i % 100)) = 0 ] && mkdir -p "$small/g/d$((i / 100))"
    printf 'g/d%d/p%05d.txt\n' $((i / 100)) "$i"
  done >"$small/spread.list"
  awk '{ src = $0; sub(/^g\/d[0-9]+\//, "f/", src); print src "\n" $0 }' "$small/spread.list" \
    | (cd "$small" && tr '\n' '\0' | xargs -0 -n 2 ln)
  touch "$small/.ready"
}
if want files; then
say ""
say "== Many small files under Wine ($WINE_ROAD road): the installation against the plain writer"
if [ -f "$tests_exe" ]; then
  make_small
  printf '%-13s %6s %8s %8s %7s %8s %8s %7s %7s\n' layout files install "ms/file" decode writer "writer" ratio ratio
  printf '%-13s %6s %8s %8s %7s %8s %8s %7s %7s\n' "" "" s install s "flush s" "s" flush "no flush"
  for layout in spread one; do
    case $layout in spread) all=$small/spread.list label="folders of 100" ;; one) all=$small/all.list label="one folder" ;; esac
    for n in ${BENCH_FILES:-500 2000 10000}; do
      head -n "$n" "$all" >"$small/first-$n.list"
      manifest "$small/first-$n.list" "$small/first-$n.toml"
      mkdir -p "$work/files-$n"
      if "$packager" build "$small/first-$n.toml" -o "$work/files-$n/setup.exe" --stub "$stub" --quiet \
          >"$work/files-$n.log" 2>&1 &&
         bench_install "files-$n" "$work/files-$n/setup.exe" "$small" "$small/first-$n.list"; then
        printf '%-13s %6s %8s %8s %7s %8s %8s %7s %7s\n' "$label" "$n" "$B_INSTALL" \
          "$(awk -v s="$B_INSTALL" -v n="$n" 'BEGIN { printf "%.2f", s * 1000 / n }')" "$B_DECODE" \
          "${B_WRITE_FLUSH:--}" "${B_WRITE:--}" "$(ratio "$B_INSTALL" "$(sum "$B_WRITE_FLUSH" "$B_DECODE")")" \
          "$(ratio "$B_INSTALL" "$(sum "$B_WRITE" "$B_DECODE")")"
      else
        printf '%-13s %6s  failed: %s\n' "$label" "$n" "$(tail -n 1 "$work/files-$n.log")"
      fi
      rm -rf "$work/files-$n" "$small/first-$n.toml"
    done
  done
  say "(writer flush: the installation's policy, small files flushed in groups of 16 files or 1 MB;"
  say " ratio: installation / (plain writer + plain decode), target 1.5 x at most; ms/file should stay flat)"
else
  say "absent: $tests_exe (the Wine tests' tree)"
fi
fi

# ---- the erase ---------------------------------------------------------------------------
if want erase; then
say ""
say "== Erase of a 256 MB file: Ravelin against dd conv=fsync"
erase_dir=$work/erase
rm -rf "$erase_dir"; mkdir -p "$erase_dir"
big=$erase_dir/grand.bin
head -c $((256 << 20)) /dev/urandom >"$big"; sync
start=$(now)
dd if=/dev/zero of="$big" bs=1M count=256 conv=notrunc,fsync status=none
dd_wall=$(since "$start")
timer_exe=$WINE_TREE/bin/erase_timer.exe
if [ -f "$timer_exe" ] && [ -f "$WINE_TREE/bin/Ravelin.exe" ]; then
  head -c $((256 << 20)) /dev/urandom >"$big"; sync
  RAV_WINE_ROAD=$WINE_ROAD "$root/scripts/wine-test.sh" --name bench_erase --timeout 900 \
    "$timer_exe" "Z:${big//\//\\}" >"$work/erase.log" 2>&1
  erase_wall=$(sed -n 's/.*erase_s=\([0-9.]*\).*/\1/p' "$work/erase.log" | tail -n 1)
  if [ -n "$erase_wall" ] && [ ! -e "$big" ]; then
    printf '%-34s %10s\n' "Ravelin.exe /e /f (s)" "$erase_wall" "dd conv=notrunc,fsync (s)" "$dd_wall"
    say "Ravelin's speed against dd's: $(ratio "$dd_wall" "$erase_wall") x (target 0.8 x at least)"
  else
    say "the erase gave no figure (or left the file):"; tail -n 10 "$work/erase.log"
  fi
else
  say "absent: $timer_exe or Ravelin.exe of the Wine tests' tree"
fi
rm -rf "$erase_dir"
fi

# ---- the packager's growth ---------------------------------------------------------------
if want growth; then
say ""
say "== Packager growth (packager build ${scale_flags:-with its default coding})"
printf '%-24s %7s %8s %8s %8s %8s %8s %8s\n' payload MB seconds "s per MB" "peak MB" largest verify verify
printf '%-24s %7s %8s %8s %8s %8s %8s %8s\n' "" "" build build build "file MB" seconds "peak MB"
growth() {   # growth TAG LABEL LIST FOLDER
  local tag=$1 label=$2 list=$3 folder=$4 bytes largest m build_wall build_rss
  # The manifest's paths are relative to it: it lies in the files' folder.
  manifest "$list" "$folder/growth-$tag.toml"
  bytes=$(cd "$folder" && tr '\n' '\0' <"$list" | du -cb --files0-from=- | tail -n 1 | cut -f1)
  largest=$(cd "$folder" && tr '\n' '\0' <"$list" | xargs -0 stat -c %s | sort -n | tail -n 1)
  mkdir -p "$work/growth-$tag"
  timed "$work/growth-$tag.log" "$packager" build "$folder/growth-$tag.toml" \
    -o "$work/growth-$tag/setup.exe" --stub "$stub" --quiet $scale_flags
  m=$(mb "$bytes")
  if [ "$T_STATUS" = 0 ]; then
    build_wall=$T_WALL build_rss=$T_RSS
    timed "$work/growth-$tag-verify.log" "$packager" verify "$work/growth-$tag/setup.exe" --quiet
    [ "$T_STATUS" = 0 ] || T_WALL="failed" T_RSS="-"
    printf '%-24s %7s %8s %8s %8s %8s %8s %8s\n' "$label" "$m" "$build_wall" "$(ratio "$build_wall" "$m")" \
      "$build_rss" "$(mb "$largest")" "$T_WALL" "$T_RSS"
  else
    printf '%-24s %7s  failed (%s): %s\n' "$label" "$m" "$T_STATUS" "$(tail -n 1 "$work/growth-$tag.log")"
  fi
  rm -rf "$work/growth-$tag" "$folder/growth-$tag.toml"
}
for m in 10 50 100; do
  list_upto "$m" >"$work/upto-$m.list"
  growth "$m" "$m MB of the payload" "$work/upto-$m.list" "$payload"
done
make_small
growth small "10,000 small files" "$small/all.list" "$small"
fi
# ---- against NSIS ------------------------------------------------------------------------
# nsis_script LIST FOLDER COMPRESSOR OUT: an NSIS script installing every file of LIST (paths
# relative to FOLDER) under $INSTDIR with the same paths, silent, for the current user.
nsis_script() {
  local list=$1 folder=$2 compressor=$3 out=$4
  {
    printf 'SetCompressor %s\nOutFile "%s"\nName "Banc"\nInstallDir "$PROGRAMFILES\\Banc"\n' \
      "$compressor" "${out%.nsi}.exe"
    printf 'RequestExecutionLevel user\nSilentInstall silent\nSection\n'
    awk -v root="$folder" '{
        dir = $0; sub(/\/[^\/]*$/, "", dir); if (dir == $0) dir = ""
        if (dir != last) { d = dir; gsub(/\//, "\\", d); printf "SetOutPath \"$INSTDIR%s%s\"\n", (d == "" ? "" : "\\"), d; last = dir }
        printf "File \"%s/%s\"\n", root, $0 }' "$list"
    printf 'SectionEnd\n'
  } >"$out"
}
# nsis_install TAG SETUP ARGS...: one quiet installation of SETUP into C:\bench-TAG of the
# bench's prefix (emptied first); sets I_WALL, I_STATUS.
nsis_install() {
  local tag=$1 setup=$2; shift 2
  rm -rf "$nsis_prefix/drive_c/bench-$tag"
  sync
  local start; start=$(now)
  WINEPREFIX=$nsis_prefix HOME=$WINE_HOME "$WINE" "$setup" "$@" "/D=C:\\bench-$tag" >>"$work/nsis-$tag.log" 2>&1
  I_STATUS=$?
  I_WALL=$(since "$start")
}
# best A B: the smaller number.
best() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "") print b; else if (b + 0 < a + 0) print b; else print a }'; }
if want nsis; then
say ""
say "== Against NSIS (makensis zlib and /SOLID lzma) on the same files, quiet installations under Wine ($WINE_ROAD road)"
if ! command -v makensis >/dev/null; then
  (export DEBIAN_FRONTEND=noninteractive; apt-get install -y -qq --no-install-recommends nsis >"$work/nsis-apt.log" 2>&1) ||
    say "nsis could not be installed (see $work/nsis-apt.log)"
fi
if command -v makensis >/dev/null && [ -f "$stub" ]; then
  make_small
  nsis_prefix=$work/nsis-prefix
  rm -rf "$nsis_prefix"; cp -a "$WINE_PRISTINE" "$nsis_prefix"
  source "$root/scripts/xvfb.sh"
  start_display "$work/nsis-xvfb.log"
  # A server kept running for the whole part: no run pays for its start or its linger.
  WINEPREFIX=$nsis_prefix HOME=$WINE_HOME "$WINESERVER" -p
  WINEPREFIX=$nsis_prefix HOME=$WINE_HOME "$WINE" cmd /c exit >/dev/null 2>&1
  for set in reference:"$ref":"$payload" small:"$small/spread.list":"$small"; do
    IFS=: read -r tag list folder <<<"$set"
    files=$(wc -l <"$list")
    bytes=$(cd "$folder" && tr '\n' '\0' <"$list" | du -cb --files0-from=- | tail -n 1 | cut -f1)
    say ""
    say "-- $tag: $files files, $(mb "$bytes") MB"
    dir=$work/nsis-$tag; rm -rf "$dir"; mkdir -p "$dir/ours"
    nsis_script "$list" "$folder" zlib "$dir/zlib.nsi"
    nsis_script "$list" "$folder" "/SOLID lzma" "$dir/lzma.nsi"
    manifest "$list" "$folder/nsis-$tag.toml"
    timed "$dir/ours.log" "$packager" build "$folder/nsis-$tag.toml" -o "$dir/ours/setup.exe" --stub "$stub" --quiet
    ours_wall=$T_WALL ours_rss=$T_RSS
    [ "$T_STATUS" = 0 ] || say "packager build failed: $(tail -n 2 "$dir/ours.log")"
    rm -f "$folder/nsis-$tag.toml"
    timed "$dir/zlib.log" makensis -V1 "$dir/zlib.nsi"; zlib_wall=$T_WALL zlib_rss=$T_RSS
    [ "$T_STATUS" = 0 ] || say "makensis zlib failed: $(tail -n 3 "$dir/zlib.log")"
    timed "$dir/lzma.log" makensis -V1 "$dir/lzma.nsi"; lzma_wall=$T_WALL lzma_rss=$T_RSS
    [ "$T_STATUS" = 0 ] || say "makensis /SOLID lzma failed: $(tail -n 3 "$dir/lzma.log")"
    ours_bytes=$(size_of "$dir/ours/setup.exe" 2>/dev/null || echo 0)
    zlib_bytes=$(size_of "$dir/zlib.exe" 2>/dev/null || echo 0)
    lzma_bytes=$(size_of "$dir/lzma.exe" 2>/dev/null || echo 0)
    # Alternated: ours, NSIS zlib, NSIS lzma, then again; the best of each counts.
    ours_inst= zlib_inst= lzma_inst=
    for ((run = 1; run <= ${BENCH_NSIS_RUNS:-3}; run++)); do
      nsis_install "$tag-ours" "$dir/ours/setup.exe" /Q
      [ "$I_STATUS" = 0 ] && ours_inst=$(best "$ours_inst" "$I_WALL") || say "our setup /Q: status $I_STATUS"
      nsis_install "$tag-zlib" "$dir/zlib.exe" /S
      [ "$I_STATUS" = 0 ] && zlib_inst=$(best "$zlib_inst" "$I_WALL") || say "NSIS zlib /S: status $I_STATUS"
      nsis_install "$tag-lzma" "$dir/lzma.exe" /S
      [ "$I_STATUS" = 0 ] && lzma_inst=$(best "$lzma_inst" "$I_WALL") || say "NSIS lzma /S: status $I_STATUS"
    done
    # What each installed: the same files, byte for byte.
    for who in ours zlib lzma; do
      (cd "$folder" && tr '\n' '\0' <"$list" | xargs -0 -I{} cmp -s {} "$nsis_prefix/drive_c/bench-$tag-$who/{}" || echo bad) \
        | grep -q bad && say "$who: the installed files differ from the payload"
    done
    printf '%-26s %9s %9s %10s %9s %12s\n' setup MB seconds "peak MB" install "install s"
    printf '%-26s %9s %9s %10s %9s %12s\n' "" "" build build "" "(best of ${BENCH_NSIS_RUNS:-3})"
    printf '%-26s %9s %9s %10s %9s %12s\n' "packager build (default)" "$(mb "$ours_bytes")" "$ours_wall" "$ours_rss" "/Q" "${ours_inst:--}"
    printf '%-26s %9s %9s %10s %9s %12s\n' "makensis zlib" "$(mb "$zlib_bytes")" "$zlib_wall" "$zlib_rss" "/S" "${zlib_inst:--}"
    printf '%-26s %9s %9s %10s %9s %12s\n' "makensis /SOLID lzma" "$(mb "$lzma_bytes")" "$lzma_wall" "$lzma_rss" "/S" "${lzma_inst:--}"
    say "size: $(ratio "$ours_bytes" "$lzma_bytes") x NSIS /SOLID lzma (target 1.00 x at most), $(ratio "$ours_bytes" "$zlib_bytes") x NSIS zlib"
    say "build time: $(ratio "$ours_wall" "$lzma_wall") x makensis /SOLID lzma (target 0.5 x at most); packager peak memory $ours_rss MB"
    say "quiet installation: $(ratio "$ours_inst" "$zlib_inst") x NSIS zlib /S, $(ratio "$ours_inst" "$lzma_inst") x NSIS /SOLID lzma /S (targets 1.00 x at most)"
    rm -rf "$nsis_prefix"/drive_c/bench-"$tag"-*
  done
  WINEPREFIX=$nsis_prefix "$WINESERVER" -k >/dev/null 2>&1 || true
  stop_display
else
  say "absent: makensis or $stub"
fi
fi
say ""
say "[bench] done: work files in $work"
