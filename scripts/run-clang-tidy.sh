#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the project's own .cpp files that the build
# compiles, in parallel, with the build's compile commands; fails on any finding.
# Usage: scripts/run-clang-tidy.sh BUILD_DIR [JOBS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
jobs="${2:-$(nproc)}"
[ -f "$build/compile_commands.json" ] || { echo "run-clang-tidy: no $build/compile_commands.json" >&2; exit 1; }
runner="$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)"
[ -n "$runner" ] || { echo "run-clang-tidy: run-clang-tidy is missing (make deps installs clang-tidy)" >&2; exit 1; }
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# Sources under the project's folders only: nothing generated into the build, nothing of node_modules.
if "$runner" -quiet -j "$jobs" -p "$build" "^$root/(win16|driver|host|scanner|app|tests|bench)/.*\.cpp$" >"$log" 2>&1; then
  echo "clang-tidy: no findings"
  exit 0
fi
# Only the findings and what clang-tidy could not do; the counts of suppressed warnings are noise.
grep -E "(error|warning): |Error while processing" "$log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2 || true
echo "clang-tidy: findings above (checks in .clang-tidy)" >&2
exit 1
