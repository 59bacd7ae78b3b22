#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds everything and runs every test:
#   1. the whole project with g++ and its tests (GUI tests on Qt's offscreen platform);
#   2. the Qt-free core and s98tag under AddressSanitizer and UndefinedBehaviorSanitizer
#      (clang), with their tests;
#   3. the fuzz targets for about a minute each time;
#   4. the Windows build (mingw-w64), its tests and smoke test under wine, and its zip.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
./build/bin/s98tag --help > /dev/null

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DNOKU_CORE_ONLY=ON -DNOKU_SANITIZE=ON -DNOKU_FUZZ=ON -DNOKU_BENCH=OFF
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600

bash fuzz/run.sh build-asan "${NOKU_FUZZ_SECONDS:-60}"

bash scripts/build-windows.sh
