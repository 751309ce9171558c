#!/usr/bin/env bash
# Installs what is missing, builds Tidemark with its tests, and runs the whole suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_missing "${TEST_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j2
