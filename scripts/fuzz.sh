#!/usr/bin/env bash
# Builds the whole tree with clang 14 (the fuzz preset: every library with
# ASan, UBSan and libFuzzer's coverage hooks) and runs each fuzz target that
# was built from its corpus in fuzz/corpus/<target>/ for a bounded time, so a
# regression of a decoder shows up in CI. A target without a corpus folder, a
# corpus folder without a target, and a target that does not run are
# failures. VC_FUZZ_SECONDS sets the time per target (default 20); inputs
# found along the way go to build/fuzz/fuzz-runs/<target>/, and crashing
# inputs to build/fuzz/fuzz-runs/<target>/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${VC_FUZZ_SECONDS:-20}"
source scripts/jobs.sh

echo "== fuzz: configure and build (clang 14)"
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "$vc_build_jobs"

symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
if [ -x "$symbolizer" ]; then
  export ASAN_SYMBOLIZER_PATH="$symbolizer"
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
runs=build/fuzz/fuzz-runs
targets=()
for target in build/fuzz/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] && targets+=("$target")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "scripts/fuzz.sh: no fuzz target was built in build/fuzz/fuzz/" >&2
  exit 1
fi
# A corpus nothing reads means a target has gone from the build.
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  if [ ! -x "build/fuzz/fuzz/fuzz_${name}" ]; then
    echo "scripts/fuzz.sh: fuzz/corpus/${name}/ has no target fuzz_${name}" >&2
    status=1
  fi
done

for target in "${targets[@]}"; do
  name=$(basename "$target")
  name=${name#fuzz_}
  corpus="fuzz/corpus/$name"
  if [ ! -d "$corpus" ]; then
    echo "scripts/fuzz.sh: fuzz_${name} has no corpus folder $corpus/" >&2
    status=1
    continue
  fi
  work="$runs/$name"
  rm -rf "$work"
  mkdir -p "$work/found" "$work/artifacts"
  echo "== fuzz_${name}: ${seconds} s from $(find "$corpus" -type f | wc -l) seeds"
  # The first folder takes what the run finds; the corpus in the tree stays as it is.
  if ! "$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "$work/found" "$corpus/" > "$work/log" 2>&1; then
    tail -n 60 "$work/log"
    echo "scripts/fuzz.sh: fuzz_${name} failed; its input is in $work/artifacts/" >&2
    status=1
  elif ! grep -Eq "^stat::number_of_executed_units: *[1-9]" "$work/log"; then
    # A program that exits at once without fuzzing has not tested anything.
    tail -n 20 "$work/log"
    echo "scripts/fuzz.sh: fuzz_${name} ran no inputs" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work/log" | tr '\n' ' ' || true
    echo
  fi
done
exit "$status"
