#!/usr/bin/env bash
# Writes the man page of dozscan from its own --help and --version with help2man: the top level
# from `dozscan --help`, one section per subcommand from that subcommand's --help, and the hand
# written sections of dozscan.h2m.
#   man-page.sh DOZSCAN INCLUDE OUTPUT
set -euo pipefail
dozscan="$1"
include="$2"
output="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

subcommands=(scan prescan info config "preset list" "preset save" "preset show" "preset remove" emulator ui)
{
  echo "[SUBCOMMANDS]"
  for sub in "${subcommands[@]}"; do
    # shellcheck disable=SC2086  # the subcommand is words on purpose
    help="$("$dozscan" $sub --help)"
    echo ".SS \"dozscan $sub\""
    echo ".nf"
    # roff would take a leading dot or quote as a request, and a backslash as an escape.
    printf '%s\n' "$help" | tail -n +2 | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
    echo ".fi"
  done
} > "$work/subcommands.h2m"

help2man --no-info --no-discard-stderr --name "scan with the DOZ300U driver, as a host application does" \
  --include "$include" --include "$work/subcommands.h2m" --output "$work/dozscan.1" "$dozscan"
mv "$work/dozscan.1" "$output"
