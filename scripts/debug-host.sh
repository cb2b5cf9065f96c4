#!/usr/bin/env bash
# Runs the desktop debug host against the bundled local backend: installs what
# is missing, builds both, starts the backend on a free loopback port, and
# shows the host's window with the debug dot until it is closed.
#   scripts/debug-host.sh                    on the desktop ($DISPLAY)
#   scripts/debug-host.sh --screenshots DIR  walks through every debug screen
#                                            off-screen and writes a PNG of
#                                            each into DIR (under Xvfb when
#                                            there is no display)
set -euo pipefail
cd "$(dirname "$0")/.."

screenshots=""
if [ "${1:-}" = "--screenshots" ] && [ -n "${2:-}" ]; then
  screenshots=$(realpath -m "$2")
elif [ $# -ne 0 ]; then
  echo "usage: scripts/debug-host.sh [--screenshots DIR]" >&2
  exit 2
fi
if [ -z "$screenshots" ] && [ -z "${DISPLAY:-}" ]; then
  echo "debug-host: no display; run with --screenshots DIR to see the screens as PNGs" >&2
  exit 2
fi

bash scripts/bootstrap.sh

build=build/debug-host
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVC_BUILD_TESTS=OFF -DVC_BUILD_BENCH=OFF > /dev/null
source scripts/jobs.sh
cmake --build "$build" -j "$vc_build_jobs" --target velora-devbackend velora-debug-host

work=$(mktemp -d "${TMPDIR:-/tmp}/velora-debug-host-XXXXXX")
source scripts/devbackend.sh
cleanup() {
  stop_devbackend
  rm -rf "$work"
}
trap cleanup EXIT

start_devbackend "$build/tools/devbackend/velora-devbackend" "$work"
echo "debug-host: local backend at $devbackend_url"
VELORA_SUPABASE_KEY=$(devbackend_anon_key "$work")
export VELORA_SUPABASE_KEY
export VELORA_DATA_DIR="$work/data"

host="$build/examples/debug-host/velora-debug-host"
if [ -z "$screenshots" ]; then
  "$host" "$devbackend_url"
elif [ -n "${DISPLAY:-}" ]; then
  "$host" "$devbackend_url" --screenshots "$screenshots"
else
  xvfb-run -a "$host" "$devbackend_url" --screenshots "$screenshots"
fi
