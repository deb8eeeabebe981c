#!/usr/bin/env bash
# Runs every fuzz target given for FUZZ_SECONDS each on a working copy of its corpus, whatever an
# earlier one found, then prints one line per target and fails if any target failed.
# Usage: scripts/run-fuzz.sh BUILD_DIR SECONDS tests/AREA/fuzz/NAME_fuzz...
set -uo pipefail
build="$1"
seconds="$2"
shift 2

summary=()
failed=0
for p in "$@"; do
  t="$(basename "$p")"
  dir="$(dirname "$p")"
  corpus="${t%_fuzz}"
  work="$build/corpus/$corpus"
  findings="$build/findings/$t"
  log="$build/logs/$t.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  cp -n "$dir/corpus/$corpus/"* "$work/" 2>/dev/null || true
  echo "fuzz: $t for $seconds s (log: $log)"
  touch "$log.start"
  "$build/$p" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "$dir/corpus/$corpus" >"$log" 2>&1
  status=$?
  found="$(find "$findings" -type f -newer "$log.start" 2>/dev/null | head -n 1)"
  rm -f "$log.start"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  added="$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -n 1)"
  entries="$(find "$work" -type f | wc -l)"
  if [ "$status" -eq 0 ]; then
    summary+=("fuzz: $t: ok, ${runs:-0} runs, ${added:-0} new inputs, corpus $entries")
  else
    failed=$((failed + 1))
    summary+=("fuzz: $t: FAILED (exit $status) after ${runs:-?} runs; see $log${found:+, input $found}")
    tail -n 30 "$log" >&2
  fi
done

printf '%s\n' "${summary[@]}"
if [ "$failed" -gt 0 ]; then
  echo "fuzz: $failed of $# target(s) failed" >&2
  exit 1
fi
