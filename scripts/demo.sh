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
cmake --build "$build" -j "$(nproc)" --target velora-devbackend velora-demo

work=$(mktemp -d "${TMPDIR:-/tmp}/velora-demo-XXXXXX")
backend_pid=""
cleanup() {
  if [ -n "$backend_pid" ]; then
    kill -TERM "$backend_pid" 2> /dev/null || true
    wait "$backend_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The backend's keys are random for this run; they reach the demo through a
# private file and the environment, never the command line.
"$build/tools/devbackend/velora-devbackend" --port 0 --keys-file "$work/keys" > "$work/backend.out" 2> "$work/backend.err" &
backend_pid=$!

url=""
for _ in $(seq 1 100); do
  url=$(sed -n 's/^listening on \(http:\/\/[^ ]*\)$/\1/p' "$work/backend.out")
  [ -n "$url" ] && break
  if ! kill -0 "$backend_pid" 2> /dev/null; then
    cat "$work/backend.err" >&2
    echo "demo: the local backend did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "demo: the local backend did not start listening" >&2
  exit 1
fi
echo "demo: local backend at $url"

# Only the public key: the demo is a host like any other and has no business
# with the backend's admin key.
VELORA_SUPABASE_KEY=$(sed -n 's/^anon_key=//p' "$work/keys")
export VELORA_SUPABASE_KEY
export VELORA_DATA_DIR="$work/data"

"$build/examples/demo/velora-demo" "$url"
