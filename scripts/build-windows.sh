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
# --core-only builds and tests s98tag and the Qt-free core alone (no Qt build, no NOKU.exe);
# --qt-only stops after the Qt build; --no-tests skips the tests.
# The cache folder is $NOKU_WINDOWS_CACHE, else /var/cache/noku-windows when it can be
# written, else ~/.cache/noku-windows.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

qt_only=0
core_only=0
run_tests=1
for option in "$@"; do
  case "$option" in
    --qt-only) qt_only=1 ;;
    --core-only) core_only=1 ;;
    --no-tests) run_tests=0 ;;
    *) echo "build-windows.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# --- 1. Packages -------------------------------------------------------------------------
bash scripts/install-deps.sh
packages=(g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev perl python3 zip xvfb xauth locales
          openbox xdotool imagemagick
          libgtest-dev libcli11-dev nlohmann-json3-dev libpcre2-dev qt6-translations-l10n)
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
# Under LANG=ja_JP.UTF-8 wine gives programs code page 932 as their ANSI code page, as
# Japanese Windows does.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  $SUDO localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
fi

jobs=$(nproc)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
if [ -n "${NOKU_WINDOWS_CACHE:-}" ]; then
  cache=$NOKU_WINDOWS_CACHE
elif mkdir -p /var/cache/noku-windows 2>/dev/null && [ -w /var/cache/noku-windows ]; then
  cache=/var/cache/noku-windows
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/noku-windows
fi
mkdir -p "$cache"

# Fetches the Debian source of package=version into the folder $2 (the machine has only deb
# lines: the source comes through private sources lists of the same archives, and a private
# package index, so the machine's own lists stay as they are). Prints the source's folder.
fetch_source() {
  local work=$2
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/sources.list.d"
  # The machine's own archives (its deb lines, release and security updates too), as
  # deb-src lines.
  sed 's/^Types: *deb$/Types: deb-src/' /etc/apt/sources.list.d/*.sources \
    > "$work/sources.list.d/noku.sources" 2>/dev/null || true
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$work/sources.list" 2>/dev/null || true
  local apt_options=(-o "Dir::Etc::SourceList=$work/sources.list"
                     -o "Dir::Etc::SourceParts=$work/sources.list.d"
                     -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
                     -o "APT::Sandbox::User=$(id -un)")
  apt-get "${apt_options[@]}" update -qq >&2
  (cd "$work" && apt-get "${apt_options[@]}" source -qq "$1" >&2)
  find "$work" -mindepth 1 -maxdepth 1 -type d -name "${1%%=*}-*" | head -1
}

# --- 2. Qt for Windows -------------------------------------------------------------------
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
qt="$cache/qt-${qt_version%%+*}-$qt_key"

if [ "$core_only" -eq 0 ] && [ ! -f "$qt/.complete" ]; then
  echo "build-windows.sh: building Qt $qt_version for Windows into $qt" >&2
  work="$cache/work-$qt_key"
  rm -rf "$work" "$qt"
  source_dir=$(fetch_source "qt6-base=$qt_version" "$work")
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

# --- 3. NOKU for Windows -----------------------------------------------------------------
# The libraries the build takes from Debian as sources or headers, in a prefix of their own:
# GoogleTest and PCRE2 built for Windows, CLI11 and nlohmann-json as they are.
pcre2_version=$(dpkg-query -W -f='${Version}' libpcre2-dev)
deps_versions=$(dpkg-query -W -f='${Version}\n' libgtest-dev libcli11-dev nlohmann-json3-dev)
deps_key=$( (echo "$deps_versions"; echo "$pcre2_version"; cat "$toolchain") |
            sha256sum | cut -c1-12)
deps="$cache/deps-$deps_key"
if [ ! -f "$deps/.complete" ]; then
  echo "build-windows.sh: building GoogleTest and PCRE2 for Windows into $deps" >&2
  rm -rf "$deps" "$deps.work"
  cmake -S /usr/src/googletest -B "$deps.work/gtest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$deps" > /dev/null
  cmake --build "$deps.work/gtest" --parallel "$jobs" > /dev/null
  cmake --install "$deps.work/gtest" > /dev/null
  pcre2_source=$(fetch_source "pcre2=$pcre2_version" "$deps.work")
  cmake -S "$pcre2_source" -B "$deps.work/pcre2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$deps" \
      -DBUILD_SHARED_LIBS=OFF -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_TESTS=OFF \
      -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_SUPPORT_JIT=OFF > /dev/null
  cmake --build "$deps.work/pcre2" --parallel "$jobs" > /dev/null
  cmake --install "$deps.work/pcre2" > /dev/null
  mkdir -p "$deps/include" "$deps/share/cmake"
  cp -r /usr/include/CLI /usr/include/nlohmann "$deps/include/"
  cp -r /usr/share/cmake/CLI11 /usr/share/cmake/nlohmann_json "$deps/share/cmake/"
  rm -rf "$deps.work"
  touch "$deps/.complete"
fi

build=build-windows
mkdir -p "$build"
# Qt's toolchain file finds the Windows Qt and loads the mingw one; the libraries' prefix is
# searched as the mingw sysroot is, and pkg-config sees only its files.
if [ "$core_only" -eq 1 ]; then
  echo "include(\"$toolchain\")" > "$build/toolchain.cmake"
else
  printf 'set(QT_CHAINLOAD_TOOLCHAIN_FILE "%s")\ninclude("%s")\n' "$toolchain" \
    "$qt/lib/cmake/Qt6/qt.toolchain.cmake" > "$build/toolchain.cmake"
fi
echo "list(APPEND CMAKE_FIND_ROOT_PATH \"$deps\")" >> "$build/toolchain.cmake"
export PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" PKG_CONFIG_PATH=
core_option=OFF
[ "$core_only" -eq 1 ] && core_option=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/$build/toolchain.cmake" -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
    -DNOKU_CORE_ONLY="$core_option" -DNOKU_BENCH=OFF > "$build/configure.log" ||
  { tail -30 "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --parallel "$jobs"

# --- 4. Tests under wine ------------------------------------------------------------------
if [ "$run_tests" -eq 1 ]; then
  export WINEPREFIX="$root/$build/wine" WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko prompt for a new prefix
  # A new prefix is made whole (wineserver -w waits for the programs its first start runs)
  # before any test starts in it.
  if [ ! -d "$WINEPREFIX" ]; then
    wineboot -i > /dev/null 2>&1
    wineserver -w
  fi
  # The tests that measure texts against their widgets run on Qt's windows platform, on an X
  # server of their own (Qt's offscreen platform has no fonts under wine; see
  # tests/CMakeLists.txt), one at a time while the others run beside them.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$build/display" > /dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  for _ in $(seq 1 50); do [ -s "$build/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -1 "$build/display")
  # A persistent wine server: each test program then starts in a few milliseconds. It holds
  # no output of this script open. One left running for this prefix by an earlier run is
  # stopped first.
  if ! wineserver -p > /dev/null 2>&1 < /dev/null; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wineserver -p > /dev/null 2>&1 < /dev/null
  fi
  trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
  # One program first: many starting at once in a server that has just started can hang.
  wine "$build/bin/s98tag.exe" --version > /dev/null
  ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 120
  # The smoke test brings its own X server: wine starts again there.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  unset DISPLAY
  trap 'wineserver -k 2>/dev/null || true' EXIT
  bash scripts/windows-smoke-test.sh "$build/bin"
fi

# --- 5. The zip ----------------------------------------------------------------------------
version=$(sed -n 's/^project(NOKU VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage="$build/noku-$version-windows-x86_64"
rm -rf "$stage" "$stage.zip"
mkdir -p "$stage"
cp "$build/bin/s98tag.exe" "$build"/bin/lib*.dll "$stage/"
if [ "$core_only" -eq 0 ]; then
  cp "$build/bin/NOKU.exe" "$build/bin/qt.conf" "$build/bin"/Qt6Core.dll "$build/bin"/Qt6Gui.dll \
     "$build/bin"/Qt6Widgets.dll "$stage/"
  mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"
  cp "$build/bin/platforms/qwindows.dll" "$stage/platforms/"
  cp "$build/bin/styles/qwindowsvistastyle.dll" "$stage/styles/"
  cp "$build/bin/translations/qtbase_ja.qm" "$stage/translations/"
fi
# The texts in the form Windows's Notepad reads on every version: UTF-8 with a byte-order mark
# (without one it takes them for the ANSI code page) and CR LF line ends.
for text in README.TXT README.en.TXT HISTORY.TXT HISTORY.en.TXT; do
  { printf '\xEF\xBB\xBF'; sed 's/\r*$/\r/' "resources/$text"; } > "$stage/$text"
done
cp LICENSE "$stage/LICENSE.TXT"
find "$stage" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip --strip-unneeded
(cd "$build" && zip -qr -X "$(basename "$stage").zip" "$(basename "$stage")")
echo "$root/$stage.zip"
