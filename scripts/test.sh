#!/usr/bin/env bash
# Builds and runs the whole suite: once plain, once under AddressSanitizer and
# UBSan, and the concurrency tests once more under ThreadSanitizer; then builds
# everything with clang 14 and runs the fuzz targets briefly (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

# One compiler of the record templates takes up to ~2 GB: build with no more
# at once than the memory holds.
jobs=$(nproc)
build_jobs=$jobs
mem_kb=$(sed -n 's/^MemAvailable: *\([0-9]*\) kB$/\1/p' /proc/meminfo)
if [ -n "$mem_kb" ]; then
  mem_jobs=$((mem_kb / (2 * 1024 * 1024)))
  [ "$mem_jobs" -lt 1 ] && mem_jobs=1
  [ "$mem_jobs" -lt "$build_jobs" ] && build_jobs=$mem_jobs
fi
presets=(dev asan tsan)
if [ -n "${VC_TEST_PRESETS:-}" ]; then
  read -r -a presets <<< "$VC_TEST_PRESETS"
fi

for preset in "${presets[@]}"; do
  echo "== ${preset}: configure and build"
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" -j "$build_jobs"
done

status=0
for preset in "${presets[@]}"; do
  echo "== ${preset}: test"
  # TSan needs a fixed address-space layout on kernels with high mmap entropy.
  runner=()
  if [ "$preset" = tsan ] && command -v setarch > /dev/null; then
    runner=(setarch "$(uname -m)" -R)
  fi
  if ! "${runner[@]}" ctest --preset "$preset" -j "$jobs" --timeout 300; then
    status=1
  fi
done

# A host builds against the installed package, through CMake and pkg-config.
for preset in "${presets[@]}"; do
  if [ "$preset" = dev ]; then
    echo "== consumer: install, build against the package, run"
    bash scripts/consumer-test.sh build/dev || status=1
  fi
done

# The clang 14 build of everything, and each fuzz target for a short run.
if ! VC_FUZZ_BUILD_JOBS="$build_jobs" bash scripts/fuzz.sh; then
  status=1
fi

if [ "$status" -ne 0 ]; then
  echo "scripts/test.sh: some tests failed" >&2
fi
exit "$status"
