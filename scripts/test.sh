#!/usr/bin/env bash
# Installs what is missing, then checks the formatting, builds Tidemark with warnings as errors
# and runs the whole test suite headless:
#   1. the normal build and every test;
#   2. the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. a short, bounded fuzz run of the protocol decoder and encoder (seconds per target:
#      FUZZ_SECONDS, default 20).
# Stages 2 and 3 can be skipped while developing: scripts/test.sh --quick
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

quick=0
[ "${1:-}" = "--quick" ] && quick=1

if [ "$quick" -eq 1 ]; then
    install_missing "${TEST_PACKAGES[@]}"
else
    install_missing "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
fi
export QT_QPA_PLATFORM=offscreen

echo "== Formatting"
./scripts/format.sh

echo "== Build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEMARK_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure -j2
[ "$quick" -eq 1 ] && exit 0

echo "== Build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTIDEMARK_SANITIZE=ON -DTIDEMARK_WERROR=ON
cmake --build build-asan
# Full stacks, so that the suppressions can name the Qt plug-in that made an allocation.
ASAN_OPTIONS=fast_unwind_on_malloc=0:detect_leaks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    ctest --test-dir build-asan --output-on-failure -j2

echo "== Fuzz the protocol"
./scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
