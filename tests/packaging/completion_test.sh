#!/usr/bin/env bash
# The bash completion against the dozscan of the build: subcommands, options and their values
# come from the program's help, stored parameter sets from `dozscan preset list`.
#   completion_test.sh COMPLETION_FILE DOZSCAN
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
dozscan="$(realpath "$2")"
XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
"$dozscan" preset save "gray A4" --mode gray > /dev/null
"$dozscan" preset save letter > /dev/null

failures=0
expect() {
  local wanted="$1"
  shift
  COMP_WORDS=("$dozscan" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _dozscan
  local IFS='|'
  local got="${COMPREPLY[*]}"
  if [ "$got" != "$wanted" ]; then
    echo "dozscan $* <TAB>: wanted [$wanted], got [$got]"
    failures=$((failures + 1))
  fi
}

expect "scan|prescan|info|config|preset|emulator|ui" ""
expect "scan" sc
expect "--model|--mode" scan --mo
expect "lineart|halftone-8x8-fatting|halftone-4x4-fatting|halftone-4x4-bayer|halftone-4x4-vertical|gray" scan --mode ""
expect "png|tiff|tif|pnm|pbm|pgm|jpeg|jpg|pdf|txt" prescan --format ""
expect "--resolution" scan -o page.png --res
expect "list|save|show|remove" preset ""
expect "--replace" preset save name --rep
expect "gray A4|letter" preset show ""
expect "letter" preset remove l
expect "gray A4|letter" scan --preset ""
expect "info" -d /dev/ttyS0 in
expect "--list-devices" --list

# Names are data: completing them runs nothing, expands nothing and keeps every character.
marker="$XDG_CONFIG_HOME/ran"
hostile=(
  "a\`touch $marker\`"
  "b\$(touch $marker)"
  "c*"
  "d 'single' \"double\""
  "e \$HOME x"
)
for name in "${hostile[@]}"; do
  "$dozscan" preset save "$name" > /dev/null
done
cd "$XDG_CONFIG_HOME"
touch c1 c2  # what a glob of c* would find
expect "${hostile[0]}" scan --preset a
expect "${hostile[1]}" scan --preset b
expect "${hostile[2]}" scan --preset c
expect "${hostile[3]}" preset show d
expect "${hostile[4]}" preset remove e
expect "${hostile[3]}" scan --preset "'d 's"
expect "${hostile[4]}" scan --preset 'e\ $'
# The word typed is $HOME itself, unexpanded: completion must not expand it either.
# shellcheck disable=SC2016
expect "" scan --preset '$HOME'
if [ -e "$marker" ]; then
  echo "completing a preset name ran what it holds"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
