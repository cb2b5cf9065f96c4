#!/usr/bin/env bash
# Runs the demo host against the bundled local backend: installs what is
# missing, builds both, starts the backend on a free loopback port, runs the
# demo, and stops the backend again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

build=build/demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVC_BUILD_TESTS=OFF -DVC_BUILD_BENCH=OFF > /dev/null
source scripts/jobs.sh
cmake --build "$build" -j "$vc_build_jobs" --target velora-devbackend velora-demo

work=$(mktemp -d "${TMPDIR:-/tmp}/velora-demo-XXXXXX")
source scripts/devbackend.sh
cleanup() {
  stop_devbackend
  rm -rf "$work"
}
trap cleanup EXIT

# The backend's keys are random for this run; they reach the demo through a
# private file and the environment, never the command line. Only the public
# key: the demo is a host like any other and has no business with the
# backend's admin key.
start_devbackend "$build/tools/devbackend/velora-devbackend" "$work"
echo "demo: local backend at $devbackend_url"

VELORA_SUPABASE_KEY=$(devbackend_anon_key "$work")
export VELORA_SUPABASE_KEY
export VELORA_DATA_DIR="$work/data"

"$build/examples/demo/velora-demo" "$devbackend_url"
