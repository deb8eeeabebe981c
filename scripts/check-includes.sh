#!/usr/bin/env bash
# Fails on any include along an arrow the architecture forbids (docs/ARCHITECTURE.md): the platform
# includes nothing of the others, the scanner nothing of the others, the driver only the platform
# and itself, the host and the tools only driver/abi.h of the driver. Tests follow the folder they
# test; the driver's tests and the shared fakes may look inside everything, as may benchmarks.
# An include that climbs out of its folder ("../driver/link/channel.h") is refused everywhere: it
# would pass by every arrow unseen. With a link-edges file (written by the CMake configuration into
# the build folder), every link of one of the project's targets to another is held to the same
# arrows, by folder: a library may not link what its folder may not include (driver/abi.h alone
# allows no driver library).
# Usage: scripts/check-includes.sh [ROOT [LINK_EDGES]]   (ROOT defaults to the repository)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
edges="${2:-}"
[ -z "$edges" ] || edges="$(cd "$(dirname "$edges")" && pwd)/$(basename "$edges")"
cd "$root"

# Folder of the including file, then the include prefixes it may use ("*" for any).
rules=(
  "win16/|win16/"
  "scanner/|scanner/"
  "driver/|driver/ win16/"
  # The rooms of host/ and app/, each above the ones it may use (docs/ARCHITECTURE.md): no room
  # includes one above it, so none of them goes round in a circle.
  "host/modules/|host/ win16/ driver/abi.h"
  "host/processing/|host/processing/ host/session/ host/documents/ host/ocr/ host/images/ host/files/ win16/ driver/abi.h"
  "host/session/|host/session/ host/documents/ host/ocr/ host/images/ host/files/ win16/ driver/abi.h"
  "host/documents/|host/documents/ host/ocr/ host/images/ host/files/ win16/ driver/abi.h"
  "host/ocr/|host/ocr/ host/images/ host/files/ win16/ driver/abi.h"
  "host/images/|host/images/ host/files/ win16/ driver/abi.h"
  "host/files/|host/files/ win16/ driver/abi.h"
  "host/|host/ win16/ driver/abi.h"
  "app/cli/|app/ host/ scanner/ win16/ driver/abi.h"
  # The page server's rooms at the bottom: what --listen adds (reach/), the sign-in and the seat at
  # the controls (sign_in/), and the connections under their deadlines know nothing of the routes,
  # the session or the windows, so the network's code can be read and tested without them.
  "app/ui/reach/|app/ui/reach/ host/ win16/ driver/abi.h"
  "app/ui/sign_in/|app/ui/sign_in/ app/ui/reach/ app/ui/server/refusal_code.h host/ win16/ driver/abi.h"
  "app/ui/connections/|app/ui/connections/ app/ui/reach/ host/ win16/ driver/abi.h"
  "app/ui/|app/ui/ app/session/ app/devices/ app/request/ app/options/ app/record/ host/ scanner/ win16/ driver/abi.h"
  "app/session/|app/session/ app/devices/ app/request/ app/options/ app/record/ host/ scanner/ win16/ driver/abi.h"
  "app/devices/|app/devices/ app/request/ app/options/ app/record/ host/ scanner/ win16/ driver/abi.h"
  "app/request/|app/request/ app/options/ app/record/ host/ scanner/ win16/ driver/abi.h"
  "app/options/|app/options/ app/record/ host/ scanner/ win16/ driver/abi.h"
  "app/record/|app/record/ host/ scanner/ win16/ driver/abi.h"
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
  while IFS=: read -r line target; do
    if [[ "/$target" == */../* ]]; then
      echo "$file:$line: includes $target, a path that leaves its folder; name it from the top of the tree" >&2
      failures=$((failures + 1))
      continue
    fi
    [ "$allowed" = "*" ] && continue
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

links=0
if [ -n "$edges" ]; then
  if [ ! -f "$edges" ]; then
    echo "check-includes: no link edges at $edges (configure the build first)" >&2
    exit 1
  fi
  while read -r from_dir from_target to_dir to_target; do
    [ -n "$from_dir" ] || continue
    links=$((links + 1))
    # A library of host/ or app/ holds their rooms together, so its links follow the folder's arrows.
    case "$from_dir" in
      host/* | app/*) allowed="$(allowed_for "${from_dir%%/*}/")" ;;
      *) allowed="$(allowed_for "$from_dir")" ;;
    esac
    [ "$allowed" = "*" ] && continue
    [[ "$to_dir" =~ $project ]] || continue
    ok=0
    for prefix in $allowed; do
      [[ "$prefix" == */ && "$to_dir" == "$prefix"* ]] && ok=1
    done
    if [ $ok -eq 0 ]; then
      echo "$from_dir: $from_target links $to_target of $to_dir, which ${from_dir%%/*}/ may not (allowed: $allowed)" >&2
      failures=$((failures + 1))
    fi
  done < "$edges"
fi

if [ $failures -gt 0 ]; then
  echo "check-includes: $failures include(s) or link(s) along a forbidden arrow" >&2
  exit 1
fi
if [ -n "$edges" ]; then
  echo "check-includes: every include and every one of $links links follows the allowed arrows"
else
  echo "check-includes: every include follows the allowed arrows"
fi
