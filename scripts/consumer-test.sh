#!/usr/bin/env bash
# Installs a build into a temporary prefix and builds the small host in
# tests/consumer against it twice, through the CMake package and through
# pkg-config, then runs both against the bundled local backend.
#   scripts/consumer-test.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/dev}
work=$(mktemp -d "${TMPDIR:-/tmp}/velora-consumer-XXXXXX")
source scripts/devbackend.sh
source scripts/jobs.sh
cleanup() {
  stop_devbackend
  rm -rf "$work"
}
trap cleanup EXIT

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.log"

# Only the library's own files: nothing of the tests or the benchmarks.
if find "$prefix" \( -iname '*test*' -o -iname '*bench*' -o -iname '*gtest*' -o -iname '*gmock*' \) | grep -q .; then
  echo "consumer-test: the install holds test or benchmark files:" >&2
  find "$prefix" \( -iname '*test*' -o -iname '*bench*' -o -iname '*gtest*' -o -iname '*gmock*' \) >&2
  exit 1
fi

echo "== consumer: build with find_package"
cmake -S tests/consumer -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > "$work/configure.log"
cmake --build "$work/cmake-build" -j "$vc_build_jobs" > "$work/build.log" || { cat "$work/build.log" >&2; exit 1; }

echo "== consumer: build with pkg-config"
pc_dir=$(dirname "$(find "$prefix" -name velora-cloud.pc | head -n 1)")
# shellcheck disable=SC2046
${CXX:-c++} -std=c++20 -Wall -Wextra -Werror tests/consumer/main.cpp -o "$work/consumer-pkgconfig" \
  $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs velora-cloud)

start_devbackend "$prefix/bin/velora-devbackend" "$work"
VELORA_SUPABASE_KEY=$(devbackend_anon_key "$work")
export VELORA_SUPABASE_KEY

for host in "$work/cmake-build/velora-consumer" "$work/consumer-pkgconfig"; do
  echo "== consumer: run $(basename "$host")"
  VELORA_DATA_DIR="$work/data-$(basename "$host")" "$host" "$devbackend_url"
done
