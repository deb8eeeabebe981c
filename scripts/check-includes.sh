#!/usr/bin/env bash
# Fails on any include along an arrow the architecture forbids (docs/ARCHITECTURE.md): the platform
# includes nothing of the others, the scanner nothing of the others, the driver only the platform
# and itself, the host and the tools only driver/abi.h of the driver. Tests follow the folder they
# test; the driver's tests and the shared fakes may look inside everything, as may benchmarks.
# Usage: scripts/check-includes.sh [ROOT]   (ROOT defaults to the repository)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# Folder of the including file, then the include prefixes it may use ("*" for any).
rules=(
  "win16/|win16/"
  "scanner/|scanner/"
  "driver/|driver/ win16/"
  "host/|host/ win16/ driver/abi.h"
  "app/|app/ host/ scanner/ win16/ driver/abi.h"
  "tests/driver/|*"
  "tests/fakes/|*"
  "tests/win16/|tests/win16/ tests/fakes/ win16/"
  "tests/scanner/|tests/scanner/ tests/fakes/ scanner/"
  "tests/host/|tests/host/ tests/fakes/ host/ win16/ driver/abi.h"
  "tests/app/|tests/app/ tests/fakes/ app/ host/ scanner/ win16/ driver/abi.h"
  "tests/soak/|tests/soak/ tests/fakes/ app/ host/ scanner/ win16/ driver/abi.h"
  "bench/|*"
)
project='^(win16|driver|host|scanner|app|tests|bench)/'

allowed_for() {
  local file="$1" rule
  for rule in "${rules[@]}"; do
    if [[ "$file" == "${rule%%|*}"* ]]; then
      echo "${rule#*|}"
      return
    fi
  done
  echo "*"
}

if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' | grep -v '/node_modules/')
else
  mapfile -t files < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | grep -v '/node_modules/')
fi

failures=0
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  allowed="$(allowed_for "$file")"
  [ "$allowed" = "*" ] && continue
  while IFS=: read -r line target; do
    [[ "$target" =~ $project ]] || continue
    ok=0
    for prefix in $allowed; do
      if [[ "$prefix" == */ ]]; then
        [[ "$target" == "$prefix"* ]] && ok=1
      else
        [[ "$target" == "$prefix" ]] && ok=1
      fi
    done
    if [ $ok -eq 0 ]; then
      echo "$file:$line: includes $target, which ${file%%/*}/ may not (allowed: $allowed)" >&2
      failures=$((failures + 1))
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" |
           sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1:\2/')
done

if [ $failures -gt 0 ]; then
  echo "check-includes: $failures include(s) along a forbidden arrow" >&2
  exit 1
fi
echo "check-includes: every include follows the allowed arrows"
