#!/usr/bin/env bash
# Lists every include that runs up the framework's layers: a file of a
# VeloraCloud/ folder includes only its own folder and the folders below it,
# and nothing under Platform/ includes VeloraCloud/. Exits 1 when it lists any.
# Usage: scripts/check-layers.sh [source root]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
layers=(common models database identity records facade debug)

rank() {
  local i
  for i in "${!layers[@]}"; do
    if [[ ${layers[$i]} == "$1" ]]; then echo "$i"; return; fi
  done
  echo -1
}

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]VeloraCloud/'
status=0
for folder in "${layers[@]}"; do
  own=$(rank "$folder")
  [[ -d "$root/VeloraCloud/$folder" ]] || continue
  while IFS= read -r hit; do
    target=$(sed -E 's|^[^:]*:[0-9]+:.*["<]VeloraCloud/([A-Za-z_]+)/.*|\1|' <<<"$hit")
    target_rank=$(rank "$target")
    if (( target_rank > own )); then
      echo "${hit%%:*}:$(cut -d: -f2 <<<"$hit"): $folder/ includes VeloraCloud/$target/, a layer above it"
      status=1
    fi
  done < <(cd "$root" && grep -rnE "$include_pattern[A-Za-z_]+/" "VeloraCloud/$folder" || true)
done
if [[ -d "$root/Platform" ]]; then
  while IFS= read -r hit; do
    echo "${hit%%:*}:$(cut -d: -f2 <<<"$hit"): Platform/ includes VeloraCloud/"
    status=1
  done < <(cd "$root" && grep -rnE "$include_pattern" Platform || true)
fi
exit "$status"
