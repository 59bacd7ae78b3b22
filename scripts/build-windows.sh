#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds NOKU for 64-bit Windows on Debian, tests it under wine and packs the zip:
#   1. installs mingw-w64, wine and what the Qt build needs (apt-get, through sudo when not
#      root);
#   2. cross-builds Debian's own qt6-base source (the same version as the Linux build's Qt)
#      once into a cache folder named after the version and the configure options, and
#      reuses it while they match;
#   3. builds NOKU.exe, s98tag.exe and the tests with that Qt (build-windows/);
#   4. runs the tests under wine with LANG=ja_JP.UTF-8, and a smoke test of NOKU.exe;
#   5. packs noku-VERSION-windows-x86_64.zip (build-windows/).
# --qt-only stops after the Qt build; --no-tests skips the tests.
# The cache folder is $NOKU_WINDOWS_CACHE, else /var/cache/noku-windows when it can be
# written, else ~/.cache/noku-windows.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

qt_only=0
run_tests=1
for option in "$@"; do
  case "$option" in
    --qt-only) qt_only=1 ;;
    --no-tests) run_tests=0 ;;
    *) echo "build-windows.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# --- 1. Packages -------------------------------------------------------------------------
bash scripts/install-deps.sh
packages=(g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev perl python3 zip xvfb xauth
          libgtest-dev qt6-translations-l10n)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -ne 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)

# --- 2. Qt for Windows -------------------------------------------------------------------
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
# Release, shared (the DLLs sit beside the program, which keeps the LGPL simple), no OpenGL,
# D-Bus, network, SQL or printing; the third-party libraries Qt bundles. Direct2D stays on:
# without it qwindows.dll does not link in 6.4. No tablet events: Debian's source leaves out
# the Wintab header the Windows plugin's tablet support needs.
qt_options=(-release -shared -xplatform win32-g++ -qt-host-path /usr
            -nomake examples -nomake tests
            -no-opengl -no-dbus -no-feature-network -no-feature-sql -no-feature-printsupport
            -no-feature-concurrent -no-feature-xml -no-feature-tabletevent
            -qt-zlib -qt-pcre -qt-harfbuzz -qt-libpng -qt-libjpeg -qt-freetype -no-icu)
qt_key=$( (echo "$qt_version"; printf '%s\n' "${qt_options[@]}"; cat "$toolchain") |
          sha256sum | cut -c1-12)
if [ -n "${NOKU_WINDOWS_CACHE:-}" ]; then
  cache=$NOKU_WINDOWS_CACHE
elif mkdir -p /var/cache/noku-windows 2>/dev/null && [ -w /var/cache/noku-windows ]; then
  cache=/var/cache/noku-windows
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/noku-windows
fi
qt="$cache/qt-${qt_version%%+*}-$qt_key"

if [ ! -f "$qt/.complete" ]; then
  echo "build-windows.sh: building Qt $qt_version for Windows into $qt" >&2
  work="$cache/work-$qt_key"
  rm -rf "$work" "$qt"
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  # The machine has only deb lines: the source comes through a private sources list with the
  # same archive, and a private package index, so the machine's own lists stay as they are.
  archive=$( (sed -n 's/^URIs: *\([^ ]*\/debian\/\?\)$/\1/p' /etc/apt/sources.list.d/*.sources
              sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) .*/\2/p' /etc/apt/sources.list) 2>/dev/null |
            head -1 || true)
  archive=${archive:-http://deb.debian.org/debian}
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $suite main" \
    > "$work/sources.list"
  apt_options=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
               -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
               -o "APT::Sandbox::User=$(id -un)")
  apt-get "${apt_options[@]}" update -qq
  (cd "$work" && apt-get "${apt_options[@]}" source -qq "qt6-base=$qt_version")
  source_dir=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
  mkdir -p "$work/build"
  (cd "$work/build" &&
   "$source_dir/configure" -prefix "$qt" "${qt_options[@]}" -- -G Ninja \
       -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
       -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake > "$work/configure.log" 2>&1 ||
   { tail -40 "$work/configure.log" >&2; exit 1; })
  cmake --build "$work/build" --parallel "${NOKU_QT_JOBS:-$jobs}" > "$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log" >&2; exit 1; }
  cmake --install "$work/build" > "$work/install.log" 2>&1
  touch "$qt/.complete"
  rm -rf "$work"
fi
[ "$qt_only" -eq 1 ] && { echo "$qt"; exit 0; }
