#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that every file lands, then builds the
# Debian package and checks its dependencies:
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/usr" > /dev/null
expected=(
  bin/NOKU
  bin/s98tag
  share/noku/README.TXT
  share/noku/HISTORY.TXT
  share/applications/noku.desktop
  share/icons/hicolor/48x48/apps/noku.png
  share/icons/hicolor/64x64/apps/noku.png
  share/icons/hicolor/256x256/apps/noku.png
  share/mime/packages/noku.xml
  share/man/man1/NOKU.1
  share/man/man1/s98tag.1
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
# The installed program answers without a display.
"$scratch/usr/bin/NOKU" --version | grep -q '^NOKU '
for size in 48 256; do
  file "$scratch/usr/share/icons/hicolor/${size}x${size}/apps/noku.png" |
    grep -q "PNG image data, $size x $size" || { echo "icon $size is not $size x $size" >&2; exit 1; }
done
for page in NOKU s98tag; do
  LC_ALL=C.UTF-8 man --warnings -l "$scratch/usr/share/man/man1/$page.1" 2>&1 > /dev/null |
    { ! grep .; } || { echo "man page $page has warnings" >&2; exit 1; }
done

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
echo "install and package hold every file"
