#!/usr/bin/env bash
# Runs a built preset's tests again and again on a loaded machine, to find the
# tests that fail only now and then:
#   scripts/flake-hunt.sh PRESET [ROUNDS]     (default 10 rounds)
# Each round runs the preset's ctest suite (the tsan preset: its concurrency
# tests, under a fixed address-space layout as scripts/test.sh runs them) at
# twice the machine's cores, while a few busy processes take CPU beside it.
# Prints each test that failed at least once with its count and the output of
# its first failure, and exits non-zero when any test failed. Each round's
# full output stays in build/PRESET/flake-hunt/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: scripts/flake-hunt.sh PRESET [ROUNDS]" >&2
  exit 2
fi
preset=$1
rounds=${2:-10}
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
  echo "flake-hunt: ROUNDS must be a positive number, not \"$rounds\"" >&2
  exit 2
fi
build=build/$preset
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "flake-hunt: $build holds no built tests; build the preset first (cmake --build --preset $preset)" >&2
  exit 2
fi

source scripts/jobs.sh
test_jobs=$((2 * vc_cores))
hog_count=$(((vc_cores + 3) / 4))
runner=()
if [ "$preset" = tsan ] && command -v setarch > /dev/null; then
  runner=(setarch "$(uname -m)" -R)
fi

out="$build/flake-hunt"
rm -rf "$out"
mkdir -p "$out"

hogs=()
suite=""
stop_hogs() {
  local pid
  for pid in "${hogs[@]}"; do
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
  hogs=()
}
# A round's ctest runs in a process group of its own, so that an interrupt
# ends it with every test it started, not only the script.
stop_all() {
  if [ -n "$suite" ]; then
    kill -TERM -- "-$suite" 2> /dev/null || true
    wait "$suite" 2> /dev/null || true
    suite=""
  fi
  stop_hogs
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for ((i = 0; i < hog_count; i++)); do
  (while :; do :; done) &
  hogs+=("$!")
done
echo "== flake-hunt: $preset, $rounds rounds at -j $test_jobs beside $hog_count busy processes (${hogs[*]})"

declare -A failures=()
declare -A first_round=()
broken=0
for ((round = 1; round <= rounds; round++)); do
  log="$out/round-$round.log"
  started=$SECONDS
  status=0
  failed_list="$build/Testing/Temporary/LastTestsFailed.log"
  rm -f "$failed_list"
  # Waited for with `wait`, which a signal interrupts at once (a foreground
  # command would delay the traps until it ended).
  setsid "${runner[@]}" ctest --preset "$preset" -j "$test_jobs" --timeout 300 --no-tests=error > "$log" 2>&1 &
  suite=$!
  wait "$suite" || status=$?
  suite=""
  names=()
  if [ "$status" -ne 0 ] && [ -f "$failed_list" ]; then
    cp "$failed_list" "$out/round-$round.failed"
    while IFS= read -r line; do
      names+=("${line#*:}")
    done < "$failed_list"
  fi
  if [ "$status" -ne 0 ] && [ ${#names[@]} -eq 0 ]; then
    # ctest failed without a failing test: no tests, a build tree it could
    # not read. That is a failure of the hunt itself.
    echo "round $round: ctest failed with no failing test (exit $status); see $log"
    broken=1
    continue
  fi
  for name in "${names[@]}"; do
    failures[$name]=$((${failures[$name]:-0} + 1))
    [ -n "${first_round[$name]:-}" ] || first_round[$name]=$round
  done
  echo "round $round: ${#names[@]} failed ($((SECONDS - started)) s)${names[*]:+: ${names[*]}}"
done

stop_hogs

if [ ${#failures[@]} -eq 0 ] && [ "$broken" -eq 0 ]; then
  echo "== flake-hunt: $preset, $rounds rounds: no test failed"
  exit 0
fi

echo "== flake-hunt: $preset, $rounds rounds: ${#failures[@]} tests failed at least once"
# Names of parameterised tests hold blanks ("Case/Test/0  # GetParam() = 1").
while IFS= read -r name; do
  round=${first_round[$name]}
  echo
  echo "-- $name: failed in ${failures[$name]} of $rounds rounds; first in round $round ($out/round-$round.log):"
  # The test's block in that round's output: from its result line to the next
  # test's result line (ctest prints a failing test's output under its line).
  awk -v name="$name" '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      if (inside) exit
      line = $0
      sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", line)
      if (index(line, name " ") == 1) inside = 1
    }
    /^[0-9]+% tests passed/ { if (inside) exit }
    inside && !/^ *Start +[0-9]+: / { print }
  ' "$out/round-$round.log" | tail -n 80
done < <(printf '%s\n' "${!failures[@]}" | sort)
exit 1
