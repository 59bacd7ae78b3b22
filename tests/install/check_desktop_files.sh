#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Validates the desktop entry and the shared-mime-info package that NOKU installs:
#   check_desktop_files.sh DESKTOP_ENTRY MIME_PACKAGE
# The desktop entry goes through desktop-file-validate. The MIME package is validated with
# xmllint against the rules of the shared-mime-info that Debian ships: its document type is
# declared inside the installed freedesktop.org.xml, and is taken from there. Then the
# package is compiled with update-mime-database into a scratch database, which must map
# "*.s98" to audio/x-s98, and files without that extension by their content: "S981" and "S983"
# at the start are S98 files, a text that begins with "S98" is not.
set -euo pipefail
desktop=$1
mime=$2

desktop-file-validate "$desktop"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
system=/usr/share/mime/packages/freedesktop.org.xml
sed -n '/<!DOCTYPE mime-info \[/,/^\]>/p' "$system" | sed '1d;$d' > "$scratch/mime-info.dtd"
grep -q '<!ELEMENT mime-type' "$scratch/mime-info.dtd" ||
  { echo "no document type found in $system" >&2; exit 1; }
xmllint --noout --dtdvalid "$scratch/mime-info.dtd" "$mime"

mkdir -p "$scratch/mime/packages"
cp "$mime" "$scratch/mime/packages/"
XDG_DATA_HOME="$scratch" XDG_DATA_DIRS="$scratch" update-mime-database "$scratch/mime" 2>&1 | { grep -v '^$' || true; } > "$scratch/log"
if [ -s "$scratch/log" ]; then cat "$scratch/log" >&2; exit 1; fi
grep -qx '50:audio/x-s98:\*.s98' "$scratch/mime/globs2" ||
  { echo "*.s98 is not mapped to audio/x-s98" >&2; exit 1; }
command -v gio > /dev/null ||
  { echo "gio is missing; scripts/install-deps.sh installs it" >&2; exit 1; }
mkdir "$scratch/files"
printf 'S98 notes\nfor the next release\n' > "$scratch/files/notes"
printf 'S981\0\0\0\0\0\0\0\0' > "$scratch/files/old"
printf 'S983\0\0\0\0\0\0\0\0' > "$scratch/files/tune"
printf 'S982\0\0\0\0\0\0\0\0' > "$scratch/files/unsupported"
type_of() {
  XDG_DATA_HOME="$scratch" XDG_DATA_DIRS="$scratch:/usr/share" \
    gio info -a standard::content-type "$scratch/files/$1" | sed -n 's/^ *standard::content-type: //p'
}
for file in old tune; do
  [ "$(type_of $file)" = audio/x-s98 ] || { echo "$file is not taken for audio/x-s98" >&2; exit 1; }
done
for file in notes unsupported; do
  [ "$(type_of $file)" != audio/x-s98 ] || { echo "$file is taken for audio/x-s98" >&2; exit 1; }
done
echo "desktop entry and MIME package are valid"
