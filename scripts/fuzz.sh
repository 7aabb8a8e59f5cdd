#!/usr/bin/env bash
# The long fuzz runs: every fuzz target of the native tree (the readers of outside input:
# archive walk with its records, texts and file list; the installer's command line and
# backdrop; the text markup; the uninstall data and the uninstaller's command line; the
# packager's manifest), for SECONDS each (600 by default), with AddressSanitizer and
# UndefinedBehaviorSanitizer. Each starts from the corpus kept in the tree beside its driver
# (fuzz_seeds, and fuzz_regressions when it has one) and grows a working corpus of its own
# under build/fuzz/NAME, kept from one run to the next. Prints per target the executions,
# their rate, the coverage reached (edges and features, libFuzzer's "cov" and "ft") and the
# findings, whose inputs are kept as build/fuzz/NAME/finding-*.
#   scripts/fuzz.sh [SECONDS] [NAME...]      (NAME: archive_fuzz, manifest_fuzz...)
#   FUZZ_JOBS (2): targets run at the same time (one core each)
#   FUZZ_KEEP=1: after the run, adds to each kept corpus the inputs of the working corpus
#       that reach coverage it does not (libFuzzer's -merge=1: the kept corpus stays small)
#   FUZZ_WORK (build/fuzz): the working folder
#   FUZZ_NO_BUILD=1: runs the targets as they are built (no build step)
# Exit status: 0 when no target found anything. The test command's short runs are the
# CTest tests of label fuzz; this script is not part of it.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
seconds=${1:-600}
shift $(( $# > 0 ? 1 : 0 ))
jobs=${FUZZ_JOBS:-2}
work=${FUZZ_WORK:-$build/fuzz}
native=$build/native

# The native tree describes each target in fuzz-targets/NAME (cmake/FuzzTest.cmake).
if [ ! -d "$native/fuzz-targets" ]; then
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release >"$build/fuzz-configure.log" 2>&1 \
    || { cat "$build/fuzz-configure.log"; exit 1; }
fi
if [ $# -gt 0 ]; then names=("$@"); else mapfile -t names < <(ls "$native/fuzz-targets"); fi
[ ${#names[@]} -gt 0 ] || { echo "fuzz: no fuzz target in $native/fuzz-targets" >&2; exit 1; }

field() { sed -n "s/^$2=//p" "$native/fuzz-targets/$1"; }
build_targets=()
for name in "${names[@]}"; do
  [ -f "$native/fuzz-targets/$name" ] || { echo "fuzz: no target $name" >&2; exit 1; }
  build_targets+=(--target "$(basename "$(field "$name" program)")_target")
done
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  cmake --build "$native" "${build_targets[@]}" >"$build/fuzz-build.log" 2>&1 \
    || { tail -n 40 "$build/fuzz-build.log"; exit 1; }
fi

run_one() {   # run_one NAME: one run of one target, its log in $work/NAME/log
  local name=$1 dir=$work/$1 program seeds max_len dict regressions
  program=$(field "$name" program) seeds=$(field "$name" seeds) max_len=$(field "$name" max_len)
  dict=$(field "$name" dict) regressions=$(field "$name" regressions)
  mkdir -p "$dir/corpus"
  local args=(-max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=20
              -print_final_stats=1 -artifact_prefix="$dir/finding-")
  [ -n "$dict" ] && args+=(-dict="$dict")
  local corpora=("$dir/corpus" "$seeds")
  [ -n "$regressions" ] && corpora+=("$regressions")
  "$program" "${args[@]}" "${corpora[@]}" >"$dir/log" 2>&1
  echo $? >"$dir/status"
  if [ -n "${FUZZ_KEEP:-}" ]; then
    "$program" -merge=1 -max_len="$max_len" "$seeds" "$dir/corpus" >"$dir/merge.log" 2>&1
  fi
}

say() { printf '%s\n' "$*"; }
say "[fuzz] $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, ${#names[@]} targets of $seconds s, $jobs at a time"
running=0
for name in "${names[@]}"; do
  rm -f "$work/$name/log" "$work/$name/status" "$work/$name"/finding-*
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait

printf '\n%-16s %8s %12s %8s %7s %7s %8s %9s  %s\n' target seconds executions "exec/s" cov ft corpus "kept" findings
status=0
for name in "${names[@]}"; do
  dir=$work/$name log=$work/$name/log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  took=$(sed -n 's/.*Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
  last=$(grep -a -E '^#[0-9]+' "$log" | grep -a 'cov:' | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  units=$(find "$dir/corpus" -type f | wc -l)
  kept=$(find "$(field "$name" seeds)" -type f | wc -l)
  mapfile -t found < <(ls "$dir"/finding-* 2>/dev/null)
  what=none
  if [ "$(cat "$dir/status" 2>/dev/null)" != 0 ] || [ ${#found[@]} -gt 0 ]; then
    status=1
    what="$(grep -a -m 1 -E 'ERROR: (AddressSanitizer|libFuzzer)|runtime error|SUMMARY' "$log" | cut -c1-120)"
    what="${what:-exit $(cat "$dir/status" 2>/dev/null)} ${found[*]}"
  fi
  printf '%-16s %8s %12s %8s %7s %7s %8s %9s  %s\n' "$name" "${took:--}" "${execs:--}" \
    "$(awk -v e="${execs:-0}" -v s="${took:-0}" 'BEGIN { if (s > 0) printf "%.0f", e / s; else print "-" }')" \
    "${cov:--}" "${ft:--}" "$units" "$kept" "$what"
done
say ""
say "[fuzz] logs and working corpora in $work (corpus: the working corpus; kept: the tree's)"
exit $status
