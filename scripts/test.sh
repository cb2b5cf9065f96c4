#!/usr/bin/env bash
# Builds and runs the whole suite: once plain, once under AddressSanitizer and
# UBSan, and the concurrency tests once more under ThreadSanitizer; then builds
# everything with clang 14 and runs the fuzz targets briefly (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

source scripts/jobs.sh
presets=(dev asan tsan)
if [ -n "${VC_TEST_PRESETS:-}" ]; then
  read -r -a presets <<< "$VC_TEST_PRESETS"
fi

for preset in "${presets[@]}"; do
  echo "== ${preset}: configure and build"
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" -j "$vc_build_jobs"
done

status=0
for preset in "${presets[@]}"; do
  echo "== ${preset}: test"
  # TSan needs a fixed address-space layout on kernels with high mmap entropy.
  runner=()
  if [ "$preset" = tsan ] && command -v setarch > /dev/null; then
    runner=(setarch "$(uname -m)" -R)
  fi
  # A filter that matches nothing is a failure, not a pass.
  if ! "${runner[@]}" ctest --preset "$preset" -j "$vc_cores" --timeout 300 --no-tests=error; then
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
if ! bash scripts/fuzz.sh; then
  status=1
fi

if [ "$status" -ne 0 ]; then
  echo "scripts/test.sh: some tests failed" >&2
fi
exit "$status"
