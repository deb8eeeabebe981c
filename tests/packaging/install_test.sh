#!/usr/bin/env bash
# `make install` as a packager runs it: into a staging DESTDIR under a chosen prefix. The staged
# dozscan must run from there (its module and platform library found beside it), and the man page
# and the bash completion must be where man and bash look.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /opt/dozscan-test > /dev/null
root="$stage/opt/dozscan-test"
for file in bin/dozscan bin/doz300u-emulator lib/dozscan/libDRIVER.so lib/dozscan/libwin16.so lib/dozscan/libdozscan_ui.so \
  lib/dozscan/libdozscan_pdf.so lib/dozscan/libdozscan_ocr.so share/man/man1/dozscan.1 share/man/man1/doz300u-emulator.1 \
  share/bash-completion/completions/dozscan \
  share/systemd/user/dozscan-ui.service; do
  [ -f "$root/$file" ] || { echo "not installed: $file"; exit 1; }
done
# Nothing of the build folder may be needed any more.
for library in "$root"/lib/dozscan/*.so "$root/bin/dozscan"; do
  if ldd "$library" | grep -q 'not found'; then
    echo "$library misses a library:"
    ldd "$library"
    exit 1
  fi
done
version="$(env -u DOZ_MODULE_PATH "$root/bin/dozscan" --version)"
[ "$version" = "dozscan 1.0.0" ] || { echo "--version said: $version"; exit 1; }
mkdir "$stage/work"
(cd "$stage/work" && env -u DOZ_MODULE_PATH XDG_CONFIG_HOME="$stage/config" \
  "$root/bin/dozscan" scan -x 20 -y 20 -o page.pbm)
head -c 2 "$stage/work/page.pbm" | grep -q P4 || { echo "the staged dozscan wrote no PBM"; exit 1; }
# A PDF needs the PDF library, which the staged dozscan must find in its own lib/dozscan.
(cd "$stage/work" && env -u DOZ_MODULE_PATH XDG_CONFIG_HOME="$stage/config" \
  "$root/bin/dozscan" scan -x 20 -y 20 -o page.pdf)
head -c 5 "$stage/work/page.pdf" | grep -q '%PDF-' || { echo "the staged dozscan wrote no PDF"; exit 1; }
grep -q '^\.TH DOZSCAN "1"' "$root/share/man/man1/dozscan.1" || { echo "the man page has no title"; exit 1; }
grep -q 'dozscan preset save' "$root/share/man/man1/dozscan.1" || { echo "the man page lacks the subcommands"; exit 1; }
grep -q '^\.TH DOZ300U-EMULATOR "1"' "$root/share/man/man1/doz300u-emulator.1" || { echo "the emulator's man page has no title"; exit 1; }
grep -q 'paper\\-jam\\-after' "$root/share/man/man1/doz300u-emulator.1" || { echo "the emulator's man page lacks its options"; exit 1; }
bash -c "source '$root/share/bash-completion/completions/dozscan' && complete -p dozscan" > /dev/null
# The unit starts the installed dozscan, not the staged one, with the options of the settings folder.
unit="$root/share/systemd/user/dozscan-ui.service"
# shellcheck disable=SC2016  # the unit names the variable for systemd to expand
grep -qx 'ExecStart=/opt/dozscan-test/bin/dozscan ui $DOZSCAN_UI_OPTIONS' "$unit" || { echo "the unit starts:"; grep ExecStart "$unit"; exit 1; }
grep -qx 'EnvironmentFile=-%E/dozscan/ui.env' "$unit" || { echo "the unit reads no options"; exit 1; }
grep -qx 'WantedBy=default.target' "$unit" || { echo "the unit cannot be enabled"; exit 1; }
echo "installed and ran from $root"
