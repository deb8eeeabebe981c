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
write host/documents/pdf.cpp '#include "host/images/png.h"'
write app/session/loop.cpp '#include "app/options/settings.h"'
write app/request/request.cpp '#include "app/options/settings.h"'
write app/options/settings.cpp '#include "app/record/record.h"'
write tests/driver/inside_test.cpp '#include "driver/link/channel.h"'
write app/ui/sign_in/seat.cpp '#include "app/ui/reach/address_range.h"'
write app/ui/sign_in/seat.h '#include "app/ui/server/refusal_code.h"'
write app/ui/server/ui_server.cpp '#include "app/ui/sign_in/seat.h"'
"$check" "$tree" > /dev/null || { echo "FAIL: a tree that keeps the arrows was refused"; exit 1; }

failures=0
# Writes FILE including TARGET into the tree and expects the check to refuse it, naming FILE with
# the message that begins "FILE:1: includes TARGET" followed by SAID.
expect_refused() {
  local file="$1" target="$2" said="$3" output
  write "$file" "#include \"$target\""
  if output="$("$check" "$tree" 2>&1)"; then
    echo "FAIL: $file including $target passed the check"
    failures=$((failures + 1))
  elif [[ "$output" != *"$file:1: includes $target$said"* ]]; then
    echo "FAIL: the message does not name $file: $output"
    failures=$((failures + 1))
  fi
  rm "$tree/$file"
}
for bad in "win16/kernel.cpp|driver/abi.h" "scanner/emulator.cpp|win16/types.h" "driver/ui/dialog.cpp|host/scan.h" \
           "host/loop.cpp|driver/link/channel.h" "app/cli/cli.cpp|driver/settings/codec.h" \
           "tests/host/loop_test.cpp|driver/link/channel.h" "host/images/png.cpp|host/documents/document.h" \
           "host/files/store.cpp|host/session/scan_loop.h" "app/options/record.cpp|app/cli/commands.h" \
           "app/devices/device.cpp|app/ui/ui_run.h" "app/ui/reach/names.cpp|app/ui/sign_in/seat.h" \
           "app/ui/sign_in/cookie.cpp|app/ui/server/ui_server.h" "app/ui/connections/guard.cpp|app/ui/sign_in/seat.h" \
           "app/ui/reach/tls.cpp|app/ui/connections/socket_wait.h" \
           "app/options/group.cpp|app/request/scan_request.h" "app/record/record.cpp|app/options/settings.h"; do
  expect_refused "${bad%%|*}" "${bad#*|}" ""
done
# An include that climbs out of its folder is refused wherever it stands, even where any include is.
for bad in "host/files/store.cpp|../../driver/link/channel.h" "tests/driver/x_test.cpp|../fakes/fake_host.h" \
           "app/cli/cli.cpp|host/../driver/link/channel.h"; do
  expect_refused "${bad%%|*}" "${bad#*|}" ", a path that leaves its folder"
done

# Links between the project's targets follow the same arrows, by the folder each target is made in.
edges="$tree/link-edges.txt"
good=("host/ doz_host win16/ win16" "app/ doz_app host/ doz_host" "tests/fakes/ host_fakes driver/ driver_module"
      "tests/host/ host_tests tests/fakes/ host_fakes" "tests/app/ui/ web_tests app/ui/ dozscan_ui")
printf '%s\n' "${good[@]}" > "$edges"
"$check" "$tree" "$edges" > /dev/null || { echo "FAIL: links that keep the arrows were refused"; failures=$((failures + 1)); }
for bad in "tests/host/ host_tests driver/ driver_module" "host/ doz_host driver/ DRIVER" \
           "scanner/ doz_scanner win16/ win16" "tests/win16/ win16_tests app/ doz_app"; do
  printf '%s\n' "${good[@]}" "$bad" > "$edges"
  read -r from_dir from_target to_dir to_target <<< "$bad"
  if output="$("$check" "$tree" "$edges" 2>&1)"; then
    echo "FAIL: the link $bad passed the check"
    failures=$((failures + 1))
  elif [[ "$output" != *"$from_dir: $from_target links $to_target of $to_dir"* ]]; then
    echo "FAIL: the message does not name the link $bad: $output"
    failures=$((failures + 1))
  fi
done
if "$check" "$tree" "$tree/missing-edges.txt" > /dev/null 2>&1; then
  echo "FAIL: a missing link-edges file passed the check"
  failures=$((failures + 1))
fi

[ $failures -eq 0 ] && echo "check_includes_test: passed"
exit $failures
