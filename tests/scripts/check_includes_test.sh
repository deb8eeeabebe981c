#!/usr/bin/env bash
# The include check passes a tree that keeps the arrows and fails, naming the file, on each kind of
# forbidden include.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-includes.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

write() { mkdir -p "$tree/$(dirname "$1")"; printf '%s\n' "$2" > "$tree/$1"; }

write win16/types.h '#pragma once'
write driver/abi.h '#include "win16/types.h"'
write driver/link/channel.cpp '#include "driver/abi.h"'
write host/scan.cpp '#include "driver/abi.h"'
write app/cli/main.cpp '#include "host/scan.h"'
write tests/driver/inside_test.cpp '#include "driver/link/channel.h"'
"$check" "$tree" > /dev/null || { echo "FAIL: a tree that keeps the arrows was refused"; exit 1; }

failures=0
for bad in "win16/kernel.cpp|driver/abi.h" "scanner/emulator.cpp|win16/types.h" "driver/ui/dialog.cpp|host/scan.h" \
           "host/loop.cpp|driver/link/channel.h" "app/cli/cli.cpp|driver/settings/codec.h" \
           "tests/host/loop_test.cpp|driver/link/channel.h"; do
  file="${bad%%|*}"
  target="${bad#*|}"
  write "$file" "#include \"$target\""
  if output="$("$check" "$tree" 2>&1)"; then
    echo "FAIL: $file including $target passed the check"
    failures=$((failures + 1))
  elif [[ "$output" != *"$file:1: includes $target"* ]]; then
    echo "FAIL: the message does not name $file: $output"
    failures=$((failures + 1))
  fi
  rm "$tree/$file"
done
[ $failures -eq 0 ] && echo "check_includes_test: passed"
exit $failures
