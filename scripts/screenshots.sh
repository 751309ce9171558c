#!/usr/bin/env bash
# Retakes docs/window-zh.png and docs/window-en.png: the window on a virtual X server (Xvfb) with
# real fonts, at start and after one press of the language button. Run it whenever the form changes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
# The Chinese captions need a CJK font; without one they show as boxes.
install_missing "${BUILD_PACKAGES[@]}" xvfb xauth fonts-noto-cjk

build=${TIDEMARK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target tidemark-screenshots
QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
    "$build/tests/tidemark-screenshots" docs
ls -l docs/window-zh.png docs/window-en.png
