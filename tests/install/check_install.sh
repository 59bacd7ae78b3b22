#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and checks that every file lands and validates,
# then builds the Debian package and checks its dependencies and that lintian finds nothing
# to complain of:
#   check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/usr" > /dev/null
expected=(
  bin/NOKU
  bin/s98tag
  share/noku/README.TXT
  share/noku/HISTORY.TXT
  share/noku/README.en.TXT
  share/noku/HISTORY.en.TXT
  share/applications/noku.desktop
  share/icons/hicolor/48x48/apps/noku.png
  share/icons/hicolor/64x64/apps/noku.png
  share/icons/hicolor/256x256/apps/noku.png
  share/mime/packages/noku.xml
  share/man/man1/NOKU.1.gz
  share/man/man1/s98tag.1.gz
  share/doc/noku/copyright
  share/doc/noku/changelog.gz
  share/bash-completion/completions/s98tag
  share/zsh/vendor-completions/_s98tag
)
missing=0
for file in "${expected[@]}"; do
  if [ ! -s "$scratch/usr/$file" ]; then
    echo "not installed: $file" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ]
[ -x "$scratch/usr/bin/NOKU" ] && [ -x "$scratch/usr/bin/s98tag" ]
# The installed programs answer without a display, with one version.
noku_version=$("$scratch/usr/bin/NOKU" --version)
s98tag_version=$("$scratch/usr/bin/s98tag" --version)
[[ $noku_version =~ ^NOKU\ [0-9]+(\.[0-9]+)*$ ]] &&
  [ "${noku_version#NOKU }" = "${s98tag_version#s98tag }" ] ||
  { echo "two versions: '$noku_version' and '$s98tag_version'" >&2; exit 1; }
for size in 48 256; do
  file "$scratch/usr/share/icons/hicolor/${size}x${size}/apps/noku.png" |
    grep -q "PNG image data, $size x $size" || { echo "icon $size is not $size x $size" >&2; exit 1; }
done
for page in NOKU s98tag; do
  LC_ALL=C.UTF-8 man --warnings -l "$scratch/usr/share/man/man1/$page.1.gz" 2>&1 > /dev/null |
    { ! grep .; } || { echo "man page $page has warnings" >&2; exit 1; }
done

# The AppStream metainfo, one file named after its id.
metainfo=("$scratch"/usr/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] && [ -s "${metainfo[0]}" ] || { echo "no metainfo installed" >&2; exit 1; }
appstreamcli validate --pedantic --no-net "${metainfo[0]}" > "$scratch/appstream.log" 2>&1 ||
  { cat "$scratch/appstream.log" >&2; exit 1; }
id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "${metainfo[0]}")
[ "$(basename "${metainfo[0]}")" = "$id.metainfo.xml" ] ||
  { echo "the metainfo file is not named after its id $id" >&2; exit 1; }

# The copyright file is in the machine-readable format and holds the licence of LICENSE.
copyright="$scratch/usr/share/doc/noku/copyright"
head -n 1 "$copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  { echo "the copyright file is not machine-readable" >&2; exit 1; }
sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" > "$scratch/licence"
sed -n '/^ Permission is hereby granted/,$p' "$copyright" | sed 's/^ //; s/^\.$//' |
  cmp -s - "$scratch/licence" || { echo "the copyright file's licence is not LICENSE's" >&2; exit 1; }
grep -q '^Copyright (c) 2026 the NOKU authors$' "$source/LICENSE" ||
  { echo "LICENSE names no copyright holder" >&2; exit 1; }

# The Debian package: the same files under /usr, with the libraries it links against and the
# Qt platform plugins (loaded at run time, so no library dependency names them) as Depends.
(cd "$build" && cpack -G DEB -B "$scratch/package" > "$scratch/cpack.log") ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
deb=$(ls "$scratch"/package/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libc6 qt6-qpa-plugins; do
  grep -q "$needed" <<< "$depends" || { echo "the package does not depend on $needed: $depends" >&2; exit 1; }
done
contents=$(dpkg-deb -c "$deb")
for file in "${expected[@]}"; do
  grep -q "\./usr/$file\$" <<< "$contents" || { echo "not in the package: /usr/$file" >&2; exit 1; }
done

# lintian: no error and no warning, but for the maintainer's missing address while none is
# configured (NOKU_MAINTAINER).
command -v lintian > /dev/null ||
  { echo "lintian is missing; scripts/install-deps.sh installs it" >&2; exit 1; }
lintian --pedantic --tag-display-limit 0 "$deb" > "$scratch/lintian.log" 2>&1 || true
if grep -q '^[EW]: ' "$scratch/lintian.log"; then
  if [[ $(dpkg-deb -f "$deb" Maintainer) == *@* ]]; then
    allowed='^$'
  else
    allowed='^[EW]: noku: malformed-contact '
  fi
  if grep '^[EW]: ' "$scratch/lintian.log" | grep -v "$allowed" | grep -q .; then
    cat "$scratch/lintian.log" >&2
    exit 1
  fi
fi

# The programs as packaged: stripped, and built with the hardening flags (position-independent,
# relocations read-only and bound at start, stack protector, fortified functions).
dpkg-deb -x "$deb" "$scratch/extracted"
for program in NOKU s98tag; do
  binary="$scratch/extracted/usr/bin/$program"
  file -L "$binary" | grep -q ', stripped' || { echo "$program is not stripped" >&2; exit 1; }
  readelf -hW "$binary" | grep -q 'Type: *DYN' || { echo "$program is not PIE" >&2; exit 1; }
  readelf -lW "$binary" | grep -q GNU_RELRO || { echo "$program has no RELRO" >&2; exit 1; }
  readelf -dW "$binary" | grep -q 'BIND_NOW\|FLAGS.*\bNOW\b' ||
    { echo "$program is not bound at start (-z now)" >&2; exit 1; }
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q __stack_chk_fail <<< "$symbols" || { echo "$program has no stack protector" >&2; exit 1; }
  grep -q '__[a-z_]*_chk' <<< "$(grep -v __stack_chk_fail <<< "$symbols")" ||
    { echo "$program has no fortified functions" >&2; exit 1; }
done
echo "install and package hold every file, and validate"
