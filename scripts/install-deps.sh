#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages NOKU needs to build, run and test.
# Only packages that are missing are installed; runs apt-get through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-l10n-tools qt6-tools-dev libgl-dev
  libcli11-dev nlohmann-json3-dev
  # regular expressions of the replace tool
  libpcre2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  fonts-noto-cjk xvfb xauth
  # the window tests run NOKU under a real window manager on Xvfb, talking X through xcb
  openbox libxcb1-dev
  # checks of the desktop entry, the S98 file type (gio sniffs files by it), the manual pages,
  # the AppStream metainfo, the shell completions and the Debian package
  desktop-file-utils libxml2-utils shared-mime-info libglib2.0-bin man-db file dpkg-dev
  appstream lintian zsh binutils
  # s98tag's JSON is read back by Python's parser
  python3
)
# --gui: what starting NOKU on a desktop wants; --bench: what the slow-folder benchmark needs
# (libfuse3 and fusermount3), never installed by the test command.
for option in "$@"; do
  case "$option" in
    --gui) packages+=(xdg-utils) ;;
    --bench) packages+=(libfuse3-dev fuse3) ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
