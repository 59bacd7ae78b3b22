#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds NOKU and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --gui

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target NOKU s98tag
exec ./build/bin/NOKU "$@"
